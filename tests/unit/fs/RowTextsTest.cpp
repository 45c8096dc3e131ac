#include "engine/fs/RowTexts.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/FsFakes.h"

namespace vanterra {
namespace {

TEST(RowTexts, SizeText) {
    const struct {
        std::int64_t bytes;
        const char16_t* text;
    } cases[] = {
        {0, u"0 Bytes"},
        {1023, u"1023 Bytes"},
        {1024, u"1.00 KB"},
        {1048575, u"1024.00 KB"},
        {1048576, u"1.00 MB"},
        {1073741824, u"1.00 GB"},
        {5 * 1099511627776LL, u"5120.00 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
}

TEST(RowTexts, DateTextUsesTwelveHourClockWithNoonAsPm) {
    const struct {
        int hour, minute;
        const char16_t* text;
    } cases[] = {
        {0, 5, u"01/02/2020  12:05 AM"},  {11, 59, u"01/02/2020  11:59 AM"}, {12, 5, u"01/02/2020  12:05 PM"},
        {13, 5, u"01/02/2020  01:05 PM"}, {23, 59, u"01/02/2020  11:59 PM"},
    };
    for (const auto& c : cases) {
        CivilTime t;
        t.year = 2020;
        t.month = 1;
        t.day = 2;
        t.hour = c.hour;
        t.minute = c.minute;
        EXPECT_EQ(DateText(t), c.text) << c.hour;
    }
}

TEST(RowTexts, FileTimeTextAtUtcAndOutOfRange) {
    test::UtcTime utc;
    EXPECT_EQ(FileTimeDateText(0, utc), u"01/01/1601  12:00 AM");
    // 2020-01-01 00:05 UTC.
    EXPECT_EQ(FileTimeDateText(0x01D5C0371BD55E00ull, utc), u"01/01/2020  12:05 AM");
    // Beyond what the platform converts: shown as time 0.
    EXPECT_EQ(FileTimeDateText(0x8000000000000000ull, utc), FileTimeDateText(0, utc));
    EXPECT_EQ(FileTimeDateText(~0ull, utc), FileTimeDateText(0, utc));
}

#ifndef _WIN32
TEST(RowTexts, FileTimeTextThroughTheTzDatabase) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    {
        const auto local = SystemLocalTime();
        // 2020-01-15 12:00 UTC is 13:00 CET; 2020-07-15 12:00 UTC is 14:00 CEST.
        FileTime january = 0, july = 0;
        CivilTime t;
        t.year = 2020; t.month = 1; t.day = 15; t.hour = 12;
        ASSERT_TRUE(CivilToFileTime(t, january));
        t.month = 7;
        ASSERT_TRUE(CivilToFileTime(t, july));
        EXPECT_EQ(FileTimeDateText(january, *local), u"01/15/2020  01:00 PM");
        EXPECT_EQ(FileTimeDateText(july, *local), u"07/15/2020  02:00 PM");
    }
    if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
}
#endif

TEST(RowTexts, AttributeLetters) {
    const auto ntfsLetters = [](std::uint32_t bits) {
        return JoinAttributeLetters(bits, {{0x0001, u"-R"}, {0x0002, u"-H"}, {0x0200, u"-S"},
                                           {0x0020, u"-A"}, {0x0800, u"-C"}, {0x4000, u"-E"}});
    };
    EXPECT_EQ(ntfsLetters(0), u"");
    EXPECT_EQ(ntfsLetters(0x0201), u"-R-S");
    EXPECT_EQ(ntfsLetters(0x0024), u"-A");
    EXPECT_EQ(ntfsLetters(0x4822), u"-H-A-C-E");
}

}  // namespace
}  // namespace vanterra
