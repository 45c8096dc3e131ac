#pragma once
// White space at the ends of names and paths, as the search and the recycle-bin pass drop it
// (blanks, tabs and line breaks).

#include <string_view>

namespace vanterra {

inline constexpr std::u16string_view kNameWhiteSpace = u" \t\n\v\f\r";

inline std::u16string_view TrimTrailingWhiteSpace(std::u16string_view text) {
    const std::size_t last = text.find_last_not_of(kNameWhiteSpace);
    return last == std::u16string_view::npos ? std::u16string_view() : text.substr(0, last + 1);
}

inline std::u16string_view TrimWhiteSpace(std::u16string_view text) {
    text = TrimTrailingWhiteSpace(text);
    const std::size_t first = text.find_first_not_of(kNameWhiteSpace);
    return first == std::u16string_view::npos ? std::u16string_view() : text.substr(first);
}

}  // namespace vanterra
