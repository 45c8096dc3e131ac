/*
 * Covers the number parsers and the printf-like FormatText. The parsers read a number at the start
 * of a text, ignore what follows and stop at the 64-bit limits instead of wrapping. FormatText is
 * checked against fixed texts first, then against the C library's snprintf over a grid of flags,
 * widths and conversions, and last with an absurd width.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <limits>
#include <utility>

#include "engine/base/NumberText.h"

namespace vanterra {
namespace {

struct ParseCase {
    std::u16string_view text;
    // Expected even when ok is false: 0 if no number was found, the nearer limit if it was too
    // large.
    std::int64_t value;
    bool ok;
};

TEST(NumberText, ParsesTheLeadingDecimalNumber) {
    const ParseCase cases[] = {
        {u"", 0, false},
        {u"100  MB", 100, true},
        {u"   42", 42, true},
        {u"\t-17x", -17, true},
        {u"+5", 5, true},
        {u"MB 100", 0, false},
        {u"-", 0, false},
        {u"007", 7, true},
        {u"9223372036854775807", std::numeric_limits<std::int64_t>::max(), true},
        {u"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), true},
        {u"9223372036854775808", std::numeric_limits<std::int64_t>::max(), false},
        {u"-9223372036854775809", std::numeric_limits<std::int64_t>::min(), false},
        {u"99999999999999999999999999 MB", std::numeric_limits<std::int64_t>::max(), false},
        {u"4294967296", 4294967296LL, true},
        {u"\u0661\u0662", 0, false},  // only ASCII digits count
    };
    for (const auto& c : cases) {
        // Starts at -1, a value no row expects, so a refusal that leaves the output unwritten is
        // caught.
        std::int64_t value = -1;
        EXPECT_EQ(TryParseLeadingInteger(c.text, value), c.ok) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(value, c.value) << std::string(c.text.begin(), c.text.end());
        // Gives the same value without the flag, so a caller can't tell "MB 100" from a real 0.
        EXPECT_EQ(ParseLeadingInteger(c.text), c.value);
    }
}

TEST(NumberText, ParsesTheLeadingHexadecimalNumber) {
    // Letters a to f are digits here, so "12abc" is read whole while "ff d8" stops at the blank. A
    // prefix with no digit after it gives 0.
    const std::pair<std::u16string_view, std::int64_t> cases[] = {
        {u"", 0},
        {u"0x89", 0x89},
        {u"  0X4e", 0x4E},
        {u"1FF", 0x1FF},
        {u"ff d8", 0xFF},
        {u"12abc", 0x12ABC},
        {u"zz", 0},
        {u"0x", 0},
        {u"0xg", 0},
        {u"-0x10", -16},
        {u"7FFFFFFFFFFFFFFFFF", std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParseLeadingHexInteger(text), value) << std::string(text.begin(), text.end());
}

TEST(NumberText, FormatsTheProgramsTexts) {
    struct Case {
        std::u16string expected;
        std::u16string actual;
    };
    // Arguments carry their types, so a mismatch converts instead of misreading memory: 3.9 under
    // %d is cut to 3, and the text "50 MB" gives its leading 50. A star takes its width from the
    // arguments, so {4, 7} prints 7 in four columns.
    const Case cases[] = {
        {u"1024   MB", FormatText(u"%lld   MB", {std::int64_t{1024}})},
        {u"16   MB", FormatText(u"%d   MB", {16})},
        {u"5000000000  MB", FormatText(u"%lld  MB", {5'000'000'000LL})},
        {u"03/07/2021  09:05 PM", FormatText(u"%02d/%02d/%d  %02d:%02d PM", {3, 7, 2021, 9, 5})},
        {u"1.50 GB", FormatText(u"%.2f GB", {1.5})},
        {u"0.00 KB", FormatText(u"%.2f KB", {0.0})},
        {u"18446744073709551615 Bytes", FormatText(u"%I64u Bytes", {UINT64_MAX})},
        {u"12345 Bytes", FormatText(u"%lld Bytes", {12345ULL})},
        {u"100%", FormatText(u"%d%%", {100})},
        {u"name: C:\\x", FormatText(u"name: %s", {u"C:\\x"})},
        {u"[  ab]", FormatText(u"[%4s]", {u"ab"})},
        {u"[ab  ]", FormatText(u"[%-4S]", {u"ab"})},
        {u"ff FF 0x1f", FormatText(u"%x %X %#x", {255, 255, 31})},
        {u"[   7]", FormatText(u"[%*d]", {4, 7})},
        // The argument's own type decides, whatever the format claims.
        {u"2.00", FormatText(u"%.2f", {2})},
        {u"3", FormatText(u"%d", {3.9})},
        {u"-1", FormatText(u"%d", {-1LL})},
        // Missing arguments print nothing; unknown conversions are kept.
        {u"a  b", FormatText(u"a %d b", {})},
        {u"%y", FormatText(u"%y", {1})},
        {u"50", FormatText(u"%d", {u"50 MB"})},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(NumberText, IntegersMatchTheCLibraryForEveryFlagAndWidth) {
    const long long values[] = {0, 7, -7, 42, -100, 123456789, INT64_MIN, INT64_MAX};
    const char* flags[] = {"", "0", "-", "-0", "+", " ", "#"};
    const char* conversions[] = {"d", "i", "u", "x", "X", "o"};
    for (const long long v : values)
        for (const char* flag : flags)
            for (const char* conversion : conversions)
                for (const int width : {-1, 1, 2, 5, 25}) {
                    std::string format = std::string("%") + flag;
                    // Width -1 stands for no width at all. Flag "0", width 5 and "d" build %05lld,
                    // which prints 42 as 00042.
                    if (width >= 0) format += std::to_string(width);
                    format += std::string("ll") + conversion;
                    // Room enough: the widest column is 25, and a 64-bit octal number with its #
                    // prefix needs 23 characters.
                    char expected[64];
                    // The C library must be given the type its conversion names, or the comparison
                    // itself would be undefined for negative values.
                    if (std::string(conversion) == "d" || std::string(conversion) == "i")
                        std::snprintf(expected, sizeof expected, format.c_str(), v);
                    else
                        std::snprintf(expected, sizeof expected, format.c_str(), static_cast<unsigned long long>(v));
                    const std::u16string format16(format.begin(), format.end());
                    const std::string want(expected);
                    // FormatText gets the signed value even for u, x and o, so -7 under %llu has
                    // to print as 18446744073709551609.
                    EXPECT_EQ(FormatText(format16, {static_cast<std::int64_t>(v)}), std::u16string(want.begin(), want.end()))
                        << format << " " << v;
                }
}

TEST(NumberText, HugeWidthsAreBounded) {
    const std::u16string text = FormatText(u"%999999999d", {1});
    EXPECT_LE(text.size(), 5000u);
    // The bound may cut the padding but not the number, so the digit still ends the text.
    EXPECT_EQ(text.back(), u'1');
}

}  // namespace
}  // namespace vanterra
