// A file's data fork: its extents and overflow records as runs for the one shared writer.
#include <algorithm>

#include "engine/fs/RunWriter.h"
#include "engine/fs/hfsplus/HFSP.h"

namespace vanterra {

std::vector<DataRun> HFSP::FileRuns(const HfsEntry& record, std::int64_t cnid) const {
    std::vector<DataRun> runs;
    const std::uint64_t total = std::min<std::uint64_t>(record.totalBlocks, m_nTotalBlocks);
    std::uint64_t blocks = 0;
    for (std::size_t i = 0; i < record.extentCount; ++i) AddExtent(m_extents[record.firstExtent + i], blocks, runs);
    // Missing overflow records leave the rest unmapped: it is written as zeros and reported.
    if (blocks < total && cnid >= 0 && cnid <= UINT32_MAX)
        FindOverflowExtents(blocks, static_cast<std::uint32_t>(cnid), total, runs);
    SortRuns(runs);
    return runs;
}

bool HFSP::FileLayoutOf(std::int64_t key, FileLayout& layout) const {
    const HfsEntry* record = Find(key);
    if (record == nullptr || !record->IsFile() || m_nBlockSize == 0) return false;
    layout.name = SaveName(key);
    layout.recordedSize = Size(key);
    layout.times.creation = HfsSecondsToFileTime(record->createDate);
    layout.times.access = HfsSecondsToFileTime(record->accessDate);
    layout.times.modification = HfsSecondsToFileTime(record->contentModDate);
    layout.runs = FileRuns(*record, key);
    layout.clusterSize = static_cast<std::int64_t>(m_nBlockSize);
    // The fork's data ends with its blocks, and never past the volume's: a size beyond them
    // gives no invented bytes.
    const std::uint64_t blocks = std::min<std::uint64_t>(record->totalBlocks, m_nTotalBlocks);
    layout.dataEnd = blocks > static_cast<std::uint64_t>(INT64_MAX) / m_nBlockSize
                         ? INT64_MAX
                         : static_cast<std::int64_t>(blocks * m_nBlockSize);
    return true;
}

}  // namespace vanterra
