// velkaro-cli: the generator's operations from a console, for scripts.
#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/platform.h"

#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// Parses the arguments without the program's name. Lines the parser returns for printing go to
// stdout with exit 0, and usage errors go to stderr with exit 1. Anything else runs on the global
// generator and editor state.
int run(const std::vector<std::string>& args) {
    console_setup();
    CommandLine line = parse_command_line(args);
    switch (line.kind) {
    case CommandLine::Kind::print:
        for (const std::string& text : line.lines)
            print_out(text);
        return exit_done;
    case CommandLine::Kind::usage_error:
        for (const std::string& text : line.lines)
            print_err(text);
        return exit_usage;
    case CommandLine::Kind::run:
        break;
    }
    return run_command(line.arguments, generator_state, editor_state);
}

} // namespace

#if defined(_WIN32)
// Wide arguments, so file names in any language arrive whole.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        // n counts the terminating zero, so the string holds n-1 bytes. A failed conversion (n of
        // 0) or an empty argument gives an empty string.
        std::string arg(n > 0 ? static_cast<size_t>(n - 1) : 0, '\0');
        // The second call writes n bytes, which puts the terminating zero into the string's own
        // terminator slot.
        if (n > 1) WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, arg.data(), n, nullptr, nullptr);
        args.push_back(arg);
    }
    return run(args);
}
#else
int main(int argc, char** argv) {
    // argv[0], the program's name, is dropped here as in the Windows entry point.
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
