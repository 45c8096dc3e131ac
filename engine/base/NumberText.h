#pragma once
// The one number parser and the one formatter for the program's texts.
//
// Parsing takes the leading decimal number of a text, the way the pages read sizes and
// sector numbers back from their own texts: blanks are skipped, a sign is allowed, and
// reading stops at the first non-digit, so "100  MB" is 100 and "" is 0. Overflow never
// wraps: the value saturates and the Try form reports failure.
//
// Formatting takes printf-style texts as the program writes them ("%lld   MB",
// "%02d/%02d/%d  %02d:%02d AM", "%.2f GB") with typed arguments, so no format string can
// read an argument as the wrong type and no compiler-specific length modifier is needed.

#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <string>
#include <string_view>

namespace vanterra {

std::int64_t ParseLeadingInteger(std::u16string_view text);

// False when the text has no leading number or the number does not fit in 64 bits.
bool TryParseLeadingInteger(std::u16string_view text, std::int64_t& value);

// The same reading in hexadecimal, as signature bytes are typed: an optional "0x" or "0X"
// after the blanks and sign, digits 0-9, a-f, A-F; "" and "zz" are 0, and it saturates too.
std::int64_t ParseLeadingHexInteger(std::u16string_view text);

class FormatArg {
public:
    enum class Kind { Signed, Unsigned, Real, Text };

    template <typename T>
        requires(std::is_integral_v<T> && std::is_signed_v<T>)
    FormatArg(T v) : m_kind(Kind::Signed), m_signed(v) {}
    template <typename T>
        requires(std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>)
    FormatArg(T v) : m_kind(Kind::Unsigned), m_unsigned(v) {}
    FormatArg(bool v) : m_kind(Kind::Signed), m_signed(v ? 1 : 0) {}
    FormatArg(double v) : m_kind(Kind::Real), m_real(v) {}
    FormatArg(std::u16string_view v) : m_kind(Kind::Text), m_text(v) {}
    FormatArg(const std::u16string& v) : m_kind(Kind::Text), m_text(v) {}
    FormatArg(const char16_t* v) : m_kind(Kind::Text), m_text(v ? v : u"") {}

    Kind kind() const { return m_kind; }
    std::int64_t AsSigned() const;
    std::uint64_t AsUnsigned() const;
    double AsReal() const;
    std::u16string_view AsText() const { return m_kind == Kind::Text ? m_text : std::u16string_view(); }

private:
    Kind m_kind;
    std::int64_t m_signed = 0;
    std::uint64_t m_unsigned = 0;
    double m_real = 0;
    std::u16string_view m_text;
};

// Supports the flags - 0 + blank #, a width and a precision (numbers or *), the length
// modifiers h hh l ll L z j t I32 I64 (all ignored: the argument's own type decides), and the
// conversions d i u x X o c s S f F e E g G %. A specification without an argument prints
// nothing; an argument of another kind is converted.
std::u16string FormatText(std::u16string_view format, std::initializer_list<FormatArg> args);

// Appends `value` as FormatText's "%0*d" writes it with `width`, without a format to walk: for
// the texts made for every row of a long list.
void AppendZeroPadded(std::u16string& out, std::int64_t value, int width);

}  // namespace vanterra
