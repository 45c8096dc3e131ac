#include <ctime>

#include "engine/base/LocalTime.h"

namespace vanterra {
namespace {

class TzLocalTime final : public LocalTime {
public:
    TzLocalTime() { tzset(); }

    bool ToLocal(FileTime utc, CivilTime& local) const override {
        const std::time_t seconds = static_cast<std::time_t>(FileTimeToUnixSeconds(utc));
        std::tm parts{};
        if (localtime_r(&seconds, &parts) == nullptr) return false;
        local.year = parts.tm_year + 1900;
        local.month = parts.tm_mon + 1;
        local.day = parts.tm_mday;
        local.hour = parts.tm_hour;
        local.minute = parts.tm_min;
        local.second = parts.tm_sec;
        local.milliseconds = static_cast<int>(utc % kTicksPerSecond / 10'000);
        local.dayOfWeek = parts.tm_wday;
        return true;
    }

    bool ToUtc(const CivilTime& local, FileTime& utc) const override {
        // mktime would carry impossible fields into the next ones instead of refusing them.
        if (!IsValidCivil(local)) return false;
        std::tm parts{};
        parts.tm_year = local.year - 1900;
        parts.tm_mon = local.month - 1;
        parts.tm_mday = local.day;
        parts.tm_hour = local.hour;
        parts.tm_min = local.minute;
        parts.tm_sec = local.second;
        parts.tm_isdst = -1;  // the zone's rules say whether summer time applies
        // -1 is also a valid answer (one second before 1970): only a failed call leaves tm_wday.
        parts.tm_wday = -1;
        const std::time_t seconds = mktime(&parts);
        if (seconds == static_cast<std::time_t>(-1) && parts.tm_wday == -1) return false;
        FileTime whole = 0;
        if (!UnixSecondsToFileTime(static_cast<std::int64_t>(seconds), whole)) return false;
        utc = whole + static_cast<FileTime>(local.milliseconds) * 10'000;
        return true;
    }
};

}  // namespace

std::unique_ptr<LocalTime> SystemLocalTime() { return std::make_unique<TzLocalTime>(); }

}  // namespace vanterra
