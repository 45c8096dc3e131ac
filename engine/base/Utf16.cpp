/*
 * Converts text between UTF-8, UTF-16, wide characters and Latin-1, and folds or compares it
 * without regard to case. Most conversions go one code point at a time: NextUtf16 reads one and
 * moves the caller's index on, and an Append function writes it in the other form. Full case
 * folding takes the same path with a table lookup in between, while the ASCII functions work unit
 * by unit and leave other letters alone.
 */
#include "engine/base/Utf16.h"

#include <algorithm>
#include <iterator>

#include "engine/base/CaseFoldTable.h"

namespace vanterra {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// U+1F600 less 0x10000 is 0xF600: its upper ten bits give 0xD83D and its lower ten 0xDE00. A lone
// surrogate is written as it is, which FoldCase relies on.
void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

// The first byte tells the length and each later one carries six bits: U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one code point at text[i], advancing i; surrogates pair up or become U+FFFD.
char32_t NextUtf16(std::u16string_view text, std::size_t& i) {
    // The index must lie inside the text; callers test it before each call.
    const char16_t u = text[i++];
    if (u >= 0xD800 && u <= 0xDBFF) {
        if (i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
            const char16_t low = text[i++];
            return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
        }
        // Only the high half has been passed, so the unit after it is decoded on its own next
        // time.
        return kReplacement;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) return kReplacement;
    return u;
}

}  // namespace

char32_t FoldCodePoint(char32_t cp) {
    // Below the first folding code point past ASCII only A-Z fold: names are mostly ASCII.
    if (cp < 0xB5) return cp >= U'A' && cp <= U'Z' ? cp + (U'a' - U'A') : cp;
    // Finds the first run that starts after cp, so the run before it is the only one that can hold
    // cp. This needs kRuns sorted by first, without overlaps.
    const auto after = std::upper_bound(std::begin(case_fold::kRuns), std::end(case_fold::kRuns), cp,
                                        [](char32_t c, const case_fold::Run& run) { return c < run.first; });
    if (after == std::begin(case_fold::kRuns)) return cp;
    const case_fold::Run& run = *std::prev(after);
    // A run from 0x100 with stride 2 would fold 0x100 and 0x102 but leave 0x101 as it is.
    if (cp > run.last || (cp - run.first) % run.stride != 0) return cp;
    return static_cast<char32_t>(static_cast<std::int64_t>(cp) + run.delta);
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        std::size_t len = 0;
        char32_t cp = 0;
        // The smallest value that needs this many bytes. C0 80 decodes to 0, which is below 0x80,
        // so it is refused as an overlong form.
        char32_t min = 0;
        if (b0 < 0x80) { cp = b0; len = 1; }
        else if ((b0 & 0xE0) == 0xC0) { cp = b0 & 0x1Fu; len = 2; min = 0x80; }
        else if ((b0 & 0xF0) == 0xE0) { cp = b0 & 0x0Fu; len = 3; min = 0x800; }
        else if ((b0 & 0xF8) == 0xF0) { cp = b0 & 0x07u; len = 4; min = 0x10000; }
        else { out.push_back(static_cast<char16_t>(kReplacement)); ++i; continue; }
        bool ok = i + len <= text.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (b & 0x3Fu);
        }
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(static_cast<char16_t>(kReplacement));
            // Only one byte is passed after an error, so C0 80 gives two U+FFFD, and a good
            // character right after a broken first byte is kept.
            ++i;
            continue;
        }
        AppendUtf16(out, cp);
        i += len;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) AppendUtf8(out, NextUtf16(text, i));
    return out;
}

std::wstring Utf16ToWide(std::u16string_view text) {
    std::wstring out;
    if constexpr (sizeof(wchar_t) == 2) {
        // Two-byte units are copied unchanged, lone surrogates included; the other branch joins
        // each pair into one character.
        out.assign(text.begin(), text.end());
    } else {
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size();) out.push_back(static_cast<wchar_t>(NextUtf16(text, i)));
    }
    return out;
}

std::u16string WideToUtf16(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        if constexpr (sizeof(wchar_t) == 2) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            const auto cp = static_cast<char32_t>(c);
            AppendUtf16(out, (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ? kReplacement : cp);
        }
    }
    return out;
}

std::u16string Latin1ToUtf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    // The step through unsigned char matters where char is signed: 0xE9 would otherwise become
    // 0xFFE9.
    for (const char c : bytes) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return out;
}

// The caller must provide 2 * units readable bytes. Joining them by hand works at any alignment
// and on any byte order. The NUL that ends a name is not part of the result.
std::u16string Utf16FromLe(const std::uint8_t* bytes, std::size_t units, bool stopAtNul) {
    std::u16string out;
    out.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        const auto u = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        if (u == 0 && stopAtNul) break;
        out.push_back(u);
    }
    return out;
}

std::size_t Utf16PrefixLength(std::u16string_view text, std::size_t maxUnits) {
    if (maxUnits >= text.size()) return text.size();
    // With maxUnits 0 there is no unit before the cut, so a zero stands in for it. For one letter
    // and a surrogate pair, a limit of 2 would split the pair, and the answer is 1.
    const char16_t last = maxUnits > 0 ? text[maxUnits - 1] : u'\0';
    const char16_t next = text[maxUnits];
    return last >= 0xD800 && last <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF ? maxUnits - 1 : maxUnits;
}

std::u16string FoldCase(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) AppendUtf16(out, NextFoldedCodePoint(text, i));
    return out;
}

char32_t NextFoldedCodePoint(std::u16string_view text, std::size_t& i) {
    // Kept because NextUtf16 moves i. A real U+FFFD in the text takes the same way out below and
    // also comes back unchanged.
    const std::size_t at = i;
    const char32_t cp = NextUtf16(text, i);
    // An unpaired surrogate has no case: it stays as it is rather than become U+FFFD.
    return cp == kReplacement ? text[at] : FoldCodePoint(cp);
}

char16_t ToUpperAscii(char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
}

std::u16string ToUpperAscii(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out) c = ToUpperAscii(c);
    return out;
}

bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b) {
    // Upper-casing turns one unit into one unit, so texts of different lengths cannot match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ToUpperAscii(a[i]) != ToUpperAscii(b[i])) return false;
    return true;
}

bool StartsWithIgnoreAsciiCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

std::u16string TrimWhiteSpace(std::u16string_view text) {
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    // The end never moves below the start, so a text of blanks alone gives an empty string.
    std::size_t b = 0, e = text.size();
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
    return std::u16string(text.substr(b, e - b));
}

}  // namespace vanterra
