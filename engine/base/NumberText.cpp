/*
 * Reads leading integers from UTF-16 text and builds UTF-16 text from printf-style formats. The
 * parsers share TryParseLeading, which stores a value even when it reports failure, so the forms
 * that return a plain number can ignore the report. FormatText walks the format once, collects
 * each specification in a Spec and takes arguments strictly from left to right; the As functions
 * of FormatArg then convert an argument to the type the conversion needs. Plain decimal integers
 * are written digit by digit, other numbers pass through snprintf, and text is cut and padded by
 * AppendPadded.
 */
#include "engine/base/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace vanterra {

namespace {

int DigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'z') return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
    // Larger than both radixes in use, so any other character ends the number.
    return 99;
}

bool TryParseLeading(std::u16string_view text, unsigned radix, std::int64_t& value) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    // "0x" counts as a prefix only when a hexadecimal digit follows it; "0xg" is the number 0.
    if (radix == 16 && i + 2 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X') &&
        DigitValue(text[i + 2]) < 16)
        i += 2;
    std::uint64_t magnitude = 0;
    // A negative number may reach 2^63, one more than a positive one.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    bool digits = false;
    bool overflow = false;
    for (; i < text.size() && static_cast<unsigned>(DigitValue(text[i])) < radix; ++i) {
        digits = true;
        const auto d = static_cast<std::uint64_t>(DigitValue(text[i]));
        // Tested before multiplying, so nothing wraps. For a positive decimal at
        // 922337203685477580, the digit 7 passes because (limit - 7) / 10 equals it, while 8 gives
        // a quotient one lower and saturates. Later digits are still read but leave the magnitude
        // at the limit.
        if (magnitude > (limit - d) / radix) {
            overflow = true;
            magnitude = limit;
        } else if (!overflow) {
            magnitude = magnitude * radix + d;
        }
    }
    // 2^63 has no positive signed form to negate, so the minimum is stored directly.
    if (negative)
        value = magnitude == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                     : -static_cast<std::int64_t>(magnitude);
    else
        value = static_cast<std::int64_t>(magnitude);
    return digits && !overflow;
}

}  // namespace

bool TryParseLeadingInteger(std::u16string_view text, std::int64_t& value) {
    return TryParseLeading(text, 10, value);
}

std::int64_t ParseLeadingHexInteger(std::u16string_view text) {
    std::int64_t value = 0;
    // The result is not needed: value is 0 without digits and the nearest limit on overflow.
    TryParseLeading(text, 16, value);
    return value;
}

std::int64_t ParseLeadingInteger(std::u16string_view text) {
    std::int64_t value = 0;
    TryParseLeadingInteger(text, value);
    return value;
}

