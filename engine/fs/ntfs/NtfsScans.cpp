// The NTFS parser as a VolumeParser: the orders in which each mode drives it, how each ends,
// and what the walks and pages ask of it.

#include "engine/fs/ntfs/ntfs.h"

#include <cstdint>

#include "engine/fs/ntfs/NtfsTraitRows.h"

namespace vanterra {
namespace {

constexpr char16_t kCompleted[] = u"Scanning process completed...";

}  // namespace

const ParserTraits& ntfs::Traits() const { return kNtfsTraits; }

ScanOutcome ntfs::Scan(ScanMode mode, readWriteInterface* reader, std::u16string_view rootName) {
    Init(reader, rootName);
    CheckBootSector();
    m_nScanMode = static_cast<std::int32_t>(mode);
    if (mode == ScanMode::Deep) {
        SetStatus(u" scanning for mft entries in deep mode ....");
        DeepScan();
    } else {
        SetStatus(u" ParsingBasedOnMFT is going on....");
        LocateMft();
    }
    ReadMftRecords();
    ParseAllEntries();
    return ScanOutcome::CommonEnd(EndResult(), kNtfsTraits.recycle->runs, BoxStyle::Titled, kCompleted);
}

CandidateResult ntfs::FindCandidates(readWriteInterface* reader, std::int32_t maximum) {
    Init(reader, u"");
    CheckBootSector();
    CandidateResult result;
    FindMftCopies(maximum < 1 ? 3 : maximum);
    CandidateList copies;
    copies.label = u"MFT copies";
    for (const NtfsEntry& copy : m_mftCopies) copies.offsets.push_back(copy.recordOffset);
    result.lists.push_back(std::move(copies));
    result.boot.valid = m_bBootValid;
    result.boot.sectorsPerCluster = m_nClusterSize / 512;
    result.stopped = m_bCopySearchStopped;
    return result;
}

ScanOutcome ntfs::Rebuild(const AdvancedChoice& choice, std::u16string_view rootName) {
    ResetTree(rootName);
    m_entries.Clear();
    SelectMftCopy(choice.candidate);
    const std::int64_t sectors = choice.sectorsPerCluster.value_or(0);
    if (sectors > 0 && sectors <= INT64_MAX / 512) m_nClusterSize = sectors * 512;
    ReadMftRecords();
    ParseAllEntries();
    // After the rebuild the progress bar stays: it shows how far the copy was read.
    return ScanOutcome::CommonEnd(EndResult(), kNtfsTraits.recycle->runs, BoxStyle::Titled, kCompleted, false);
}

bool ntfs::SkipOnSave(std::int64_t key) const {
    if (!ValidIndex(key)) return false;
    return m_entries.NameView(key) == (m_entries.IsFolder(key) ? u"." : u"$BadClus");
}

bool ntfs::IsSaveableFolder(std::int64_t key) const { return key != 0 && IsRecord(key) && IsFolder(key); }

}  // namespace vanterra
