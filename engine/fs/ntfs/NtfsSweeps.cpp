// Sweeps of the whole volume for records: for $MFT when the boot sector is damaged, for
// copies of the MFT (Advanced mode) and for every named record (Deep mode).
#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/base/ByteView.h"
#include "engine/base/NumberText.h"
#include "engine/fs/ntfs/NtfsHelpers.h"
#include "engine/fs/ntfs/ntfs.h"

namespace vanterra {
namespace {

using namespace ntfs_helpers;

constexpr std::int64_t kChunkSize = 10 * 1048576;

// $MFT's record names itself by record number 0 in a base record, or by its name, so a
// $MFT whose name moved to an extension record still counts.
bool IsMftRecord(const NtfsRecordView& record) {
    if (record.RecordNumber() == 0 && !record.IsExtension()) return true;
    const auto names = record.FileNames();
    const NtfsFileName* name = ChooseName(names);
    return name != nullptr && name->name == u"$MFT";
}

}  // namespace

bool ntfs::SweepVolume(const SweepRules& rules) {
    const std::int64_t chunks = rules.end > 0 ? rules.end / kChunkSize : 0;
    ProgressRange(chunks);
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::clamp<std::int64_t>(m_nVolumeSize, 0, kChunkSize)));
    std::vector<std::uint8_t> raw(kMftRecordSize);
    std::int64_t number = 0;
    for (std::int64_t base = 0; base < rules.end; base += kChunkSize, ++number) {
        if (rules.beforeChunk && !rules.beforeChunk()) break;
        if (!Continue()) break;
        if (rules.everyChunkProgress || number % 100 == 0) ProgressPosition(number);
        const std::size_t length = static_cast<std::size_t>(std::min(kChunkSize, m_nVolumeSize - base));
        // An unreadable chunk reads as zeros; the sweep goes on.
        ReadVolume(base, chunk.data(), length);
        for (std::size_t step = 0; step + 512 <= length;) {
            if (rules.stopBeforeSteps && !Continue()) return false;
            const ByteView head(chunk.data() + step, 512);
            const bool candidate = head.Matches(0, "FILE") &&
                                   (!rules.strictCandidate ||
                                    (head.Le16(4) < 512 && head.Le16(6) < 512 && head.Le16(0x14) < 512));
            if (!candidate) {
                step += 512;
                continue;
            }
            const std::int64_t offset = base + static_cast<std::int64_t>(step);
            // The record is read in full even where it crosses the chunk's end.
            if (step + kMftRecordSize <= length)
                std::memcpy(raw.data(), chunk.data() + step, kMftRecordSize);
            else
                ReadVolume(offset, raw.data(), kMftRecordSize);
            if (rules.found(offset, raw.data())) return true;
            step += kMftRecordSize;
        }
    }
    return false;
}

bool ntfs::MftSweep() {
    SetStatus(u"boot sector corrupt.Scanning for first mft entry...");
    m_bMftRunsReady = false;
    m_nMftOffset = 0;
    m_entries.Clear();
    m_recordMap.clear();
    m_bTableFromMft = false;
    m_bDeepLinking = true;
    SweepRules rules;
    rules.end = m_nVolumeSize;
    rules.found = [this](std::int64_t offset, const std::uint8_t* raw) {
        NtfsRecordView record;
        record.Decode(raw, offset);
        ParseRecordAt(offset, record);

        // Its first cluster times the cluster size must be the record's own offset, which
        // also gives the cluster size.
        const NtfsAttribute* data = record.UnnamedData();
        if (!IsMftRecord(record) || data == nullptr || !data->nonResident || data->runs.empty() || data->firstVcn != 0 ||
            data->runs.front().sparse)
            return false;
        const std::int64_t lcn = data->runs.front().startCluster;
        std::int64_t clusterSize = 0;
        for (std::int64_t cs = 512; cs <= kMaxClusterSize; cs *= 2)
            if (lcn > 0 && lcn <= INT64_MAX / cs && lcn * cs == offset) clusterSize = cs;
        if (clusterSize == 0) return false;
        SetStatus(u"found mft entry.getting its run ...");
        m_nClusterSize = clusterSize;
        std::vector<DataRun> runs;
        std::int64_t realSize = 0;
        const bool found = GetRuns(record, runs, realSize);
        SetStatus(u"got run ...");
        if (!found) return false;
        m_mftRuns = std::move(runs);
        m_nMftSize = realSize;
        m_nMftOffset = offset;
        m_bMftRunsReady = true;
        m_bRunsFromFirstRecord = false;
        m_bDeepLinking = false;
        m_entries.Clear();
        m_recordMap.clear();
        return true;
    };
    return SweepVolume(rules);
}

