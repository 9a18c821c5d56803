/*
 * Turns the program's argument words into a CommandLine: parsed Arguments for a command, lines to
 * print (the version or help), or a usage error followed by a pointer to help. parse_command_line
 * handles --version and help itself, moves any options written before the command to after it, and
 * looks up the command. parse_command then walks the remaining words against the command's table
 * rows and stores each value through the member pointer that its ValueRule holds. store checks
 * numbers against the rule's range and words against its choices. Errors name the offending word,
 * and edit_distance with closest adds a near command, option or choice when exactly one is close
 * enough.
 */
#include "cli/arguments.h"
#include "cli/help.h"
#include "cli/texts.h"
#include "cli/version.h"
#include "core/text_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <type_traits>

namespace {

// A usage error: its line; the help line follows from the command.
struct UsageError {
    std::string line;
};

const CommandRule* find_command(std::string_view name) {
    for (const CommandRule& c : command_table())
        if (name == c.name) return &c;
    return nullptr;
}

const OptionRule* find_option(std::string_view name) {
    for (const OptionRule& o : option_table())
        if (name == o.name) return &o;
    return nullptr;
}

// The one candidate closest to a mistyped word, if it is within two edits.
std::optional<std::string> closest(std::string_view word, const std::vector<std::string>& candidates) {
    std::optional<std::string> best;
    // Starting at 3 means only candidates within two edits are ever taken.
    size_t best_distance = 3;
    bool tie = false;
    for (const std::string& c : candidates) {
        const size_t d = edit_distance(word, c);
        if (d < best_distance) {
            // A strictly nearer candidate clears any earlier tie, while an equally near one marks
            // a tie, so two equally near candidates give no suggestion: "opne" is one edit from
            // both "open" and "one".
            best = c, best_distance = d, tie = false;
        } else if (d == best_distance && best) {
            tie = true;
        }
    }
    return tie ? std::nullopt : best;
}

std::string with_suggestion(std::string line, std::string_view word,
                            const std::vector<std::string>& candidates) {
    if (std::optional<std::string> near = closest(word, candidates))
        return fill_text(fmt_did_you_mean, {line, *near});
    return line;
}

UsageError unknown_command(std::string_view word) {
    std::vector<std::string> names;
    for (const CommandRule& c : command_table())
        names.push_back(c.name);
    return {with_suggestion(fill_text(fmt_unknown_command, {word}), word, names)};
}

std::string shortest(double value) {
    char buf[32];
    // Fixed notation at the shortest round-trip form, with no exponent: 1.5 prints as "1.5" and
    // 115200 as "115200".
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

std::string range_text(const ValueRule& v) {
    return shortest(v.low) + ".." + shortest(v.high);
}

// The error of a word that is no number, or a number out of range.
UsageError bad_number(const std::string& word, const OptionRule* option) {
    if (option) return {fill_text(fmt_option_bad_number, {option->name, word})};
    return {fill_text(fmt_bad_number, {word})};
}

UsageError out_of_range(const std::string& word, const ValueRule& v, const OptionRule* option) {
    if (option) return {fill_text(fmt_option_out_of_range, {word, option->name, range_text(v)})};
    return {fill_text(fmt_out_of_range, {word, range_text(v)})};
}

// A whole number written in `base`: nullopt for no number, a value beyond the
// long long range as infinity of its sign (it is out of any range).
std::optional<double> whole_number(std::string_view digits, int base) {
    long long value = 0;
    // A leading '+' is never a number, and in hexadecimal neither is '-', because from_chars would
    // accept a minus sign for a signed type.
    if (digits.empty() || digits.front() == '+') return std::nullopt;
    if (base == 16 && digits.front() == '-') return std::nullopt;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // The whole text must be consumed: in base 10, "12ab" stops at 'a' and is no number.
    if (r.ptr != digits.data() + digits.size()) return std::nullopt;
    // On overflow, ptr still ends past the digits, so 99999999999999999999 reaches this line and
    // becomes +infinity, which fails every range check.
    if (r.ec == std::errc::result_out_of_range) return digits.front() == '-' ? -INFINITY : INFINITY;
    if (r.ec != std::errc()) return std::nullopt;
    return static_cast<double>(value);
}

std::vector<std::string> choices_of(const ValueRule& v) {
    std::vector<std::string> words;
    std::string_view all = v.choices;
    while (!all.empty()) {
        // min keeps npos from running past the last word, so "a|b" gives "a" and "b".
        size_t bar = std::min(all.find('|'), all.size());
        words.emplace_back(all.substr(0, bar));
        all.remove_prefix(std::min(bar + 1, all.size()));
    }
    return words;
}

// Returns nothing when the word matches a choice exactly; otherwise the error carries a near
// choice if there is one, or else the full list of allowed choices.
std::optional<UsageError> bad_choice(const std::string& word, const ValueRule& v, const OptionRule* option) {
    std::vector<std::string> words = choices_of(v);
    if (std::find(words.begin(), words.end(), word) != words.end()) return std::nullopt;
    std::string line =
        option ? fill_text(fmt_option_bad_choice, {option->name, word}) : fill_text(fmt_bad_choice, {word});
    if (std::optional<std::string> near = closest(word, words))
        return UsageError{fill_text(fmt_did_you_mean, {line, *near})};
    std::string joined;
    for (const std::string& w : words)
        joined += (joined.empty() ? "" : ", ") + w;
    return UsageError{fill_text(fmt_allowed_choices, {line, joined})};
}

// Strips std::optional, so an optional field is checked by its inner type.
template <class T> struct Unwrapped { using type = T; };
template <class T> struct Unwrapped<std::optional<T>> { using type = T; };

// Reads one word into its field of `a`; the option is null for a positional argument.
std::optional<UsageError> store(Arguments& a, const ValueRule& v, const std::string& word,
                                const OptionRule* option) {
    auto check = [&](std::optional<double> value) -> std::optional<UsageError> {
        if (!value) return bad_number(word, option);
        // The negated test also refuses NaN, which compares false with both bounds.
        if (!(*value >= v.low && *value <= v.high)) return out_of_range(word, v, option);
        return std::nullopt;
    };
    // Dispatches on which member pointer the ValueRule holds, and the field's type picks the
    // branch at compile time.
    return std::visit(
        [&](auto field) -> std::optional<UsageError> {
            using Field = std::remove_reference_t<decltype(a.*field)>;
            using T = typename Unwrapped<Field>::type;
            if constexpr (std::is_same_v<T, bool>) {
                // A flag is set by its presence alone; the empty word passed in for flags is
                // ignored.
                a.*field = true;
            } else if constexpr (std::is_same_v<Field, std::vector<std::string>>) {
                (a.*field).push_back(word);
            } else if constexpr (std::is_same_v<Field, std::optional<std::string>>) {
                a.*field = word;
            } else if constexpr (std::is_same_v<Field, std::string>) {
                // A plain string field takes one of the rule's fixed choices, so the word is
                // checked against them first.
                if (auto error = bad_choice(word, v, option)) return error;
                a.*field = word;
            } else if constexpr (std::is_same_v<T, double>) {
                double value = 0;
                // chars_format::fixed takes no exponent, so parsing "1e3" stops at 'e' and the
                // word is no number.
                auto r =
                    std::from_chars(word.data(), word.data() + word.size(), value, std::chars_format::fixed);
                const bool whole_word =
                    !word.empty() && r.ec == std::errc() && r.ptr == word.data() + word.size();
                if (auto error = check(whole_word ? std::optional<double>(value) : std::nullopt))
                    return error;
                a.*field = value;
            } else {
                // Whole numbers; a byte also in hexadecimal.
                const bool hex = std::is_same_v<T, uint8_t> && word.size() > 1 && word[0] == '0' &&
                                 (word[1] == 'x' || word[1] == 'X');
                std::optional<double> value =
                    whole_number(std::string_view(word).substr(hex ? 2 : 0), hex ? 16 : 10);
                if (auto error = check(value)) return error;
                // The range check has passed, so the cast stays within the rule's bounds, provided
                // those bounds fit T.
                a.*field = static_cast<T>(*value);
            }
            return std::nullopt;
        },
        v.field);
}

bool is_option(std::string_view word) {
    // Needs something after the two dashes, so "--" alone is not an option, and a single-dash word
    // never is.
    return word.size() > 2 && word.substr(0, 2) == "--";
}

bool is_help(std::string_view word) {
    return word == "--help" || word == "-h";
}

// The words after the command, by the command's table rows.
std::optional<UsageError> parse_command(const CommandRule& command, const std::vector<std::string>& args,
                                        Arguments& a) {
    a.command = command.command;
    std::set<std::string> seen;
    size_t positional = 0, filled = 0; // the current positional argument and its words so far
    bool options_end = false;
    // Starts at 1 because args[0] is the command word.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (!options_end && word == "--") {
            options_end = true;
            continue;
        }
        // After "--", every word is positional, even one that begins with "--".
        if (options_end || !is_option(word)) {
            // A positional moves on after one word unless it is one_or_more, which keeps taking
            // words to the end: with rows A and then a one_or_more B, the words x y z store x in A
            // and y, z in B.
            if (positional < command.positionals.size() && filled == 1 &&
                command.positionals[positional].count != PositionalRule::one_or_more)
                ++positional, filled = 0;
            if (positional == command.positionals.size())
                return UsageError{fill_text(fmt_extra_argument, {word})};
            if (auto error = store(a, command.positionals[positional].value, word, nullptr)) return error;
            ++filled;
            continue;
        }
        // "--name=value" is split at the first '=', and only the name is looked up.
        const size_t eq = word.find('=');
        const std::string name = word.substr(0, eq);
        const OptionRule* option = find_option(name);
        // An option the table knows but this command does not take gets its own message; an
        // unknown one is matched only against this command's options and --help.
        if (!option || !option->taken_by.has(command.command)) {
            if (option) return UsageError{fill_text(fmt_option_not_taken, {command.name, name})};
            std::vector<std::string> names{"--help"};
            for (const OptionRule& o : option_table())
                if (o.taken_by.has(command.command)) names.push_back(o.name);
            return UsageError{with_suggestion(fill_text(fmt_unknown_option, {name}), name, names)};
        }
        // Each option may appear only once, whether it is written with '=' or not.
        if (!seen.insert(name).second) return UsageError{fill_text(fmt_option_repeated, {name})};
        // Only bool fields are flags; every other field needs a value.
        const bool takes_value = !std::holds_alternative<bool Arguments::*>(option->value.field);
        std::optional<std::string> value;
        if (eq != std::string::npos) {
            if (!takes_value) return UsageError{fill_text(fmt_flag_with_value, {name})};
            value = word.substr(eq + 1);
        } else if (takes_value && i + 1 < args.size() && !is_option(args[i + 1]) && args[i + 1] != "--") {
            value = args[++i];
        }
        // "--name=" gives an empty value, which is also reported as missing.
        if (takes_value && (!value || value->empty()))
            return UsageError{fill_text(fmt_missing_value, {name})};
        // Flags pass the empty string, which the bool branch of store ignores.
        if (auto error = store(a, option->value, value.value_or(""), option)) return error;
    }
    // A positional that has received any words counts as filled before the remaining rows are
    // checked.
    if (positional < command.positionals.size() && filled > 0) ++positional;
    // Every positional not reached must be optional; a one_or_more row needs at least one word.
    for (; positional < command.positionals.size(); ++positional)
        if (command.positionals[positional].count != PositionalRule::optional)
            return UsageError{fill_text(fmt_missing_argument, {command.positionals[positional].name})};
    // Required options are checked only after every word has parsed.
    for (const OptionRule& o : option_table())
        if (o.required_by.has(command.command) && !seen.count(o.name))
            return UsageError{fill_text(fmt_missing_option, {o.name})};
    return std::nullopt;
}

