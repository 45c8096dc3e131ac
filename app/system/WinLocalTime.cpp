/*
 * Converts between UTC file times and local calendar fields using the system's current time zone.
 * Both directions go through SYSTEMTIME, and both return false without touching the output when a
 * step fails.
 */
#include <windows.h>

#include "engine/base/LocalTime.h"

namespace vanterra {
namespace {

class WinLocalTime final : public LocalTime {
public:
    bool ToLocal(FileTime utc, CivilTime& local) const override {
        FILETIME ft;
        ft.dwLowDateTime = static_cast<DWORD>(utc);
        ft.dwHighDateTime = static_cast<DWORD>(utc >> 32);
        SYSTEMTIME universal;
        SYSTEMTIME zoned;
        // The null argument selects the current time zone. Local is filled only after both calls
        // succeed.
        if (!FileTimeToSystemTime(&ft, &universal) || !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &zoned))
            return false;
        local.year = zoned.wYear;
        local.month = zoned.wMonth;
        local.day = zoned.wDay;
        local.hour = zoned.wHour;
        local.minute = zoned.wMinute;
        local.second = zoned.wSecond;
        local.milliseconds = zoned.wMilliseconds;
        local.dayOfWeek = zoned.wDayOfWeek;
        return true;
    }

    bool ToUtc(const CivilTime& local, FileTime& utc) const override {
        // Checked before the casts to WORD below, which would silently wrap an out-of-range field.
        if (!IsValidCivil(local)) return false;
        SYSTEMTIME zoned{};
        zoned.wYear = static_cast<WORD>(local.year);
        zoned.wMonth = static_cast<WORD>(local.month);
        zoned.wDay = static_cast<WORD>(local.day);
        zoned.wHour = static_cast<WORD>(local.hour);
        zoned.wMinute = static_cast<WORD>(local.minute);
        zoned.wSecond = static_cast<WORD>(local.second);
        zoned.wMilliseconds = static_cast<WORD>(local.milliseconds);
        SYSTEMTIME universal;
        FILETIME ft;
        // The day of the week stays zero in zoned; SystemTimeToFileTime ignores that field.
        if (!TzSpecificLocalTimeToSystemTime(nullptr, &zoned, &universal) || !SystemTimeToFileTime(&universal, &ft))
            return false;
        // The high half is widened before the shift, since a 32-bit value cannot be shifted by 32.
        // High 1 and low 5 give 4294967301.
        utc = (static_cast<FileTime>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
        return true;
    }
};

}  // namespace

std::unique_ptr<LocalTime> SystemLocalTime() { return std::make_unique<WinLocalTime>(); }

}  // namespace vanterra
