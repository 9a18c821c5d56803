// printf-style formatting into a string of any length, in the C locale's
// number format.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

std::string text_format(const char* fmt, ...)
#if defined(__GNUC__) && !defined(_WIN32)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The format with each "%s" replaced in turn by a whole text, NUL bytes and
// per cent signs included.
std::string fill_text(const char* fmt, std::initializer_list<std::string_view> texts);
