/*
 * Builds help text as lines from the command and option tables. It makes either a program summary,
 * with one line for each command and each option, or one command's usage, arguments, options and
 * example. command_usage lists a command's positionals, then its required options, then its
 * optional ones in brackets. Options that every command except help takes are left off the
 * summary's command lines and listed once under the options. add_columns pads each description to
 * a fixed column.
 */
#include "cli/help.h"
#include "cli/texts.h"
#include "core/text_format.h"

namespace {

constexpr size_t usage_column = 41;  // descriptions of the commands
constexpr size_t option_column = 16; // descriptions of options and arguments

// Taken by every command but help: shown once under the options, not on each
// command's line.
bool common_option(const OptionRule& option) {
    for (const CommandRule& c : command_table())
        if (c.command != Command::help && !option.taken_by.has(c.command)) return false;
    // With an empty command table, or one holding only help, every option counts as common.
    return true;
}

std::string option_usage(const OptionRule& option) {
    std::string text = option.name;
    // An empty value_name adds nothing, leaving just the option's name.
    if (*option.value_name) text += std::string(" ") + option.value_name;
    return text;
}

// A left column and its description; a long left column gets a line of its own.
void add_columns(std::vector<std::string>& lines, std::string left, size_t column, const std::string& right) {
    left = "  " + left;
    // The +1 keeps at least one blank before the description. With column 16, a left part of 15
    // characters (the two indent spaces included) gets one blank of padding. One of 16 goes on its
    // own line, and the description follows on the next line after 16 blanks.
    if (left.size() + 1 > column) {
        lines.push_back(left);
        left.clear();
    }
    lines.push_back(left + std::string(column - left.size(), ' ') + right);
}

std::string sentence(std::string text) {
    // Only an ASCII lowercase first letter is raised; a summary that starts with a multibyte UTF-8
    // letter keeps it as it is.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text + ".";
}

} // namespace

std::string command_usage(const CommandRule& command, bool common) {
    std::string text = command.name;
    for (const PositionalRule& p : command.positionals) {
        if (p.count == PositionalRule::optional)
            text += std::string(" [") + p.name + "]";
        else
            text += std::string(" ") + p.name + (p.count == PositionalRule::one_or_more ? "..." : "");
    }
    // Two passes over the option table put required options first and optional ones after, each in
    // table order.
    for (bool required : {true, false})
        for (const OptionRule& o : option_table()) {
            if (!o.taken_by.has(command.command) || o.required_by.has(command.command) != required) continue;
            if (!common && common_option(o)) continue;
            text += required ? " " + option_usage(o) : " [" + option_usage(o) + "]";
        }
    return text;
}

std::vector<std::string> program_help() {
    std::vector<std::string> lines{msg_usage_head};
    for (const CommandRule& c : command_table())
        add_columns(lines, command_usage(c, false), usage_column, c.summary);
    lines.push_back(msg_options_head);
    for (const OptionRule& o : option_table())
        add_columns(lines, option_usage(o), option_column, o.description);
    add_columns(lines, "--help", option_column, msg_help_option);
    add_columns(lines, "--version", option_column, msg_version_option);
    lines.push_back(msg_exit_codes);
    return lines;
}

std::vector<std::string> command_help(const CommandRule& command) {
    std::vector<std::string> lines{fill_text(fmt_command_usage, {command_usage(command)}),
                                   sentence(command.summary)};
    for (const PositionalRule& p : command.positionals)
        add_columns(lines, p.name, option_column, p.description);
    for (const OptionRule& o : option_table()) {
        if (!o.taken_by.has(command.command)) continue;
        std::string description = o.description;
        // The required mark appears only in a command's own help; the usage line shows such an
        // option without brackets instead.
        if (o.required_by.has(command.command)) description += std::string(" (") + msg_required + ")";
        add_columns(lines, option_usage(o), option_column, description);
    }
    lines.push_back(fill_text(fmt_example, {command.example}));
    return lines;
}
