#pragma once
// The white space at a name's or path's end that the search and the recycle-bin pass drop (the
// blanks, tabs and line ends TrimWhiteSpace drops at both ends).

#include <string_view>

namespace vanterra {

inline std::u16string_view TrimTrailingWhiteSpace(std::u16string_view text) {
    const std::size_t last = text.find_last_not_of(u" \t\r\n");
    return last == std::u16string_view::npos ? std::u16string_view() : text.substr(0, last + 1);
}

}  // namespace vanterra
