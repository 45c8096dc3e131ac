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
};

}  // namespace

std::unique_ptr<LocalTime> SystemLocalTime() { return std::make_unique<TzLocalTime>(); }

}  // namespace vanterra
