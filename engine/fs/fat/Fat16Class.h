#pragma once
// The parser of a FAT16 volume: its root is the fixed region behind the FATs, a 0x00 first byte
// ends no directory, and a volume of fewer than 4085 clusters (FAT12) is refused. No recycle-bin
// pass runs on it.

#include "engine/fs/fat/FatVolumeParser.h"

namespace vanterra {

class Fat16Class final : public FatVolumeParser {
public:
    Fat16Class();
};

}  // namespace vanterra
