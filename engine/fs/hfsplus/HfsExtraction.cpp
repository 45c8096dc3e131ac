// Writing a file's data fork: its extents and overflow records as runs, through the one run
// writer.
#include <algorithm>

#include "engine/fs/RunWriter.h"
#include "engine/fs/hfsplus/HFSP.h"

namespace vanterra {

std::vector<DataRun> HFSP::FileRuns(const HfsCatalogRecord& record) const {
    std::vector<DataRun> runs;
    const std::uint64_t total = std::min<std::uint64_t>(record.totalBlocks, m_nTotalBlocks);
    std::uint64_t blocks = 0;
    for (const HfsExtent& e : record.extents) AddExtent(e, blocks, runs);
    // Missing overflow records leave the rest unmapped: it is written as zeros and reported.
    if (blocks < total && record.cnid <= UINT32_MAX)
        FindOverflowExtents(blocks, static_cast<std::uint32_t>(record.cnid), total, runs);
    SortRuns(runs);
    return runs;
}

DumpResult HFSP::DumpFile(std::int64_t key, OutputFolder& output, const std::u16string& folder,
                          std::u16string_view name) const {
    DumpResult result;
    const HfsCatalogRecord* record = Find(key);
    if (record == nullptr || !record->IsFile() || m_nBlockSize == 0) return result;
    const std::u16string fileName = name.empty() ? SaveName(key) : std::u16string(name);
    if (fileName.empty()) return result;
    const std::vector<DataRun> runs = FileRuns(*record);
    // A damaged size never makes the file longer than its blocks or the volume.
    const std::uint64_t blocks = std::min<std::uint64_t>(record->totalBlocks, m_nTotalBlocks);
    const auto size = static_cast<std::int64_t>(std::min<std::uint64_t>(record->logicalSize, blocks * m_nBlockSize));
    std::unique_ptr<OutputFile> file = output.MakeFile(folder, fileName, result.path);
    if (!file) return result;
    const VolumeByteReader read = Reader();
    bool ok = WriteRuns(read, runs, size, size, static_cast<std::int64_t>(m_nBlockSize), 0, *file, result);
    FileTimes times;
    times.creation = record->creation;
    times.access = record->access;
    times.modification = record->modification;
    ok = file->SetTimes(times) && ok;
    ok = file->Close() && ok;
    result.ok = ok;
    return result;
}

DumpResult HFSP::Extract(std::int64_t key, OutputFolder& output, const std::u16string& folder,
                         std::u16string_view name) const {
    return DumpFile(key, output, folder, name);
}

}  // namespace vanterra
