#pragma once
// What the FAT16 and FAT32 parsers share: the boot check, the walk of the directory tree into
// one table of FatEntry records, the links, the top level of the tree, the row texts and the
// extraction, and the Advanced rebuild from a copy of the FAT found on the volume. Fat32Class
// and Fat16Class give what differs (FatFlavour) and their traits.
//
// Once a scan or rebuild has returned, the const members may be called from any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/LocalTime.h"
#include "engine/base/OemCodePage.h"
#include "engine/disk/FatBootSector.h"
#include "engine/fs/RunWriter.h"
#include "engine/fs/TableKeptParser.h"
#include "engine/fs/fat/FatChain.h"
#include "engine/fs/fat/FatEntry.h"

namespace vanterra {

struct FatFlavour {
    bool fat32 = true;
    std::u16string_view notThisFormat;      // the refusal's box text
    BoxStyle notThisFormatStyle = BoxStyle::Titled;
    std::u16string_view findingStatus;      // the Standard walk's status
    std::u16string_view rebuildTreeStatus;  // the rebuild's status before linking
    std::u16string_view candidateLabel;
    std::u16string_view searchStatus;       // shown as the search for copies of the FAT starts ("" for none)
    // A 0x00 first byte ends a sub-directory (the roots are read to their end on both).
    bool endMarkEndsSubdirectory = false;
    // FAT16 shows its linking on the bar, and a full bar when the walk is done.
    bool showsProgress = false;
    // The rebuild follows a top-level folder and a deeper one for at most this many clusters.
    std::uint32_t topFolderClusters = 0;
    std::uint32_t subFolderClusters = 0;
};

class FatVolumeParser : public TableKeptParser {
public:
    explicit FatVolumeParser(const FatFlavour& flavour);
    ~FatVolumeParser() override;

    // Both kinds alike: no status when chosen, the list emptied on expanding a folder with
    // children, children inserted unchecked; Standard and Advanced, no Deep mode.
    const ParserTraits& Traits() const override;
    ScanOutcome Scan(ScanMode mode, readWriteInterface* reader, std::u16string_view rootName) override;
    CandidateResult FindCandidates(readWriteInterface* reader, std::int32_t maximum) override;
    ScanOutcome Rebuild(const AdvancedChoice& choice, std::u16string_view rootName) override;

    // Standard mode, in this order.
    bool CheckBootSector();
    void ScanTree();
    void LinkTree();
    void FillTree();

    // Advanced mode: the copies of the FAT on the volume, at most `maximum`.
    std::vector<std::int64_t> FindFatTables(std::int32_t maximum);

    // EntriesView; names, links and deletion (its own mark, or a file in a deleted folder) come
    // from the table.
    EntryColumnTexts GetTimesText(std::int64_t key) const override;
    std::int64_t Size(std::int64_t key) const override;
    std::u16string GetSizeText(std::int64_t key) const override;
    // The file's chain, or the deleted-file rule's clusters, or contiguous clusters when
    // formatted; its stored clock as times.
    bool FileLayoutOf(std::int64_t key, FileLayout& layout) const override;
    // A file is saved under its name trimmed.
    std::u16string SaveName(std::int64_t key) const override;

    // The times a written file gets: the stored local clock read in the system's zone.
    FileTimes GetFileTimes(std::int64_t key) const;

    // Test seams: the system's rules and OEM code page unless set.
    void SetLocalTime(std::unique_ptr<LocalTime> localTime) { m_localTime = std::move(localTime); }
    void SetOemTable(const OemTable& table) { m_oem = &table; }

    EntryTableOf<FatFields> m_entries{DeletedInheritance::Files};
    FatBootSector m_bpb;
    std::uint8_t m_nSectorsPerCluster = 0;
    bool m_bBootValid = false;
    // Files are read as contiguous clusters, the FAT being gone (the Advanced choice).
    bool m_bDriveFormatted = false;
    std::vector<std::int64_t> m_fatCandidates;
    // Volume offsets of the slots the rebuild's sweep found, in volume order.
    std::vector<std::int64_t> m_foundSlots;

    // Where the run's clusters lie, from the boot sector or the rebuild's choice.
    std::int64_t m_nClusterBytes = 0;
    std::int64_t m_nDataOffset = 0;
    std::int64_t m_nRootDirOffset = 0;  // FAT16
    std::int64_t m_nRootDirBytes = 0;   // FAT16
    std::uint32_t m_nClusterCount = 0;

protected:
    const FatFlavour& Flavour() const { return m_flavour; }

private:
    // One directory to read: its clusters (or FAT16's fixed root, one piece), its record.
    struct DirectoryPieces {
        std::vector<std::int64_t> offsets;
        std::int64_t pieceBytes = 0;
    };
    // What a directory's first slots must be for it to be read as one.
    struct DirectoryCheck {
        bool root = false;
        bool checkDotDot = false;
        std::uint32_t parentCluster = 0;
    };