CommandLine print(std::vector<std::string> lines) {
    CommandLine line;
    line.kind = CommandLine::Kind::print;
    line.lines = std::move(lines);
    return line;
}

CommandLine usage_error(const UsageError& error, const CommandRule* command) {
    CommandLine line;
    line.kind = CommandLine::Kind::usage_error;
    // The pointer names the command's own help, or --help when there is no command or the command
    // is help itself.
    const std::string help = command && command->command != Command::help
                                 ? std::string("help ") + command->name
                                 : std::string("--help");
    line.lines = {error.line, fill_text(fmt_help_pointer, {help})};
    return line;
}

} // namespace

// Optimal string alignment distance: an insertion, a deletion, a substitution or a swap of two
// adjacent characters each cost 1, so "opne" is 1 from "open" rather than 2. Three rolling rows
// stand in for the full table; the swaps at the end of each pass shift them down, so `last` ends
// up holding the final row.
size_t edit_distance(std::string_view a, std::string_view b) {
    // Rows i-2, i-1 and i of the distance table.
    std::vector<size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        last[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
            // A swap looks back two rows, which is why `before` is kept.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        before.swap(last);
        last.swap(row);
    }
    return last[b.size()];
}

uint32_t field_number(const std::string& text) {
    // Plain decimal digits only: an empty text, a sign or a value beyond uint32_t all give 0.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    uint32_t value = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() ? value : 0;
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
    if (args.empty()) return usage_error({msg_no_command}, nullptr);
    std::string first = args[0];
    // --version is honoured only as the first word and only on its own.
    if (first == "--version") {
        if (args.size() > 1) return usage_error({fill_text(fmt_extra_argument, {args[1]})}, nullptr);
        return print({fill_text(fmt_version, {program_version()})});
    }
    // --help or -h in first place stands for the help command.
    if (is_help(first)) first = "help";
    // Options may come before the command: they are read after it.
    std::vector<std::string> words{first};
    // Skips the leading options, plus the separate value word of any non-flag option, to find the
    // command, then reorders the words as the command, the leading options and the rest: "--x 5
    // cmd y" becomes "cmd --x 5 y".
    if (is_option(first)) {
        size_t at = 0;
        for (; at < args.size() && is_option(args[at]); ++at) {
            const std::string name = args[at].substr(0, args[at].find('='));
            const OptionRule* option = find_option(name);
            if (!option) {
                std::vector<std::string> names{"--help", "--version"};
                for (const OptionRule& o : option_table())
                    names.push_back(o.name);
                return usage_error({with_suggestion(fill_text(fmt_unknown_option, {name}), name, names)},
                                   nullptr);
            }
            // Only the "--name value" form skips the next word; "--name=value" is a single word.
            if (!std::holds_alternative<bool Arguments::*>(option->value.field) && name == args[at]) ++at;
        }
        if (at >= args.size()) return usage_error({msg_no_command}, nullptr);
        words = {args[at]};
        words.insert(words.end(), args.begin(), args.begin() + static_cast<std::ptrdiff_t>(at));
        words.insert(words.end(), args.begin() + static_cast<std::ptrdiff_t>(at) + 1, args.end());
        first = words[0];
    } else {
        words = args;
        words[0] = first;
    }
    const CommandRule* command = find_command(first);
    if (!command) return usage_error(unknown_command(first), nullptr);
    // A --help or -h anywhere before "--" prints the command's help before any other word is
    // checked, so errors in other words are not reported.
    for (size_t i = 1; i < words.size() && words[i] != "--"; ++i)
        if (is_help(words[i])) return print(command_help(*command));

    CommandLine line;
    if (std::optional<UsageError> error = parse_command(*command, words, line.arguments))
        return usage_error(*error, command);
    // The help command's optional topic chooses whose help is printed; an unknown topic is a usage
    // error with a suggestion.
    if (command->command == Command::help) {
        const std::optional<std::string>& topic = line.arguments.topic;
        if (!topic) return print(program_help());
        const CommandRule* described = find_command(*topic);
        if (!described) return usage_error(unknown_command(*topic), nullptr);
        return print(command_help(*described));
    }
    return line;
}