std::int64_t FormatArg::AsSigned() const {
    switch (m_kind) {
    case Kind::Signed: return m_signed;
    case Kind::Unsigned:
        return m_unsigned > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(m_unsigned);
    case Kind::Real:
        if (std::isnan(m_real)) return 0;
        // These bounds are 2^63 and -2^63 as doubles; converting a real outside the signed range
        // is undefined, so it saturates first. NaN would fail both comparisons and is caught
        // above.
        if (m_real >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
        if (m_real <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(m_real);
    case Kind::Text: return ParseLeadingInteger(m_text);
    }
    return 0;
}

std::uint64_t FormatArg::AsUnsigned() const {
    // Returned here because AsSigned would cap values above the signed maximum.
    if (m_kind == Kind::Unsigned) return m_unsigned;
    // As printf shows a negative value under %u or %x: its two's-complement bits.
    return static_cast<std::uint64_t>(AsSigned());
}

double FormatArg::AsReal() const {
    switch (m_kind) {
    case Kind::Signed: return static_cast<double>(m_signed);
    case Kind::Unsigned: return static_cast<double>(m_unsigned);
    case Kind::Real: return m_real;
    // Only the leading integer counts, so the text "3.7" becomes 3.0.
    case Kind::Text: return static_cast<double>(ParseLeadingInteger(m_text));
    }
    return 0;
}

namespace {

// One parsed specification; -1 means that no width or precision was given, which differs from a
// precision of 0.
struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    char conversion = 0;
};

void AppendAscii(std::u16string& out, const char* text) {
    for (; *text; ++text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
}

// The sign, then zeros up to `width` characters, then the digits, as "%0*d" writes them. Dates
// and sizes in every row of a long list come here, so each character is pushed on its own:
// that stays inline while the text has room, where a call to insert a run does not.
void AppendZeroPaddedMagnitude(std::u16string& out, bool negative, std::uint64_t magnitude, int width) {
    // Twenty digits hold the largest 64-bit value, 18446744073709551615. They are stored lowest
    // first and written out backwards.
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) out.push_back(u'-');
    // The sign uses up one place of the width: -5 in width 4 becomes -005.
    for (int pad = width - count - (negative ? 1 : 0); pad > 0; --pad) out.push_back(u'0');
    while (count > 0) out.push_back(static_cast<char16_t>(digits[--count]));
}

// Plain decimal integers (no precision, no sign or alternate flags) are by far the most
// common, in every size text of a long listing; they are written directly.
bool AppendPlainDecimal(std::u16string& out, const Spec& spec, const FormatArg& arg) {
    // Nothing has been written yet, so AppendNumber can fall back to snprintf when this returns
    // false.
    if (spec.precision >= 0 || spec.flags.find_first_not_of("0-") != std::string::npos) return false;
    bool negative = false;
    std::uint64_t magnitude = 0;
    if (spec.conversion == 'u') {
        magnitude = arg.AsUnsigned();
    } else {
        const std::int64_t value = arg.AsSigned();
        negative = value < 0;
        // Negated as unsigned, because the most negative 64-bit value has no signed opposite.
        magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    }
    const bool left = spec.flags.find('-') != std::string::npos;
    // A minus flag cancels the zero flag, as in printf.
    if (!left && spec.flags.find('0') != std::string::npos) {
        AppendZeroPaddedMagnitude(out, negative, magnitude, spec.width);
        return true;
    }
    const std::size_t at = out.size();
    AppendZeroPaddedMagnitude(out, negative, magnitude, 0);
    const std::size_t length = out.size() - at;
    // Padding follows the digits because their length is known only then: 42 in width 5 has length
    // 2, so three blanks go in before it, or after it when left-justified.
    const std::size_t pad =
        spec.width > 0 && static_cast<std::size_t>(spec.width) > length ? static_cast<std::size_t>(spec.width) - length : 0;
    if (pad > 0) {
        if (left)
            out.append(pad, u' ');
        else
            out.insert(at, pad, u' ');
    }
    return true;
}

// Other numbers go through snprintf with a format string built here from checked parts and an
// argument of exactly the type that format names.
void AppendNumber(std::u16string& out, const Spec& spec, const FormatArg& arg) {
    if ((spec.conversion == 'd' || spec.conversion == 'i' || spec.conversion == 'u') &&
        AppendPlainDecimal(out, spec, arg))
        return;
    std::string fmt("%");
    fmt += spec.flags;
    if (spec.width >= 0) fmt += std::to_string(spec.width);
    if (spec.precision >= 0) {
        fmt += '.';
        fmt += std::to_string(spec.precision);
    }
    // Room for the longest %f result: a double has up to 309 digits before the point, and 400 also
    // covers the sign, the point and the default precision. FormatText keeps width and precision
    // within 4096, so the sum stays small.
    std::vector<char> buffer(static_cast<std::size_t>(std::max(spec.width, 0) + std::max(spec.precision, 0)) + 400);
    int written = 0;
    switch (spec.conversion) {
    case 'd': case 'i':
        fmt += "lld";
        written = std::snprintf(buffer.data(), buffer.size(), fmt.c_str(), static_cast<long long>(arg.AsSigned()));
        break;
    case 'u': case 'x': case 'X': case 'o':
        fmt += "ll";
        fmt += spec.conversion;
        written = std::snprintf(buffer.data(), buffer.size(), fmt.c_str(),
                                static_cast<unsigned long long>(arg.AsUnsigned()));
        break;
    default:
        // FormatText lets only the floating-point conversions reach this case.
        fmt += spec.conversion;
        written = std::snprintf(buffer.data(), buffer.size(), fmt.c_str(), arg.AsReal());
        break;
    }
    if (written > 0) AppendAscii(out, buffer.data());
}

void AppendPadded(std::u16string& out, const Spec& spec, std::u16string_view text) {
    // As in printf, precision cuts text, here counted in UTF-16 units, before the width pads it.
    if (spec.precision >= 0 && text.size() > static_cast<std::size_t>(spec.precision))
        text = text.substr(0, static_cast<std::size_t>(spec.precision));
    const std::size_t pad = spec.width > 0 && static_cast<std::size_t>(spec.width) > text.size()
                                ? static_cast<std::size_t>(spec.width) - text.size()
                                : 0;
    const bool left = spec.flags.find('-') != std::string::npos;
    if (!left) out.append(pad, u' ');
    out.append(text);
    if (left) out.append(pad, u' ');
}

}  // namespace

void AppendZeroPadded(std::u16string& out, std::int64_t value, int width) {
    const bool negative = value < 0;
    AppendZeroPaddedMagnitude(out, negative, negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value),
                              width);
}

