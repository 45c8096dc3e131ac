#pragma once
// File times inside the engine are UTC 100-ns ticks since 1601-01-01, as Windows and NTFS
// keep them. The file systems store other forms (DOS date and time, Unix seconds, HFS+
// seconds since 1904); these functions convert between them and civil calendar time.
// Conversions that cannot represent a value fail instead of wrapping.

#include <cstdint>

namespace vanterra {

using FileTime = std::uint64_t;

constexpr FileTime kTicksPerSecond = 10'000'000;
// Seconds from 1601-01-01 to 1970-01-01, and from 1601-01-01 to 1904-01-01.
constexpr std::int64_t kUnixEpochSeconds = 11'644'473'600;
constexpr std::int64_t kHfsEpochSeconds = 9'561'628'800;

struct CivilTime {
    int year = 1601;
    int month = 1;   // 1-12
    int day = 1;     // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
    int dayOfWeek = 1;  // 0 = Sunday; filled by FileTimeToCivil, ignored by CivilToFileTime

    friend bool operator==(const CivilTime& a, const CivilTime& b) {
        return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
               a.minute == b.minute && a.second == b.second && a.milliseconds == b.milliseconds;
    }
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Ticks up to 0x7FFFFFFFFFFFFFFF (the year 30828), as Windows accepts them.
bool FileTimeToCivil(FileTime ticks, CivilTime& civil);
// Every field in range: year 1601-30827, a real day of the month, hour 0-23 ...
bool IsValidCivil(const CivilTime& civil);
// Fails unless the civil time is valid.
bool CivilToFileTime(const CivilTime& civil, FileTime& ticks);

// FAT date and time words: year from 1980, two-second resolution, in whatever zone wrote them
// (LocalTime::ToUtc takes them on from here). A month or day of 0, an hour above 23, or any
// other impossible field, fails.
bool DosDateTimeToCivil(std::uint16_t dosDate, std::uint16_t dosTime, CivilTime& civil);

// Seconds since 1970 (may be negative, down to 1601) and since 1904 (unsigned, as HFS+).
bool UnixSecondsToFileTime(std::int64_t seconds, FileTime& ticks);
std::int64_t FileTimeToUnixSeconds(FileTime ticks);
FileTime HfsSecondsToFileTime(std::uint32_t seconds);

}  // namespace vanterra
