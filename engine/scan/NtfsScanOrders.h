#pragma once
// The orders in which the scan workers drive the NTFS parser, as engine functions: the pages
// run them on their worker jobs, engine-probe runs them directly. The pages' end steps
// (placeholders, recycle-bin names, boxes) are not part of them.

#include <cstdint>
#include <string_view>

#include "engine/disk/readWriteInterface.h"
#include "engine/fs/ntfs/ntfs.h"

namespace vanterra {

// Standard mode: the MFT from the boot sector (or a sweep when it is damaged).
void RunNtfsStandard(ntfs& parser, readWriteInterface* reader, std::u16string_view rootName);

// Deep mode: every record found on the volume, each file under the last folder before it.
void RunNtfsDeep(ntfs& parser, readWriteInterface* reader, std::u16string_view rootName);

// Advanced mode, first half: the search for MFT copies (3 when `maximum` is below 1).
std::uint32_t RunNtfsCopySearch(ntfs& parser, readWriteInterface* reader, std::int32_t maximum);

// Advanced mode, second half, on the same object: the tree and table emptied, then the MFT
// read along the chosen copy with the chosen sectors per cluster (when above 0). The caller
// clears the stop request before the job starts; clearing it here would lose a Stop pressed
// as the job began.
void RunNtfsRebuild(ntfs& parser, std::int64_t copy, std::int64_t sectorsPerCluster, std::u16string_view rootName);

}  // namespace vanterra
