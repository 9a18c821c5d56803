// Fills the "%s" of one of the texts with words, in order.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

inline std::string fill(std::string_view format, std::initializer_list<std::string_view> words) {
    std::string text;
    auto word = words.begin();
    for (size_t at = 0; at < format.size(); ++at) {
        if (format.compare(at, 2, "%s") == 0 && word != words.end()) {
            text += *word++;
            ++at;
        } else {
            text += format[at];
        }
    }
    return text;
}
