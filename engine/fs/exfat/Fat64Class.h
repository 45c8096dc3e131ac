#pragma once
// The exFAT parser. Standard mode trusts the boot sector: it follows the root folder's chain,
// reads every folder as one stream of entries, keeps one record per entry set (deleted sets
// included), links them and fills the top level. Advanced mode trusts nothing: one pass over
// the volume finds candidate FATs and cluster heaps, a sweep finds every plausible entry set,
// and the rebuild places each set once, inside the folder whose clusters hold it, at the root,
// or under "ORPHAN ENTRY". Files are written through the one run writer.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/LocalTime.h"
#include "engine/disk/ExFatBootSector.h"
#include "engine/fs/DataRun.h"
#include "engine/fs/RunWriter.h"
#include "engine/fs/VolumeSweep.h"
#include "engine/fs/fat/FatChain.h"
#include "engine/fs/TableKeptParser.h"
#include "engine/fs/exfat/ExFatEntry.h"

namespace vanterra {

class Fat64Class final : public TableKeptParser {
public:
    Fat64Class();
    ~Fat64Class() override;

    const ParserTraits& Traits() const override;
    ScanOutcome Scan(ScanMode mode, readWriteInterface* reader, std::u16string_view rootName) override;
    // Two labelled lists: the FAT copies ("FAT64_ENTRY") and the heap candidates
    // ("HEAP_OFFSET_ENTRY"); the boot values and the backup boot sector's.
    CandidateResult FindCandidates(readWriteInterface* reader, std::int32_t maximum) override;
    // The choice's sectors-per-cluster entry carries the cluster shift.
    ScanOutcome Rebuild(const AdvancedChoice& choice, std::u16string_view rootName) override;

    // Standard mode, in this order.
    enum class BootCheck { Passed, NotExFat, Unreadable };
    BootCheck CheckBootSector();
    bool ReadRootDir();
    void ScanTree();
    void LinkTree();
    void FillTree();

    // Advanced mode. The FAT and heap searches share one pass over the volume, which
    // FindFatTables makes; FindHeapOffsets returns what it collected.
    std::vector<std::int64_t> FindFatTables(std::int64_t maxCount);
    std::vector<std::int64_t> FindHeapOffsets(std::int64_t maxCount);
    // False when the shift gives no cluster size exFAT has (0..16 with 512-byte sectors).
    bool SetClusterShift(std::int64_t shift);
    void ScanDirEntries();
    void BuildFromScan(std::int64_t heapOffset, std::int64_t fatOffset);

    EntryColumnTexts GetTimesText(std::int64_t key) const override;
    std::u16string GetSizeText(std::int64_t key) const override;
    FileTimes GetFileTimes(std::int64_t key) const;
    // The runs of a file's data, clusters numbered from 2 at the heap. `overwritten` is set for
    // a deleted file whose first cluster the allocation bitmap gives to another: it gets none.
    std::vector<DataRun> FileRuns(std::int64_t key, bool& overwritten) const;

    // EntriesView; names, links and deletion (its own mark, or one of the folder that holds
    // it) come from the table, whose key 0 is no record.
    std::int64_t Size(std::int64_t key) const override;
    bool FileLayoutOf(std::int64_t key, FileLayout& layout) const override;
    // Files and folders alike are saved under their names trimmed.
    std::u16string SaveName(std::int64_t key) const override;
    // A folder is saved only when it holds something.
    bool IsSaveableFolder(std::int64_t key) const override;

    // Local time for the times of sets that name no UTC offset; the system's unless a test
    // sets others.
    void SetLocalTime(std::unique_ptr<LocalTime> localTime) { m_localTime = std::move(localTime); }

    EntryTableOf<ExFatFields> m_entries{DeletedInheritance::Entries};
    ExFatBootSector m_bootSector;
    ExFatBootSector m_backupBootSector;
    bool m_bBootValid = false;
    bool m_bBackupBootValid = false;
    std::uint8_t m_nSectorsPerClusterShift = 0;
    std::int64_t m_nClusterSize = 0;
    std::int64_t m_nClusterCount = 0;
    std::int64_t m_nFatOffset = 0;
    std::int64_t m_nHeapOffset = 0;
    std::int64_t m_nAdvHeapOffset = 0;
    std::int32_t m_nAdvancedHeap = 0;
    // No FAT to follow (the volume lost it to a format, or the rebuild has none): chains are not
    // followed, files read contiguously.
    bool m_bDriveFormatted = false;