    std::int64_t VolumeBytes() const;
    std::int64_t ClusterOffset(std::uint64_t cluster) const;
    bool IsDataCluster(std::uint64_t cluster) const { return cluster >= 2 && cluster - 2 < m_nClusterCount; }
    // The clusters of a directory from `first` along its chain, at most `limit`, stopping at a
    // cluster another directory claimed; claims those it returns.
    std::vector<std::uint32_t> DirectoryClusters(std::uint32_t first, std::uint32_t limit);
    DirectoryPieces PiecesOf(const std::vector<std::uint32_t>& clusters) const;
    // Appends a record for every entry of the directory; folders found go to `folders`. False
    // when the directory's first slots show it is none.
    bool ParseDirectory(std::uint32_t folder, const DirectoryPieces& pieces, const DirectoryCheck& check,
                        std::vector<std::uint32_t>& folders);
    // Appends m_current under `parent`; false when the table is full.
    bool AppendRecord(std::uint32_t parent, std::int64_t slotOffset);
    std::uint32_t Keep(const FatEntry& entry);
    // Reads the folders queued, live ones first, and every folder found under them.
    void WalkFolders(std::vector<std::uint32_t> folders, std::uint32_t limitTop, std::uint32_t limitSub);
    std::uint32_t ClusterLimit(std::uint32_t limit) const;
    void StartTable(ByteView firstSlot, bool pseudoFields);
    // `overwritten` is set for a deleted file whose first cluster is in use again: it gets no runs.
    std::vector<DataRun> FileRuns(std::int64_t key, bool& overwritten) const;
    ScanOutcome Refusal() const;
    void ResetRun();

    // What the sweep's test of a slot leaves to the cluster count, which the rebuild's choice
    // of sectors per cluster sets.
    enum class ClusterTest : std::uint8_t {
        None,      // any cluster
        InVolume,  // a cluster, below the count
        Below,     // below the count, or none
    };
    struct SweptSlot {
        std::int64_t offset = 0;
        std::uint32_t cluster = 0;
        ClusterTest test = ClusterTest::None;
    };
    // What one sweep of the volume found, in volume order; none of it depends on the geometry.
    struct SweepFinds {
        std::vector<SweptSlot> slots;
        std::vector<std::pair<std::int64_t, std::uint32_t>> dotSlots;
        std::int64_t labelSlot = -1;
    };

    // The rebuild's steps.
    bool SetRebuildGeometry(const AdvancedChoice& choice);
    void LoadFatAt(std::int64_t offset);
    void ScanDirEntries();
    void PlaceDataArea();
    void BuildFromScan();
    // The 16 slots of the sector at `position` into `finds`.
    void SweepSector(std::int64_t position, ByteView sector, SweepFinds& finds) const;
    // The slots of `finds` from `from` that lie below `end` and pass with `maxCluster` clusters
    // (the volume's count) go to the found slots.
    void KeepSlots(const SweepFinds& finds, std::size_t& from, std::int64_t end, std::uint64_t maxCluster);
    void ReportSweep(std::int64_t done, std::int64_t total);
    // A slot the sweep may keep, and the test its cluster must then pass.
    std::optional<ClusterTest> SweepTest(ByteView slot) const;

    const FatFlavour& m_flavour;
    std::unique_ptr<FatChain> m_chain;
    std::unique_ptr<LocalTime> m_localTime;
    const OemTable* m_oem;
    FatEntry m_current;
    // Directory clusters read in this run: a cluster two folders name is read for the first.
    std::vector<bool> m_claimedClusters;
    // Slots turned into records in this rebuild (one bit per 32 bytes of the volume).
    std::vector<bool> m_consumedSlots;
    bool m_bRebuilding = false;
    bool m_bCandidateSearchStopped = false;
    // The search for copies of the FAT swept the slots too, when it read the whole volume: the
    // rebuild on this object takes them instead of reading the volume again.
    SweepFinds m_passFinds;
    bool m_bPassComplete = false;
    // "." slots of the sweep: volume offset and the cluster they name, for the data area.
    std::vector<std::pair<std::int64_t, std::uint32_t>> m_dotSlots;
    // The first label or recycle-bin slot of the sweep (-1: none), near the FAT32 root's start.
    std::int64_t m_labelSlot = -1;
};

}  // namespace vanterra
