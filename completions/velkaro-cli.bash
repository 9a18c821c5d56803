# Bash completion for velkaro-cli: commands, their options and the numbers of
# the attached chips. The words come from the program itself (its help and
# `list`), so they always match the program being completed.
#
#   . completions/velkaro-cli.bash

# The left column of the help's lines that start with two spaces and `prefix`:
# "--device N", "play PLIK --freq HZ ...".
_velkaro_cli_help_items() {
    local prog=$1 prefix=$2 line
    shift 2
    while IFS= read -r line; do
        line=${line%$'\r'}
        [[ $line == "  $prefix"* && ${line:2:1} != " " ]] || continue
        line=${line#  }
        printf '%s\n' "${line%%  *}"
    done < <("$prog" "$@" 2>/dev/null)
}

_velkaro_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prog=${COMP_WORDS[0]/#\~/$HOME}
    local option="" command="" i word item
    COMPREPLY=()

    # The option whose value is being typed: "--device 1" or "--device=1".
    if ((COMP_CWORD > 1)) && [[ ${COMP_WORDS[COMP_CWORD - 1]} == "=" ]]; then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == "=" ]]; then
        option=${COMP_WORDS[COMP_CWORD - 1]}
        cur=""
    elif ((COMP_CWORD > 0)) && [[ ${COMP_WORDS[COMP_CWORD - 1]} == --?* ]]; then
        option=${COMP_WORDS[COMP_CWORD - 1]}
    fi

    # Options that take a value: "--device N" -> value name N.
    local -A value_of=()
    while IFS= read -r item; do
        [[ $item == *" "* ]] && value_of[${item%% *}]=${item#* }
    done < <(_velkaro_cli_help_items "$prog" "--" --help)

    if [[ -n $option && -n ${value_of[$option]+set} ]]; then
        local value=${value_of[$option]}
        if [[ $option == --device ]]; then
            while IFS= read -r item; do
                item=${item%%:*}
                [[ $item == [0-9]* && $item == "$cur"* ]] && COMPREPLY+=("$item")
            done < <("$prog" list 2>/dev/null)
        elif [[ $value == *"|"* ]]; then
            local IFS='|'
            for item in $value; do
                [[ $item == "$cur"* ]] && COMPREPLY+=("$item")
            done
        fi
        # A number or a word: no file names.
        compopt +o default 2>/dev/null
        return 0
    fi

    # The command: the first word that is neither an option nor its value.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == -* ]]; then
            [[ $word != *=* && -n ${value_of[$word]+set} ]] && ((i++))
            continue
        fi
        [[ $word == "=" ]] && { ((i++)); continue; }
        command=$word
        break
    done

    local -a candidates=()
    if [[ -z $command || ($command == help && $cur != -*) ]]; then
        while IFS= read -r item; do
            candidates+=("${item%% *}")
        done < <(_velkaro_cli_help_items "$prog" "" --help | grep -v '^-')
        [[ -z $command ]] && candidates+=(--help --version)
    elif [[ $cur == -* ]]; then
        while IFS= read -r item; do
            candidates+=("${item%% *}")
        done < <(_velkaro_cli_help_items "$prog" "--" help "$command")
        candidates+=(--help)
    fi
    for item in "${candidates[@]}"; do
        [[ $item == "$cur"* ]] && COMPREPLY+=("$item")
    done
    # Anything else is a file name (bash's own completion, by -o default).
    return 0
}

complete -o default -F _velkaro_cli velkaro-cli velkaro-cli.exe
