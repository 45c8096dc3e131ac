#pragma once
// What the parts of the NTFS parser share: the boot sector's cluster size and the choice of
// an entry's name.

#include <cstdint>
#include <vector>

#include "engine/base/ByteView.h"
#include "engine/fs/ntfs/NtfsEntry.h"
#include "engine/fs/ntfs/NtfsRecordView.h"

namespace vanterra::ntfs_helpers {

constexpr std::int64_t kMaxClusterSize = 2 * 1048576;

// Cluster size from a boot sector's geometry, or 0 when the geometry is not NTFS's.
std::int64_t ClusterSizeOf(ByteView boot);

// Picks the $FILE_NAME that names an entry: the first long name (POSIX, Win32, or Win32 and
// DOS), else the DOS one.
const NtfsFileName* ChooseName(const std::vector<NtfsFileName>& names);

// Name, parent and letters from one $FILE_NAME; any of them marking a folder makes one.
void TakeNames(const std::vector<NtfsFileName>& names, NtfsEntry& e);

}  // namespace vanterra::ntfs_helpers
