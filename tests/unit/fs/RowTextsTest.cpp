/*
 * Pins down the texts shown in a file row: sizes, dates and attribute letters. Plain values are
 * checked against literal strings. The date tests go further: one compares the formatter with a
 * general printf-style format, another compares the function that fills three dates at once with
 * the one that makes a single date. Time zones come in through a LocalTime object, either a fixed
 * offset, UTC, or the system's zone picked with the TZ variable.
 */
#include "engine/fs/RowTexts.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/base/NumberText.h"
#include "tests/support/FsFakes.h"

namespace vanterra {
namespace {

// The unit changes exactly at a power of 1024, before rounding: 1048575 / 1024 is 1023.999, which
// rounds to 1024.00 but stays in KB. GB is the largest unit, so 5 TiB reads as 5120.00 GB.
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

// Whole kilobytes, cut rather than rounded: 5000 / 1024 is 4.88 and gives 4, and anything under
// 1024 bytes gives 0.
TEST(RowTexts, KbSizeTextOfTheSave) {
    const struct {
        std::int64_t bytes;
        const char16_t* text;
    } cases[] = {
        {0, u"0 kb"},
        {1023, u"0 kb"},
        {5000, u"4 kb"},
        {0xFFFFFFFF, u"4194303 kb"},               // the largest FAT size
        {5 * 1099511627776LL, u"5368709120 kb"},   // beyond 32 bits, as exFAT, ext and HFS+ sizes go
    };
    for (const auto& c : cases) EXPECT_EQ(KbSizeText(c.bytes), c.text) << c.bytes;
}

// Hour 0 is shown as 12 AM and hour 12 as 12 PM; from 13 on, 12 is taken off.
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

TEST(RowTexts, DateTextPadsEveryFieldAsTheFormatDoes) {
    // Values no clock gives included: the text is the format's for any civil time.
    const CivilTime cases[] = {
        {2020, 1, 2, 9, 5}, {1601, 1, 1, 0, 0}, {30828, 12, 31, 23, 59}, {999, 10, 10, 12, 30},
        {7, 123, 4567, 100, 1000}, {-5, -1, -12, -13, -7}, {0, 0, 0, 0, 0}, {INT32_MIN, INT32_MAX, 0, 25, 60},
    };
    for (const CivilTime& t : cases) {
        // The remainder keeps the sign of the hour, so -13 gives -1 and is printed as such with
        // AM, while -12 and 0 both become 12. An hour of 100 gives 4 with PM.
        int hour = t.hour % 12;
        if (hour == 0) hour = 12;
        EXPECT_EQ(DateText(t), FormatText(t.hour >= 12 ? u"%02d/%02d/%d  %02d:%02d PM" : u"%02d/%02d/%d  %02d:%02d AM",
                                          {t.month, t.day, t.year, hour, t.minute}))
            << t.year << ' ' << t.month << ' ' << t.day << ' ' << t.hour << ' ' << t.minute;
    }
}

// A zone 30 seconds off UTC: times in one UTC minute can fall in two local minutes.
class HalfMinuteAhead final : public test::FixedOffsetTime {
public:
    HalfMinuteAhead() : FixedOffsetTime(30) {}
};

// Filling the three texts together must give what three separate conversions give, even when the
// times are close enough to share work. With the zone 30 seconds ahead, t is 00:05:30 local, t +
// 29 s is 00:05:59 and t + 30 s is 00:06:00, so two times in one UTC minute need different texts.
TEST(RowTexts, TheThreeDateTextsOfARowAreEachTheirOwn) {
    // 2020-01-01 00:05:00 UTC.
    const FileTime t = 0x01D5C0371BD55E00ull;
    const FileTime s = kTicksPerSecond;
    const struct {
        FileTime creation, access, modification;
    } cases[] = {
        {t, t, t},
        {t + 29 * s, t + 29 * s + 1, t + 29 * s + s - 1},  // one second
        {t + 29 * s, t + 30 * s, t + 30 * s},            // the local minute turns between them
        {t + 30 * s - 1, t + 29 * s, t + 30 * s},
        {t, 0, t + 60 * s},
        {t, 0x8000000000000000ull, 0x7FFFFFFFFFFFFFFFull},
        {0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull, ~0ull},
    };
    const HalfMinuteAhead ahead;
    const test::UtcTime utc;
    // The same times run under both zones, because the minute turns at t + 30 s in one and at t +
    // 60 s in the other. The casts give the list one element type.
    for (const LocalTime* local : {static_cast<const LocalTime*>(&ahead), static_cast<const LocalTime*>(&utc)})
        for (const auto& c : cases) {
            // A fresh object for each case, so no text left by the case before can pass for a
            // right answer.
            EntryColumnTexts texts;
            FileTimeDateTexts(c.creation, c.access, c.modification, *local, texts);
            EXPECT_EQ(texts.creationTime, FileTimeDateText(c.creation, *local)) << c.creation;
            EXPECT_EQ(texts.accessTime, FileTimeDateText(c.access, *local)) << c.access;
            EXPECT_EQ(texts.modificationTime, FileTimeDateText(c.modification, *local)) << c.modification;
        }
}

// Time 0 is the start of 1601, and it is also the text for values with the top bit set, from
// 0x8000000000000000 up to all ones.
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
    // Copied, because the pointer from getenv may no longer be valid once setenv changes the
    // variable.
    const std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    {
        // Made after TZ is set and gone at the end of this block, before TZ is put back.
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
    // A variable that was not set is removed again, which is different from setting it to an empty
    // string. The tzset call then makes the C library drop the Berlin rules it has cached.
    if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
}
#endif

// Letters come in the order of the table, not of the bit values: 0x0200 stands before 0x0020, so
// -S would precede -A. A bit without a row adds nothing, as 0x0004 in 0x0024 shows.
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
