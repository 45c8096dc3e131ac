#pragma once
// The HFS+ parser's records: the B-tree nodes it keeps, one record per catalog folder or
// file, and the extents-overflow records of the data forks.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/FileTime.h"
#include "engine/fs/NameArena.h"

namespace vanterra {

// One extent of a fork: blockCount allocation blocks from startBlock.
struct HfsExtent {
    std::uint32_t startBlock = 0;
    std::uint32_t blockCount = 0;
};

// A B-tree node kept by a read of a tree file or by the deep scan.
struct HfsNodeEntry {
    std::int64_t number = 0;      // node number in its tree; the deep scan: the block it was found at
    std::int64_t offset = 0;      // volume byte of the node's start
    std::int8_t kind = 0;         // -1 leaf, 0 index, 1 header, 2 map
    std::uint8_t height = 0;
    std::uint16_t numRecords = 0;
    std::uint32_t fLink = 0;      // the next node of its level
    std::vector<std::uint16_t> recordOffsets;  // record 0 first, checked against the node
    bool live = false;            // a leaf of the catalog's own chain (or inside its extents)
};

// A folder or file record of a catalog leaf, as decoded.
struct HfsCatalogRecord {
    std::int16_t type = 0;        // 1 folder, 2 file
    std::uint32_t parent = 0;     // parentID of the key
    std::uint32_t cnid = 0;       // folderID or fileID
    std::uint32_t totalBlocks = 0;  // data fork totalBlocks (files)
    std::u16string name;
    std::uint64_t logicalSize = 0;  // data fork logicalSize (files)
    std::vector<HfsExtent> extents;  // the data fork's extents, up to the first empty one (files)
    // Seconds since 1904 (HfsSecondsToFileTime).
    std::uint32_t createDate = 0;
    std::uint32_t contentModDate = 0;
    std::uint32_t accessDate = 0;
    std::uint16_t fileMode = 0;
};

// "No record" for the links of the parser's table, which are table positions.
constexpr std::uint32_t kNoHfsSlot = UINT32_MAX;

// A record as the parser keeps it, in a table sorted by CNID: what the tree, the row texts and
// the save need, kept from the scan so that none of them reads the catalog again. Links are
// table positions, the name a reference into the parser's name arena and the extents a stretch
// of its extent list, so a record is a few words.
struct HfsEntry {
    std::uint32_t parent = 0;     // parentID of the key
    std::uint32_t firstChild = kNoHfsSlot;
    std::uint32_t nextSibling = kNoHfsSlot;
    std::uint32_t totalBlocks = 0;
    std::uint32_t firstExtent = 0;  // in the parser's extent list
    NameArena::Ref name;
    std::uint16_t fileMode = 0;
    std::uint64_t logicalSize = 0;
    std::uint32_t createDate = 0;
    std::uint32_t contentModDate = 0;
    std::uint32_t accessDate = 0;
    std::int8_t type = 0;           // 1 folder, 2 file
    std::uint8_t extentCount = 0;
    // A deep scan hangs the record under "ORPHAN_ENTRY", as the folder that would hold it was
    // not found: its parent is then that folder's.
    bool orphaned = false;

    bool IsFolder() const { return type == 1; }
    bool IsFile() const { return type == 2; }
};
// A catalog of millions of records pays this for each: it must not grow.
static_assert(sizeof(HfsEntry) <= 56);

// Where an extents-overflow record was found, with its extents.
struct HfsOverflowEntry {
    std::uint16_t keyLength = 0;
    std::uint8_t forkType = 0;
    std::uint8_t pad = 0;
    std::uint32_t startBlock = 0;  // the fork's logical block the record's first extent holds
    std::uint32_t recordOffset = 0;
    std::int64_t nodeBlock = 0;
    std::vector<HfsExtent> extents;
};

}  // namespace vanterra
