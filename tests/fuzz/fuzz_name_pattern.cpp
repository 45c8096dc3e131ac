// Feeds arbitrary patterns and names to the search matcher. The input's first line is the
// pattern, each further line a name (UTF-8). Every pattern is refused or runs; case never
// changes an answer; and on short ASCII patterns and names the answers are the standard
// library's regex's, which has the same grammar but backtracks (too slow and too deep for
// anything longer).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Utf16.h"
#include "engine/scan/NamePattern.h"

namespace {

bool ShortPrintableAscii(std::string_view text) {
    if (text.size() > 12) return false;
    for (const char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// What the library may be asked without building a huge automaton itself (counts multiply
// there too), or reading escapes that name characters beyond ASCII, where case is ours.
bool LibraryComparable(std::string_view pattern) {
    if (!ShortPrintableAscii(pattern) || pattern.find('{') != pattern.rfind('{')) return false;
    return pattern.find("\\u") == std::string_view::npos && pattern.find("\\x") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t end = input.find('\n');
    const std::string_view patternText = input.substr(0, end);
    std::vector<std::string_view> names;
    for (std::size_t at = end; at != std::string_view::npos && at < input.size();) {
        const std::size_t next = input.find('\n', at + 1);
        names.push_back(input.substr(at + 1, next == std::string_view::npos ? next : next - at - 1));
        at = next;
    }

    vanterra::NamePattern pattern(vanterra::Utf8ToUtf16(patternText));
    const vanterra::PatternFault fault = pattern.Fault();
    const bool refused = fault != vanterra::PatternFault::None && fault != vanterra::PatternFault::Invalid;
    if (refused == vanterra::PatternRefusalText(fault).empty()) __builtin_trap();

    std::optional<std::wregex> library;
    const bool compare = LibraryComparable(patternText) && !refused;
    if (compare) {
        try {
            library.emplace(vanterra::Utf16ToWide(vanterra::Utf8ToUtf16(patternText)),
                            std::regex_constants::ECMAScript | std::regex_constants::icase);
        } catch (const std::regex_error&) {
        }
        if (library.has_value() != (fault == vanterra::PatternFault::None)) __builtin_trap();
    }

    for (const std::string_view nameText : names) {
        const std::u16string name = vanterra::Utf8ToUtf16(nameText);
        const vanterra::NamePattern::Result found = pattern.Find(name);
        if (found == vanterra::NamePattern::Result::Stopped) __builtin_trap();
        if (fault != vanterra::PatternFault::None) {
            if (found != vanterra::NamePattern::Result::Miss) __builtin_trap();
            continue;
        }
        if (pattern.Find(vanterra::FoldCase(name)) != found) __builtin_trap();
        if (library && ShortPrintableAscii(nameText) &&
            std::regex_search(vanterra::Utf16ToWide(name), *library) != (found == vanterra::NamePattern::Result::Hit))
            __builtin_trap();
    }
    return 0;
}
