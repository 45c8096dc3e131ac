/*
 * Converts 100-ns ticks to and from calendar fields, and takes in DOS, Unix and HFS+ times. Both
 * calendar directions count days from 0000-03-01 in 400-year eras of 146097 days and shift by the
 * offset of 1601-01-01, so a change to one needs its mirror in the other. IsValidCivil is the gate
 * for both CivilToFileTime and DosDateTimeToCivil. The functions share constants but no state.
 */
#include "engine/base/FileTime.h"

namespace vanterra {
namespace {

constexpr FileTime kMaxTicks = 0x7FFF'FFFF'FFFF'FFFFull;
constexpr std::int64_t kSecondsPerDay = 86'400;

// Days from 1601-01-01 to the given date (proleptic Gregorian calendar).
std::int64_t DaysFrom1601(int year, int month, int day) {
    // Count from 0000-03-01 so that the leap day falls at the end of a year.
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = y / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (month + 9) % 12;
    // Months run from March as 0 to February as 11; (153 * mp + 2) / 5 gives the days before each,
    // such as 31 for April and 61 for May.
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t daysFromEpoch0 = era * 146097 + doe;
    constexpr std::int64_t k1601 = 1600 / 400 * 146097 + 306;  // 1601-01-01 counted the same way
    return daysFromEpoch0 - k1601;
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool FileTimeToCivil(FileTime ticks, CivilTime& civil) {
    if (ticks > kMaxTicks) return false;
    const auto totalSeconds = static_cast<std::int64_t>(ticks / kTicksPerSecond);
    std::int64_t days = totalSeconds / kSecondsPerDay;
    const std::int64_t secondsOfDay = totalSeconds % kSecondsPerDay;
    // Taken before days is shifted below, since day 0 here must be 1601-01-01.
    civil.dayOfWeek = static_cast<int>((days + 1) % 7);  // 1601-01-01 was a Monday

    // Back from days since 1601 to a date, counting from 0000-03-01.
    days += 1600 / 400 * 146097 + 306;
    const std::int64_t era = days / 146097;
    const std::int64_t doe = days - era * 146097;
    // The corrections remove leap days so that dividing by 365 cannot overshoot: on the era's last
    // day, 146096 - 100 + 4 - 1 = 145999 gives year 399, not 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

    civil.year = static_cast<int>(year);
    civil.month = static_cast<int>(month);
    civil.day = static_cast<int>(day);
    civil.hour = static_cast<int>(secondsOfDay / 3600);
    civil.minute = static_cast<int>(secondsOfDay / 60 % 60);
    civil.second = static_cast<int>(secondsOfDay % 60);
    // Ticks below a millisecond are dropped, so converting back can give a smaller value.
    civil.milliseconds = static_cast<int>(ticks % kTicksPerSecond / 10'000);
    return true;
}

bool IsValidCivil(const CivilTime& civil) {
    return civil.year >= 1601 && civil.year <= 30827 && civil.month >= 1 && civil.month <= 12 && civil.day >= 1 &&
           civil.day <= DaysInMonth(civil.year, civil.month) && civil.hour >= 0 && civil.hour <= 23 &&
           civil.minute >= 0 && civil.minute <= 59 && civil.second >= 0 && civil.second <= 59 &&
           civil.milliseconds >= 0 && civil.milliseconds <= 999;
}

bool CivilToFileTime(const CivilTime& civil, FileTime& ticks) {
    if (!IsValidCivil(civil)) return false;
    const std::int64_t seconds = DaysFrom1601(civil.year, civil.month, civil.day) * kSecondsPerDay +
                                 civil.hour * 3600 + civil.minute * 60 + civil.second;
    ticks = static_cast<FileTime>(seconds) * kTicksPerSecond + static_cast<FileTime>(civil.milliseconds) * 10'000;
    return true;
}

bool DosDateTimeToCivil(std::uint16_t dosDate, std::uint16_t dosTime, CivilTime& civil) {
    civil = CivilTime{};
    civil.year = 1980 + (dosDate >> 9);
    civil.month = (dosDate >> 5) & 0x0F;
    civil.day = dosDate & 0x1F;
    civil.hour = dosTime >> 11;
    civil.minute = (dosTime >> 5) & 0x3F;
    // Five bits hold 0-31, so 30 and 31 become 60 and 62 seconds, which IsValidCivil refuses;
    // civil has been overwritten by then.
    civil.second = (dosTime & 0x1F) * 2;
    return IsValidCivil(civil);
}

bool UnixSecondsToFileTime(std::int64_t seconds, FileTime& ticks) {
    constexpr auto kMaxSeconds = static_cast<std::int64_t>(kMaxTicks / kTicksPerSecond) - kUnixEpochSeconds;
    // Checked before the addition, which could otherwise overflow; the lower bound itself gives
    // tick 0.
    if (seconds < -kUnixEpochSeconds || seconds > kMaxSeconds) return false;
    ticks = static_cast<FileTime>(seconds + kUnixEpochSeconds) * kTicksPerSecond;
    return true;
}

std::int64_t FileTimeToUnixSeconds(FileTime ticks) {
    // Division comes first, so part seconds round down even before 1970: half a second before it
    // gives -1.
    return static_cast<std::int64_t>(ticks / kTicksPerSecond) - kUnixEpochSeconds;
}

FileTime HfsSecondsToFileTime(std::uint32_t seconds) {
    return (static_cast<FileTime>(seconds) + static_cast<FileTime>(kHfsEpochSeconds)) * kTicksPerSecond;
}

}  // namespace vanterra
