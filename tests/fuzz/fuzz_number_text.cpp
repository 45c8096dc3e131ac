// Feeds arbitrary texts to the number parser and arbitrary format texts to the formatter.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/base/NumberText.h"

// Copies the input into UTF-16 units, dropping an odd last byte, then uses that one text both as a
// number and as a format, and traps when the two integer parsers disagree or the output outgrows
// its bound.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text(size / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);

    std::int64_t value = 0;
    const bool ok = vanterra::TryParseLeadingInteger(text, value);
    vanterra::ParseLeadingHexInteger(text);
    if (ok && vanterra::ParseLeadingInteger(text) != value) __builtin_trap();

    const double real = static_cast<double>(value) / 3.0;
    const std::u16string shown = vanterra::FormatText(
        text, {value, static_cast<std::uint64_t>(value), real, std::u16string_view(text).substr(0, 8), -1, 7});
    // The bound grows with the input: 100000 units for an empty text, 110000 for two units.
    if (shown.size() > text.size() * 5000 + 100000) __builtin_trap();
    return 0;
}
