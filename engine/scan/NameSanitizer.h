#pragma once
// The one sanitiser of names taken from a volume, applied where a save writes them, so that
// every parser and every output folder writes the same, safe names.

#include <cstddef>
#include <string>
#include <string_view>

namespace vanterra {

// The longest name one folder entry takes, in UTF-16 units.
inline constexpr std::size_t kMaxNameComponent = 255;

// Leading and trailing white space is trimmed first. Then < > : " / \ | ? * and control
// characters become "_", trailing dots and blanks go, an empty result (or "." or "..")
// becomes "_", a device name (CON, NUL, COM1, LPT1, ... with or without an extension, any
// case) gets "_" after its base name, and the result is cut to 255 UTF-16 units, keeping
// the extension.
std::u16string SanitizeNameComponent(std::u16string_view name);

}  // namespace vanterra
