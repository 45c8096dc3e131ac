#pragma once
// The parser of a FAT32 volume: its root is a chain of clusters from the boot sector's root
// cluster, and a 0x00 first byte ends a sub-directory. After both modes the recycle-bin pass
// restores names.

#include "engine/fs/fat/FatVolumeParser.h"

namespace vanterra {

class Fat32Class final : public FatVolumeParser {
public:
    Fat32Class();
};

}  // namespace vanterra
