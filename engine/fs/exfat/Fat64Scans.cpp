// The exFAT parser as a VolumeParser: the orders in which each mode drives it and how each
// ends.
#include "engine/fs/exfat/Fat64Class.h"

#include <algorithm>

#include "engine/fs/exfat/ExFatTraitRows.h"

namespace vanterra {
namespace {

constexpr char16_t kNotExFat[] = u"Selected Drive is not in exFat Format";
constexpr char16_t kCompleted[] = u"Scanning process completed...";
constexpr char16_t kBadShift[] = u"Cluster size not supported";

// The end of a scan that read the volume: its box, then the steps every scan ends with.
ScanOutcome ReadEnd(ScanResult result, std::u16string box) {
    ScanOutcome outcome;
    outcome.result = result;
    outcome.Then(EndStep::Kind::Box, std::move(box))
        .Then(EndStep::Kind::EnableBack)
        .Then(EndStep::Kind::Placeholders)
        .Then(EndStep::Kind::RecycleNames)
        .Then(EndStep::Kind::Status, u"Processing done...")
        .Then(EndStep::Kind::HideProgress);
    return outcome;
}

std::int64_t Entry(const std::vector<std::int64_t>& list, std::int64_t position) {
    return position >= 0 && position < static_cast<std::int64_t>(list.size()) ? list[static_cast<std::size_t>(position)] : 0;
}

}  // namespace

const ParserTraits& Fat64Class::Traits() const { return kExFatTraits; }

ScanOutcome Fat64Class::Scan(ScanMode, readWriteInterface* reader, std::u16string_view rootName) {
    Init(reader, rootName);
    m_nVolumeSize = VolumeSize();
    ScanOutcome outcome;
    switch (CheckBootSector()) {
    case BootCheck::Unreadable:
        outcome.Then(EndStep::Kind::Box, u"cant read file", BoxStyle::Plain);
        [[fallthrough]];
    case BootCheck::NotExFat:
        outcome.result = ScanResult::NotThisFileSystem;
        outcome.Then(EndStep::Kind::Box, kNotExFat).Then(EndStep::Kind::EnableBack);
        // The bar and the job's buttons stay as the scan left them.
        outcome.jobControlsStay = true;
        return outcome;
    case BootCheck::Passed: break;
    }
    if (!ReadRootDir()) {
        ScanOutcome failed = ReadEnd(ScanResult::Failed, u"error...");
        failed.reason = u"error...";
        return failed;
    }
    SetStatus(u"processing file and directory entries...");
    SetStatus(u"Finding Fat64 File And Directory entries recursively....");
    ScanTree();
    LinkTree();
    SetStatus(u"creating tree Structure...");
    FillTree();
    return ReadEnd(EndResult(), u"done...");
}

CandidateResult Fat64Class::FindCandidates(readWriteInterface* reader, std::int32_t maximum) {
    Init(reader, u"");
    m_nVolumeSize = VolumeSize();
    CandidateResult result;
    CheckBootSector();
    SetStatus(u"Finding Fat64 entries....");
    const std::int64_t maxCount = maximum < 1 ? 3 : maximum;
    FindFatTables(maxCount);
    FindHeapOffsets(maxCount);
    // The list the page offers is the one the rebuild takes its heap from. The boot sector's
    // heap is the surest: it takes the first place, or stands alone when the search found none.
    if (m_bBootValid && m_nHeapOffset > 0) {
        if (m_heapCandidates.empty())
            m_heapCandidates.push_back(m_nHeapOffset);
        else
            m_heapCandidates[0] = m_nHeapOffset;
    }
    // The heap's own first sector seldom looks like a candidate; the backup boot sector knows it.
    if (m_bBackupBootValid) {
        const std::int64_t backupHeap = m_backupBootSector.HeapBytes();
        if (std::find(m_heapCandidates.begin(), m_heapCandidates.end(), backupHeap) == m_heapCandidates.end())
            m_heapCandidates.push_back(backupHeap);
    }
    result.lists.push_back({u"FAT64_ENTRY", m_fatCandidates});
    result.lists.push_back({u"HEAP_OFFSET_ENTRY", m_heapCandidates});
    result.boot.valid = m_bBootValid;
    if (m_bBootValid) {
        result.boot.sectorsPerCluster = m_bootSector.sectorsPerClusterShift;
    }
    result.backupBoot.valid = m_bBackupBootValid;
    if (m_bBackupBootValid) {
        result.backupBoot.sectorsPerCluster = m_backupBootSector.sectorsPerClusterShift;
    }
    result.stopped = m_bSearchStopped;
    return result;
}

ScanOutcome Fat64Class::Rebuild(const AdvancedChoice& choice, std::u16string_view rootName) {
    ResetTree(rootName);
    m_entries.Clear();
    PlaceVolume(m_pReader);
    // No shift chosen: the volume's own, the boot sector's, else its backup's.
    std::int64_t shift = -1;
    if (choice.sectorsPerCluster)
        shift = *choice.sectorsPerCluster;
    else if (m_bBootValid)
        shift = m_bootSector.sectorsPerClusterShift;
    else if (m_bBackupBootValid)
        shift = m_backupBootSector.sectorsPerClusterShift;
    // The tree keeps its root alone.
    if (!SetClusterShift(shift)) return ScanOutcome::NothingRebuilt(kBadShift);
    ScanDirEntries();
    const std::int64_t fat = Entry(m_fatCandidates, choice.candidate);
    const std::int64_t heap = Entry(m_heapCandidates, choice.heap);
    // Without a FAT the entry sets in the heap are read all the same, as a formatted volume's.
    m_bDriveFormatted = choice.driveFormatted || fat <= 0;
    SetStatus(u"Maintaining TreeStructure for Tree Control");
    // The heap places every cluster: without it nothing found could be read.
    if (heap > 0 && Continue()) {
        BuildFromScan(heap, fat);
        LinkTree();
        FillTree();
    }
    const ScanResult result = EndResult();
    bool anySet = false;
    for (std::size_t i = 0; i < m_entries.Size() && !anySet; ++i) anySet = !Pseudo(static_cast<std::int64_t>(i));
    if (result == ScanResult::Done && !anySet) return ScanOutcome::NothingRebuilt();
    return ScanOutcome::CommonEnd(result, Traits().recycle->runs, BoxStyle::Titled, kCompleted);
}

}  // namespace vanterra