    std::vector<std::int64_t> m_fatCandidates;
    std::vector<std::int64_t> m_heapCandidates;
    bool m_bSearchStopped = false;
    // The sweep's sets: their positions in disk order, read again when the rebuild takes them.
    std::vector<std::int64_t> m_foundSets;
    std::int64_t m_nVolumeLabelPos = 0;

private:
    struct AllocationBitmap {
        std::vector<std::uint8_t> bits;
        bool InUse(std::int64_t cluster) const;
        bool Known() const { return !bits.empty(); }
    };

    const ExFatFields& At(std::int64_t key) const { return m_entries.Fields(key); }
    bool Pseudo(std::int64_t key) const { return m_entries.Has(key, EntryTable::kPseudo); }
    // Appends a decoded set (or a pseudo folder) to the table; its key, kNoKey when full.
    std::uint32_t Keep(const ExFatEntry& entry);

    // Bytes the whole-volume passes cover: the volume's size, within the disk.
    std::int64_t VolumeEnd() const;
    // Clusters of the current size from `heap` to the end of a volume of `volumeBytes`, and
    // of the disk, whichever is less.
    std::int64_t ClustersFrom(std::int64_t heap, std::int64_t volumeBytes) const;
    // Where cluster 2 lies in the heap the current mode reads from.
    std::int64_t Heap() const { return m_nAdvancedHeap != 0 ? m_nAdvHeapOffset : m_nHeapOffset; }
    bool ClusterInHeap(std::int64_t cluster) const { return cluster >= 2 && cluster < m_nClusterCount + 2; }
    // The table at m_nFatOffset for the current geometry.
    void MakeFatChain();
    // `count` clusters from `first`: along the chain, or contiguous for NoFatChain and a
    // formatted drive; a deleted set's chain is gone, so the clusters the allocation bitmap
    // marks in use are passed over.
    std::vector<DataRun> SetRuns(const ExFatFields& entry, std::uint64_t count) const;
    // A folder's clusters, at most what an exFAT folder can hold.
    std::vector<std::uint32_t> FolderClusters(const ExFatFields& folder) const;
    std::vector<std::uint8_t> ReadClusters(const std::vector<std::uint32_t>& clusters) const;
    void LoadBitmap(std::uint32_t firstCluster, std::uint64_t length);
    // One pass over the volume in 10 MiB chunks, with progress and the job's check between
    // chunks; false when the job was stopped.
    bool Sweep(std::int64_t step, std::int64_t reach, const SweepVisitor& visit);
    ExFatEntry PseudoEntry(const char16_t* name, std::uint32_t index) const;
    // The sets at the found positions, read from the volume as the sweep saw them, into the
    // table behind its two pseudo folders.
    void ReadFoundSets();
    // Sets the sweep could not see whole, split between clusters of a folder that are not
    // neighbours on the disk: read along each live folder's chain and the root's, and placed
    // among the found ones in disk order.
    void AddSplitSets(std::int64_t rootStart);
    bool CutsParentCycle(std::size_t child, std::size_t parent, const std::vector<std::int64_t>& parents) const;

    // What one sweep found: where the sets lie, in disk order, and the first Volume Label entry.
    struct SweepFinds {
        std::vector<std::int64_t> positions;
        std::int64_t label = 0;
        bool labelSeen = false;
        std::int64_t next = 0;  // the sweep's next position after a set
    };
    // The sweep's test at one position; true when a set was taken.
    bool SweepAt(std::int64_t position, ByteView bytes, SweepFinds& finds) const;
    // SweepAt at each entry slot of the 512 bytes at `position`; true when a set was taken.
    bool SweepSector(std::int64_t position, ByteView bytes, SweepFinds& finds) const;

    // The sets the candidate pass found, when it read the whole volume.
    SweepFinds m_passFinds;
    bool m_bPassComplete = false;
    std::unique_ptr<FatChain> m_fat;
    std::vector<std::uint32_t> m_rootClusters;
    AllocationBitmap m_bitmap;
    bool m_bCandidatesSearched = false;
    std::unique_ptr<LocalTime> m_localTime;
};

}  // namespace vanterra
