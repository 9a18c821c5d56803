// printf-style formatting into a string of any length, in the C locale's
// number format.
#pragma once
#include <string>

std::string text_format(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
