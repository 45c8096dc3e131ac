// Feeds arbitrary patterns and names to the search matcher. The input's first line is the
// pattern, each further line a name (UTF-8). Every pattern is refused or runs; case never
// changes an answer; and on short ASCII patterns and names the answers are the standard
// library's regex's, which has the same grammar but backtracks (too slow and too deep for
// anything longer). A name's test costs its length times the automaton's size (up to 10,000
// states; a long pattern or one with counts may reach that), so an input tests names of a few
// units in all for such a pattern and up to a file system's longest name for a short one:
// without that bound one input takes seconds and runs nothing a shorter name does not.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Utf16.h"
#include "engine/scan/NamePattern.h"
#include "engine/scan/NameSanitizer.h"

namespace {

// Name units times automaton states one input may test.
constexpr std::size_t kNameWork = std::size_t{1} << 17;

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
    // Its backtracking multiplies with each nested repeat: `a**********` on "aaabc" and
    // `((a*)*)*b` on "aaaaaaaa" run for minutes.
    if (std::count_if(pattern.begin(), pattern.end(), [](char c) { return c == '*' || c == '+' || c == '?' || c == '{'; }) > 2)
        return false;
    // It spells a count out as copies too: a{999} costs it a thousand per input.
    const auto digit = [&](std::size_t at) { return std::isdigit(static_cast<unsigned char>(pattern[at])) != 0; };
    for (std::size_t at = 0; at + 2 < pattern.size(); ++at)
        if (digit(at) && digit(at + 1) && digit(at + 2)) return false;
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

    // Counts spell their item out: a short pattern may take every state there is.
    const std::size_t states = patternText.find('{') == std::string_view::npos ? patternText.size() + 1
                                                                               : vanterra::NamePattern::kMaxStates;
    std::size_t unitsLeft = std::min(vanterra::kMaxNameComponent, kNameWork / states);
    for (const std::string_view nameText : names) {
        if (unitsLeft == 0) break;
        std::u16string name = vanterra::Utf8ToUtf16(nameText);
        if (name.size() > unitsLeft) name.resize(unitsLeft);
        unitsLeft -= name.size();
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
