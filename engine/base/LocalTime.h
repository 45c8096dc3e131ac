#pragma once
// Local time is used to show times to the user, and to read the times of file systems that
// store the clock of the machine that wrote them (FAT). The system supplies the rules: the TZ
// database natively, the Windows time-zone rules in the program (app/system).

#include <memory>

#include "engine/base/FileTime.h"

namespace vanterra {

class LocalTime {
public:
    virtual ~LocalTime() = default;
    // The local civil time of a UTC file time under the system's current rules.
    virtual bool ToLocal(FileTime utc, CivilTime& local) const = 0;
    // The UTC file time of a local civil time under the same rules; false when a field is
    // impossible (IsValidCivil) or the time cannot be represented.
    virtual bool ToUtc(const CivilTime& local, FileTime& utc) const = 0;
};

// The system's own rules for this process.
std::unique_ptr<LocalTime> SystemLocalTime();

}  // namespace vanterra
