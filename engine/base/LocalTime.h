#pragma once
// Local time is used only to show times to the user. The system supplies the rules: the TZ
// database natively, the Windows time-zone rules in the program (app/system).

#include <memory>

#include "engine/base/FileTime.h"

namespace vanterra {

class LocalTime {
public:
    virtual ~LocalTime() = default;
    // The local civil time of a UTC file time under the system's current rules.
    virtual bool ToLocal(FileTime utc, CivilTime& local) const = 0;
};

// The system's own rules for this process.
std::unique_ptr<LocalTime> SystemLocalTime();

}  // namespace vanterra
