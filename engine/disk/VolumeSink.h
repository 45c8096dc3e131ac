#pragma once
// Where the volume finder delivers what it found: the volume-list page in the program, a
// recording list in tests, standard output in engine-probe.

#include "engine/disk/VolumeInfo.h"

namespace vanterra {

class VolumeSink {
public:
    virtual ~VolumeSink() = default;
    // Appends a copy of `volume` to the page's list. The boot-sector scan also asks for a row at
    // the top of the list view as it goes (`insertRowAtTop`); after a partition-table read the
    // page shows its list itself.
    virtual void AppendVolume(const VolumeInfo& volume, bool insertRowAtTop) = 0;
};

}  // namespace vanterra
