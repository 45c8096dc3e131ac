#pragma once
// The HFS+ parser's records: the B-tree nodes it keeps, one record per catalog folder or
// file, and the extents-overflow records of the data forks.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/FileTime.h"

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

// "No link" for firstChild and nextSibling.
constexpr std::int64_t kNoCnid = -1;

struct HfsCatalogRecord {
    std::int16_t type = 0;        // 1 folder, 2 file
    // parentID of the key; a deep scan sets it to the pseudo folder's key for a record it
    // hangs there, as the folder that would hold it was not found.
    std::int64_t parent = 0;
    std::int64_t cnid = 0;        // folderID or fileID; the pseudo folders' keys lie above 2^32
    std::int64_t firstChild = kNoCnid;
    std::int64_t nextSibling = kNoCnid;
    std::uint32_t totalBlocks = 0;  // data fork totalBlocks (0 for folders)
    std::u16string name;
    std::int64_t nodeBlock = 0;   // allocation block at which the node holding the record starts
    std::uint32_t recordOffset = 0;
    std::uint64_t logicalSize = 0;
    std::vector<HfsExtent> extents;  // the data fork's extents, up to the first empty one

    // Kept from the scan, so row texts and saves need no second read.
    FileTime creation = 0;
    FileTime modification = 0;    // contentModDate
    FileTime access = 0;
    std::uint16_t fileMode = 0;

    bool IsFolder() const { return type == 1; }
    bool IsFile() const { return type == 2; }
};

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
