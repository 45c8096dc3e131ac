#pragma once
// The HFS+ parser: reads the volume header, the extents-overflow and catalog B-trees through
// their forks' extents (Standard), or finds the catalog's leaf nodes by a sweep of the whole
// volume (Deep); turns every folder and file record into an HfsCatalogRecord keyed by its
// CNID, links them by their parent IDs, fills the top level of the result tree and writes a
// file's data fork. Once the scan has returned, the const members may be called from any
// thread.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/LocalTime.h"
#include "engine/base/OutputFolder.h"
#include "engine/fs/DataRun.h"
#include "engine/fs/ChunkedArray.h"
#include "engine/fs/NameArena.h"
#include "engine/fs/SortedKeys.h"
#include "engine/fs/VolumeParser.h"
#include "engine/fs/hfsplus/HfsCatalogRecord.h"
#include "engine/fs/hfsplus/HfsVolumeHeader.h"

namespace vanterra {

class HFSP final : public VolumeParser {
public:
    // The root folder's CNID and its parent's.
    static constexpr std::int64_t kRootCnid = 2;
    static constexpr std::int64_t kRootParentCnid = 1;
    // "ORPHAN_ENTRY"'s key: above every 32-bit CNID.
    static constexpr std::int64_t kOrphanCnid = std::int64_t{1} << 32;

    HFSP();
    ~HFSP() override;

    // Standard reads the catalog file; every other mode, and the rebuild, runs the deep scan.
    const ParserTraits& Traits() const override;
    ScanOutcome Scan(ScanMode mode, readWriteInterface* reader, std::u16string_view rootName) override;
    CandidateResult FindCandidates(readWriteInterface* reader, std::int32_t maximum) override;
    ScanOutcome Rebuild(const AdvancedChoice& choice, std::u16string_view rootName) override;

    // The steps, in the worker's order: CheckBootSector, then ReadExtentsOverflow and
    // ReadCatalogNodes (Standard) or DeepScan and ReadExtentsOverflow; then ScanTree,
    // LinkTree, FillTree. Each read step is false when the volume cannot be read so.
    bool CheckBootSector();
    bool ReadCatalogNodes();
    bool ReadExtentsOverflow();
    bool DeepScan();
    bool ScanTree();
    bool LinkTree();
    bool FillTree();

    EntryColumnTexts GetTimesText(std::int64_t key) const override;
    std::u16string GetSizeText(std::int64_t key) const override;
    // The data fork of file `cnid` as runs of allocation blocks, from its record and the
    // overflow records, within the volume.
    std::vector<DataRun> FileRuns(const HfsEntry& record, std::int64_t cnid) const;

    // EntriesView.
    std::vector<std::int64_t> TopLevelKeys() const override;
    bool IsRecord(std::int64_t key) const override;
    std::vector<std::int64_t> Children(std::int64_t key) const override;
    bool HasChildren(std::int64_t key) const override;
    std::u16string Name(std::int64_t key) const override;
    bool IsFolder(std::int64_t key) const override;
    bool IsDeleted(std::int64_t key) const override;
    std::int64_t Size(std::int64_t key) const override;
    // The data fork, within its blocks and the volume's; an empty fork gives an empty file.
    bool FileLayoutOf(std::int64_t key, FileLayout& layout) const override;
    void Rename(std::int64_t key, std::u16string name) override;
    bool IsFile(std::int64_t key) const override;
    // Folders and files are saved under their names trimmed at both ends.
    std::u16string SaveName(std::int64_t key) const override;

    // Local time for the row texts; the system's rules unless a test sets others.
    void SetLocalTime(std::unique_ptr<LocalTime> localTime) { m_localTime = std::move(localTime); }

    const HfsEntry* Find(std::int64_t cnid) const;
    // The parent's key: the key's parentID, or "ORPHAN_ENTRY"'s for a record a deep scan hung
    // there; 0 for no record.
    std::int64_t ParentOf(std::int64_t cnid) const;

    HfsVolumeHeader m_volumeHeader;
    std::uint64_t m_nBlockSize = 0;
    std::uint64_t m_nCatalogNodeSize = 0;
    std::uint64_t m_nExtentsNodeSize = 0;
    std::vector<HfsNodeEntry> m_catalogNodes;  // leaves only: live ones first
    std::vector<HfsNodeEntry> m_extentNodes;
    // All folder and file records by rising CNID, then "ORPHAN_ENTRY" where a deep scan made
    // it; m_cnids holds the CNIDs of the records before it, position for position.
    ChunkedArray<HfsEntry> m_entries;
    SortedKeys m_cnids;
    // Data-fork overflow records, keyed by startBlock x 2^32 + fileID.
    std::map<std::uint64_t, HfsOverflowEntry> m_overflowExtents;
    bool m_bDeepMode = false;

private:
    // A tree file (catalog or extents overflow) as runs of allocation blocks.
    struct TreeFile {
        std::vector<DataRun> runs;
        std::uint64_t bytes = 0;  // what the runs hold, at most the fork's logical size
    };
    TreeFile MapFork(const HfsForkData& fork, std::uint32_t fileId) const;
    // The volume byte of tree-file byte `pos`; -1 when no run maps it.
    std::int64_t TreeByteOnVolume(const TreeFile& file, std::int64_t pos) const;
    bool ReadTreeBytes(const TreeFile& file, std::uint64_t offset, std::uint8_t* buffer, std::size_t count) const;
    // Reads a tree's header and keeps its leaves: those of the leaf chain (live) first, then
    // every other leaf. False when the header fails its checks.
    bool ReadTreeLeaves(const TreeFile& file, std::uint64_t& nodeSize, std::vector<HfsNodeEntry>& leaves);
    // `count` catalog nodes that lie one after another from `first`.
    bool ReadNodes(const HfsNodeEntry& first, std::size_t count, std::vector<std::uint8_t>& nodes) const;
    // The data-fork extents from the overflow records, from file block `blocks` on, up to
    // `total` blocks.
    bool FindOverflowExtents(std::uint64_t blocks, std::uint32_t cnid, std::uint64_t total,
                             std::vector<DataRun>& runs) const;
    void AddExtent(const HfsExtent& extent, std::uint64_t& blocks, std::vector<DataRun>& runs) const;
    bool HeaderFromAlternate();
    // Takes a header that passed its checks: the block size and the blocks the volume has.
    void UseHeader(const HfsVolumeHeader& header);
    // The volume bytes the deep scan sweeps.
    std::int64_t SweepEnd() const;
    // The table position of `key`; SortedKeys::kAbsent when no record has it.
    std::size_t Slot(std::int64_t key) const;
    std::int64_t KeyAt(std::size_t slot) const;
    // Keeps the first record collected of each CNID and puts the records in CNID order.
    void SortByCnid();
    // The position of the folder the record at `slot` links under; kNoHfsSlot when it has
    // none to link under.
    std::uint32_t LinkParent(std::size_t slot) const;
    // `parents`: each folder's LinkParent (kNoHfsSlot for the others).
    void CutParentLoops(std::vector<std::uint32_t>& parents) const;

    bool m_bHeaderValid = false;
    TreeFile m_catalogFile;
    NameArena m_names;
    // The data forks' extents, each file's a stretch of it.
    std::vector<HfsExtent> m_extents;
    std::uint64_t m_nTotalBlocks = 0;  // the volume's, as the header or the sweep found it
    std::unique_ptr<LocalTime> m_localTime;
};

}  // namespace vanterra