std::uint32_t ntfs::FindMftCopies(std::int32_t maximum) {
    const ByteView boot = m_pBootSector ? ByteView(m_pBootSector->data(), 512) : ByteView();
    m_nClusterSize = ClusterSizeOf(boot);
    if (m_nClusterSize == 0) m_nClusterSize = 4096;
    m_bMftRunsReady = false;
    m_bTableFromMft = false;
    m_bDeepLinking = false;
    // The volume's own size as the volume list found it decides, whatever the boot sector
    // says, within the disk.
    m_nVolumeSize = VolumeSize();
    const std::int64_t disk = DiskBytesAfterVolumeStart();
    if (disk >= 0 && m_nVolumeSize > disk) m_nVolumeSize = disk;
    if (m_nVolumeSize == 0) return static_cast<std::uint32_t>(m_mftCopies.size());
    std::u16string status;
    SweepRules rules;
    rules.end = m_nVolumeSize - static_cast<std::int64_t>(kMftRecordSize);
    rules.strictCandidate = true;
    rules.everyChunkProgress = true;
    rules.beforeChunk = [&] { return m_mftCopies.empty() || static_cast<std::int64_t>(m_mftCopies.size()) < maximum; };
    rules.found = [&](std::int64_t offset, const std::uint8_t* raw) {
        NtfsRecordView record;
        record.Decode(raw, offset);
        SetStatus(status);
        const std::int64_t index = ParseRecordAt(offset, record);
        if (index < 0 || !m_entries.NameView(index).starts_with(u"$Boot")) return false;
        // $Boot is record 7: its $MFT lies seven records before it. That record is tested by
        // its own number, so a $MFT whose name sits in an extension record still counts; the
        // mirror's copy of record 0 is no copy, being followed by record 1's copy, not $Boot.
        const std::int64_t mftOffset = offset - 7 * static_cast<std::int64_t>(kMftRecordSize);
        if (mftOffset < 0) return false;
        std::vector<std::uint8_t> bytes(kMftRecordSize);
        ReadVolume(mftOffset, bytes.data(), bytes.size());
        NtfsRecordView mft;
        if (!mft.Decode(bytes.data(), mftOffset)) return false;
        if (!IsMftRecord(mft)) return false;
        const auto names = mft.FileNames();
        const NtfsFileName* name = ChooseName(names);
        NtfsEntry copy;
        copy.recordOffset = mftOffset;
        std::memcpy(copy.signature, "FILE", 4);
        if (name != nullptr) {
            copy.name = name->name;
            copy.named = true;
        }
        m_mftCopies.push_back(std::move(copy));
        status = FormatText(u"MFT ENTRY %d Found.Parsing it ...", {static_cast<std::int64_t>(m_entries.Size())});
        return false;
    };
    SweepVolume(rules);
    // Stop ends the search with the copies found so far, ready for the next run.
    m_bCopySearchStopped = EndResult() == ScanResult::Stopped;
    if (m_bCopySearchStopped) m_bStop.Reset();
    ProgressPosition(rules.end > 0 ? rules.end / kChunkSize : 0);
    return static_cast<std::uint32_t>(m_mftCopies.size());
}

bool ntfs::SelectMftCopy(std::int64_t index) {
    m_bMftRunsReady = false;
    if (index < 0 || index >= static_cast<std::int64_t>(m_mftCopies.size())) return false;
    std::vector<std::uint8_t> raw(kMftRecordSize);
    const std::int64_t offset = m_mftCopies[static_cast<std::size_t>(index)].recordOffset;
    ReadVolume(offset, raw.data(), raw.size());
    NtfsRecordView record;
    record.Decode(raw.data(), offset);
    std::vector<DataRun> runs;
    std::int64_t realSize = 0;
    if (!GetRuns(record, runs, realSize)) return false;
    m_mftRuns = std::move(runs);
    m_nMftSize = realSize;
    m_nMftOffset = offset;
    m_bMftRunsReady = true;
    m_bRunsFromFirstRecord = false;
    return true;
}

bool ntfs::DeepScan() {
    const ByteView boot = m_pBootSector ? ByteView(m_pBootSector->data(), 512) : ByteView();
    m_nClusterSize = ClusterSizeOf(boot);
    if (m_nClusterSize == 0) m_nClusterSize = 4096;
    m_bMftRunsReady = false;
    m_bTableFromMft = false;
    m_nMftOffset = 0;
    m_recordMap.clear();
    SweepRules rules;
    rules.end = m_nVolumeSize;
    rules.strictCandidate = true;
    rules.stopBeforeSteps = true;
    rules.everyChunkProgress = true;
    rules.found = [&](std::int64_t offset, const std::uint8_t* raw) {
        NtfsRecordView record;
        record.Decode(raw, offset);
        NtfsEntry e = ParseRecord(offset, record);
        // A base record whose name sits in an extension record is named through its list later.
        if (e.named || (e.hasAttributeList && !e.extension)) {
            e.orphan = true;
            const std::int64_t index = EntryTable::Wide(Keep(e));
            if (e.named && index >= 0) SetStatus(FormatText(u"MFT ENTRY %d Found.Parsing it ..", {index + 1}));
        }
        return false;
    };
    SweepVolume(rules);
    ResolveThroughLists();
    m_entries.KeepOnly([this](std::int64_t key) { return Is(key, kNamed); });
    ProgressPosition(rules.end > 0 ? rules.end / kChunkSize : 0);
    return false;
}

}  // namespace vanterra
