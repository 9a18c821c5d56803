/*
 * Formats into strings: text_format sizes the printf output in a first pass, then formats again
 * into exactly that many characters; fill_text splices texts into "%s" slots.
 */
#include "text_format.h"

#include <cstdarg>
#include <cstdio>

std::string text_format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list again;
    // The sizing pass consumes args, so the second pass needs this copy.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, again);
    va_end(again);
    return text;
}

std::string fill_text(const char* fmt, std::initializer_list<std::string_view> texts) {
    std::string_view rest = fmt;
    std::string result;
    for (std::string_view text : texts) {
        const size_t slot = rest.find("%s");
        if (slot == std::string_view::npos) break;
        result.append(rest.substr(0, slot)).append(text);
        rest.remove_prefix(slot + 2);
    }
    return result.append(rest);
}
