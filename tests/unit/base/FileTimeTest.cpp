/*
 * Pins down the conversions between 100-nanosecond ticks since 1601 and civil, DOS, Unix and HFS
 * times, then those between local time and UTC. Most expected values are written out as literals,
 * and the long walk keeps its own calendar beside the ticks. The LocalTime tests state their times
 * as civil values and turn them into ticks through Utc, so they rest on CivilToFileTime, which the
 * FileTime tests check first. Impossible fields are kept in one table that both the fixed zones
 * and the system zone must refuse.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/base/FileTime.h"
#include "engine/base/LocalTime.h"
#include "tests/support/FsFakes.h"

namespace vanterra {
namespace {

// Leaves dayOfWeek at its default, so tests that care about the weekday compare it on its own.
CivilTime Civil(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    CivilTime c;
    c.year = y;
    c.month = mo;
    c.day = d;
    c.hour = h;
    c.minute = mi;
    c.second = s;
    c.milliseconds = ms;
    return c;
}

TEST(FileTime, CivilTimesAtTheEdges) {
    struct Case {
        CivilTime civil;
        FileTime ticks;
        int dayOfWeek;
    };
    // One millisecond is 10,000 ticks. The last row is the largest signed 64-bit count cut down to
    // a whole millisecond, since CivilTime holds nothing finer. Weekdays count from Sunday as 0,
    // so 1 January 1601, a Monday, is 1.
    const Case cases[] = {
        {Civil(1601, 1, 1), 0, 1},
        {Civil(1601, 1, 1, 0, 0, 0, 1), 10'000, 1},
        {Civil(1904, 1, 1), static_cast<FileTime>(kHfsEpochSeconds) * kTicksPerSecond, 5},
        {Civil(1970, 1, 1), 116444736000000000ULL, 4},
        {Civil(2000, 2, 29, 12), 125962992000000000ULL, 2},
        {Civil(2038, 1, 19, 3, 14, 8), 137919572480000000ULL, 2},
        {Civil(2100, 3, 1), 157520160000000000ULL, 1},
        {Civil(2107, 12, 31, 23, 59, 58), 159992927980000000ULL, 6},
        {Civil(30828, 9, 14, 2, 48, 5, 477), 0x7FFFFFFFFFFFFFFFULL / 10'000 * 10'000, 4},
    };
    for (const auto& c : cases) {
        CivilTime back;
        ASSERT_TRUE(FileTimeToCivil(c.ticks, back)) << c.civil.year;
        EXPECT_EQ(back, c.civil) << c.civil.year;
        EXPECT_EQ(back.dayOfWeek, c.dayOfWeek) << c.civil.year;
        // The two directions have different limits: ticks can still be shown in year 30828, but
        // CivilToFileTime takes no year after 30827.
        if (c.civil.year <= 30827) {
            // Starts at 1 because the first row expects 0; a call that succeeded without writing
            // its result would otherwise pass.
            FileTime ticks = 1;
            ASSERT_TRUE(CivilToFileTime(c.civil, ticks)) << c.civil.year;
            EXPECT_EQ(ticks, c.ticks) << c.civil.year;
        }
    }
}

TEST(FileTime, RejectsImpossibleCivilTimes) {
    // Each row has one thing wrong: a year outside 1601 to 30827, a day the month lacks, or a
    // field just past its range. 1900 divides by 100 but not by 400, so it has no 29 February.
    const CivilTime bad[] = {
        Civil(1600, 12, 31), Civil(30828, 1, 1), Civil(2001, 2, 29), Civil(1900, 2, 29),
        Civil(2000, 13, 1),  Civil(2000, 0, 1),  Civil(2000, 1, 0),  Civil(2000, 4, 31),
        Civil(2000, 1, 1, 24), Civil(2000, 1, 1, 0, 60), Civil(2000, 1, 1, 0, 0, 60),
    };
    for (const auto& c : bad) {
        FileTime ticks = 0;
        EXPECT_FALSE(CivilToFileTime(c, ticks)) << c.year << "-" << c.month << "-" << c.day << " " << c.hour;
    }
    CivilTime out;
    // The first count with the top bit set, one past the largest that can be shown.
    EXPECT_FALSE(FileTimeToCivil(0x8000000000000000ULL, out));
}

TEST(FileTime, RoundTripsEveryDayAcrossCenturies) {
    // Walks day by day through 1896-2104, crossing the non-leap 1900 and 2100 and leap 2000.
    FileTime ticks = 0;
    ASSERT_TRUE(CivilToFileTime(Civil(1896, 1, 1, 13, 7, 9), ticks));
    CivilTime expected = Civil(1896, 1, 1, 13, 7, 9);
    // 76,000 days reach 30 January 2104. The time of day stays at 13:07:09, so a slip in splitting
    // days from the remainder shows as well.
    for (int i = 0; i < 76'000; ++i) {
        CivilTime got;
        ASSERT_TRUE(FileTimeToCivil(ticks, got));
        ASSERT_EQ(got, expected) << i;
        FileTime again = 0;
        ASSERT_TRUE(CivilToFileTime(got, again));
        ASSERT_EQ(again, ticks);
        ticks += 86'400ULL * kTicksPerSecond;
        // The expected date is carried forward by hand, day into month into year, and owes nothing
        // to the tick arithmetic under test.
        if (++expected.day > DaysInMonth(expected.year, expected.month)) {
            expected.day = 1;
            if (++expected.month > 12) {
                expected.month = 1;
                ++expected.year;
            }
        }
    }
}

TEST(FileTime, DosDateAndTime) {
    struct Case {
        std::uint16_t date;
        std::uint16_t time;
        bool ok;
        CivilTime civil;
    };
    // Year since 1980 in the top seven bits, month in four, day in five: 29 February 2024 is 44, 2
    // and 29, packed as 0x585D. Seven bits end at 2107.
    const auto dosDate = [](int y, int m, int d) { return static_cast<std::uint16_t>(((y - 1980) << 9) | (m << 5) | d); };
    // Seconds are stored halved, so just even ones survive the trip: 12:30:10 packs as 12, 30 and
    // 5, or 0x63C5.
    const auto dosTime = [](int h, int m, int s) { return static_cast<std::uint16_t>((h << 11) | (m << 5) | (s / 2)); };
    const Case cases[] = {
        {dosDate(1980, 1, 1), 0, true, Civil(1980, 1, 1)},
        {dosDate(2107, 12, 31), dosTime(23, 59, 58), true, Civil(2107, 12, 31, 23, 59, 58)},
        {dosDate(2024, 2, 29), dosTime(12, 30, 10), true, Civil(2024, 2, 29, 12, 30, 10)},
        {dosDate(2023, 2, 29), 0, false, {}},
        {dosDate(2020, 0, 10), 0, false, {}},   // month 0
        {dosDate(2020, 5, 0), 0, false, {}},    // day 0
        {0, 0, false, {}},                      // an empty slot's date
        {dosDate(2020, 13, 1), 0, false, {}},
        {dosDate(2020, 5, 5), dosTime(24, 0, 0), false, {}},
        {dosDate(2020, 5, 5), static_cast<std::uint16_t>(0x1F), false, {}},  // 62 seconds
    };
    for (const auto& c : cases) {
        CivilTime got;
        EXPECT_EQ(DosDateTimeToCivil(c.date, c.time, got), c.ok) << c.date << " " << c.time;
        if (c.ok) {
            EXPECT_EQ(got, c.civil);
        }
    }
}

TEST(FileTime, UnixAndHfsSeconds) {
    FileTime ticks = 0;
    ASSERT_TRUE(UnixSecondsToFileTime(0, ticks));
    EXPECT_EQ(ticks, 116444736000000000ULL);
    ASSERT_TRUE(UnixSecondsToFileTime(2147483648LL, ticks));  // one past 32-bit time_t
    CivilTime civil;
    ASSERT_TRUE(FileTimeToCivil(ticks, civil));
    EXPECT_EQ(civil, Civil(2038, 1, 19, 3, 14, 8));
    EXPECT_EQ(FileTimeToUnixSeconds(ticks), 2147483648LL);
    // Goes back to 1601, tick 0. One second earlier has no tick count, and INT64_MAX seconds would
    // overflow when scaled to ticks.
    ASSERT_TRUE(UnixSecondsToFileTime(-kUnixEpochSeconds, ticks));
    EXPECT_EQ(ticks, 0u);
    EXPECT_FALSE(UnixSecondsToFileTime(-kUnixEpochSeconds - 1, ticks));
    EXPECT_FALSE(UnixSecondsToFileTime(INT64_MAX, ticks));

    ASSERT_TRUE(FileTimeToCivil(HfsSecondsToFileTime(0), civil));
    EXPECT_EQ(civil, Civil(1904, 1, 1));
    // The last second a 32-bit HFS clock can hold. HfsSecondsToFileTime has no failure result, as
    // its whole range fits.
    ASSERT_TRUE(FileTimeToCivil(HfsSecondsToFileTime(0xFFFFFFFFu), civil));
    EXPECT_EQ(civil, Civil(2040, 2, 6, 6, 28, 15));
}

// Local civil time back to UTC: the system's rules (the TZ database natively, the Windows rules
// under Wine) and the tests' fixed zones, for clocks that file systems store as local time.

FileTime Utc(const CivilTime& c) {
    FileTime t = 0;
    // EXPECT rather than ASSERT, because a function that returns a value can't use ASSERT. A bad
    // time is reported and the test runs on.
    EXPECT_TRUE(CivilToFileTime(c, t));
    return t;
}

// Fields no clock shows: each must be refused, not carried into the next field.
const CivilTime kImpossible[] = {
    Civil(1999, 0, 6),  Civil(1999, 5, 0),          Civil(1999, 13, 1),         Civil(1999, 2, 29),
    Civil(1999, 5, 6, 24), Civil(1999, 5, 6, 7, 60), Civil(1999, 5, 6, 7, 8, 60), Civil(1999, 5, 6, 7, 8, 9, 1000),
};

TEST(LocalTime, FixedZonesBothWays) {
    // Offsets are seconds east of UTC: 19800 is five and a half hours, so 07:08:08 local is
    // 01:38:08 UTC.
    const test::FixedOffsetTime kolkata(19800);
    const test::FixedOffsetTime newYork(-5 * 3600);
    const struct {
        const LocalTime* zone;
        CivilTime local;
        CivilTime utc;
    } cases[] = {
        {&kolkata, Civil(1999, 5, 6, 7, 8, 8), Civil(1999, 5, 6, 1, 38, 8)},
        {&newYork, Civil(1999, 5, 6, 7, 8, 8), Civil(1999, 5, 6, 12, 8, 8)},
        {&kolkata, Civil(1980, 1, 1, 3, 0, 0, 250), Civil(1979, 12, 31, 21, 30, 0, 250)},  // across a year
        {&newYork, Civil(2107, 12, 31, 23, 59, 58), Civil(2108, 1, 1, 4, 59, 58)},
    };
    for (const auto& c : cases) {
        FileTime got = 0;
        ASSERT_TRUE(c.zone->ToUtc(c.local, got));
        EXPECT_EQ(got, Utc(c.utc));
        CivilTime back;
        ASSERT_TRUE(c.zone->ToLocal(got, back));
        EXPECT_EQ(back, c.local);
    }
    FileTime t = 0;
    // 01:00 less five and a half hours falls on 31 December 1600.
    EXPECT_FALSE(kolkata.ToUtc(Civil(1601, 1, 1, 1), t));  // before the first tick
    for (const CivilTime& c : kImpossible) EXPECT_FALSE(newYork.ToUtc(c, t));
}

// Whatever zone the system is in, a time away from a summer-time change goes back to where it
// came from, milliseconds included, and impossible fields are refused.
TEST(LocalTime, SystemRulesGoBackToTheSameInstant) {
    const auto local = SystemLocalTime();
    for (const CivilTime& c : {Civil(1999, 1, 15, 12, 0, 2), Civil(2020, 7, 15, 12, 30, 0, 500), Civil(1985, 11, 30)}) {
        CivilTime shown;
        // Starting from UTC means the test needn't know the zone's offset. Near a clock change one
        // local time can stand for two instants, hence dates well clear of one.
        ASSERT_TRUE(local->ToLocal(Utc(c), shown));
        FileTime back = 0;
        ASSERT_TRUE(local->ToUtc(shown, back));
        EXPECT_EQ(back, Utc(c));
    }
    FileTime t = 0;
    for (const CivilTime& c : kImpossible) EXPECT_FALSE(local->ToUtc(c, t));
}

#ifndef _WIN32
TEST(LocalTime, TzDatabaseZonesWithAndWithoutSummerTime) {
    const char* old = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer getenv returned.
    const std::string saved = old ? old : "";
    const struct {
        const char* zone;
        CivilTime local;
        CivilTime utc;
    } cases[] = {
        {"Europe/Berlin", Civil(1999, 5, 6, 7, 8, 8), Civil(1999, 5, 6, 5, 8, 8)},  // summer time
        {"Europe/Berlin", Civil(1999, 1, 6, 7, 8, 8), Civil(1999, 1, 6, 6, 8, 8)},
        {"Asia/Kolkata", Civil(1999, 5, 6, 7, 8, 8), Civil(1999, 5, 6, 1, 38, 8)},
        {"Asia/Kolkata", Civil(1969, 12, 31, 23, 59, 59), Civil(1969, 12, 31, 18, 29, 59)},
        {"UTC", Civil(1969, 12, 31, 23, 59, 59), Civil(1969, 12, 31, 23, 59, 59)},  // mktime's -1
    };
    for (const auto& c : cases) {
        setenv("TZ", c.zone, 1);
        // Fetched anew after each change of TZ, so the result doesn't hang on when the object
        // reads the zone.
        const auto local = SystemLocalTime();
        FileTime got = 0;
        // The UTC row's right answer is -1 Unix seconds, the same value mktime returns on failure,
        // so the two must be told apart.
        ASSERT_TRUE(local->ToUtc(c.local, got)) << c.zone;
        EXPECT_EQ(got, Utc(c.utc)) << c.zone;
    }
    // A TZ that was unset is removed again, since an empty TZ isn't the same as none. tzset then
    // makes the C library take up the old zone for later tests.
    if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
}
#endif

}  // namespace
}  // namespace vanterra
