#pragma once
// Names inside the engine are UTF-16, as Windows keeps them; these convert at the edges.
// Invalid input never fails: unpaired surrogates and broken UTF-8 become U+FFFD.

#include <cstdint>
#include <string>
#include <string_view>

namespace vanterra {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// wchar_t is UTF-16 on Windows and UTF-32 on Linux.
std::wstring Utf16ToWide(std::u16string_view text);
std::u16string WideToUtf16(std::wstring_view text);

// Bytes as Latin-1 (each byte one code unit): for 8-bit names where no code page is known.
std::u16string Latin1ToUtf16(std::string_view bytes);

// UTF-16LE code units as stored on disk; `units` counts 16-bit units, and a NUL ends the
// name early when `stopAtNul` is set.
std::u16string Utf16FromLe(const std::uint8_t* bytes, std::size_t units, bool stopAtNul);

// The length of the longest start of `text` of at most `maxUnits` units that does not end
// between the two halves of a surrogate pair.
std::size_t Utf16PrefixLength(std::u16string_view text, std::size_t maxUnits);

// Names that differ only by case, in any script, fold to one text: Unicode's simple case
// folding joined with comparison by upper case (tools/unicode/case_fold_table.py). Surrogate
// pairs fold as the character they make; the result has the length of `text`.
std::u16string FoldCase(std::u16string_view text);
// One code point folded as FoldCase folds it.
char32_t FoldCodePoint(char32_t cp);
// The code point at text[i] folded (an unpaired surrogate is itself), advancing i past it.
char32_t NextFoldedCodePoint(std::u16string_view text, std::size_t& i);

// Upper-casing and comparison of the ASCII letters only, as file-system names are compared.
char16_t ToUpperAscii(char16_t c);
std::u16string ToUpperAscii(std::u16string_view text);
bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b);
bool StartsWithIgnoreAsciiCase(std::u16string_view text, std::u16string_view prefix);

// The text without the blanks, tabs and line ends at either end, as stored names are trimmed
// before a file is written under them.
std::u16string TrimWhiteSpace(std::u16string_view text);

}  // namespace vanterra