std::u16string FormatText(std::u16string_view format, std::initializer_list<FormatArg> args) {
    constexpr int kMaxWidth = 4096;
    std::u16string out;
    auto next = args.begin();
    // Returns null once the arguments are used up; callers then print nothing or, for *, use 0.
    auto take = [&]() -> const FormatArg* { return next == args.end() ? nullptr : &*next++; };
    auto takeInt = [&]() -> int {
        const FormatArg* a = take();
        const std::int64_t v = a ? a->AsSigned() : 0;
        return static_cast<int>(std::clamp<std::int64_t>(v, -kMaxWidth, kMaxWidth));
    };
    std::size_t i = 0;
    while (i < format.size()) {
        const char16_t c = format[i++];
        if (c != u'%') {
            out.push_back(c);
            continue;
        }
        if (i >= format.size()) {
            out.push_back(u'%');
            break;
        }
        Spec spec;
        // A leading 0 is taken here as a flag, so %05d leaves 5 for the width.
        while (i < format.size() && std::u16string_view(u"-0+ #").find(format[i]) != std::u16string_view::npos)
            spec.flags.push_back(static_cast<char>(format[i++]));
        auto readNumber = [&](int& into) {
            if (i < format.size() && format[i] == u'*') {
                ++i;
                into = takeInt();
                return;
            }
            if (i < format.size() && format[i] >= u'0' && format[i] <= u'9') {
                into = 0;
                // Capped at every digit, so a long run of digits cannot overflow the int.
                while (i < format.size() && format[i] >= u'0' && format[i] <= u'9')
                    into = std::min(kMaxWidth, into * 10 + (format[i++] - u'0'));
            }
        };
        readNumber(spec.width);
        if (spec.width < 0 && spec.width != -1) {  // a negative * width means left-justified
            spec.flags.push_back('-');
            spec.width = -spec.width;
        }
        if (i < format.size() && format[i] == u'.') {
            ++i;
            // A point with no number after it means precision 0, while a negative * precision
            // counts as none given.
            spec.precision = 0;
            readNumber(spec.precision);
            if (spec.precision < 0) spec.precision = -1;
        }
        for (bool more = true; more && i < format.size();) {
            const std::u16string_view rest = format.substr(i);
            if (rest.starts_with(u"I64") || rest.starts_with(u"I32")) i += 3;
            else if (std::u16string_view(u"hlLqzjtI").find(format[i]) != std::u16string_view::npos) ++i;
            else more = false;
        }
        // A specification cut short by the end of the format prints nothing.
        if (i >= format.size()) break;
        const char16_t conversion = format[i++];
        if (conversion == u'%') {
            out.push_back(u'%');
            continue;
        }
        const FormatArg* arg = nullptr;
        switch (conversion) {
        case u'd': case u'i': case u'u': case u'x': case u'X': case u'o':
        case u'f': case u'F': case u'e': case u'E': case u'g': case u'G':
            if ((arg = take()) != nullptr) {
                spec.conversion = static_cast<char>(conversion);
                AppendNumber(out, spec, *arg);
            }
            break;
        case u'c':
            if ((arg = take()) != nullptr) {
                // An empty text gives a NUL character, which is still appended; a number gives its
                // low 16 bits.
                const char16_t ch = arg->kind() == FormatArg::Kind::Text
                                        ? (arg->AsText().empty() ? u'\0' : arg->AsText()[0])
                                        : static_cast<char16_t>(arg->AsUnsigned());
                AppendPadded(out, spec, std::u16string_view(&ch, 1));
            }
            break;
        case u's': case u'S':
            if ((arg = take()) != nullptr) {
                if (arg->kind() == FormatArg::Kind::Text) {
                    AppendPadded(out, spec, arg->AsText());
                } else {
                    std::u16string number;
                    // The number is formatted bare, then cut and padded as text, so %.2s with 1234
                    // gives 12.
                    Spec plain;
                    plain.conversion = arg->kind() == FormatArg::Kind::Real ? 'g' : 'd';
                    AppendNumber(number, plain, *arg);
                    AppendPadded(out, spec, number);
                }
            }
            break;
        default:
            // Not a conversion we know: keep the text as written.
            out.push_back(u'%');
            out.push_back(conversion);
            break;
        }
    }
    return out;
}

}  // namespace vanterra
