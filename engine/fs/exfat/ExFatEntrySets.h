#pragma once
// Entry sets read out of a folder's bytes. A folder is handed over as one stream of 32-byte
// entries (its clusters in chain order), so a set that straddles a cluster end is read whole.
// Two readers: the folder decoder of the standard scan, which trusts the File entry's
// SecondaryCount and takes exactly that many entries, and the test of the rebuild's sweep,
// which has no folder to go by and asks the reserved fields instead.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/ByteView.h"
#include "engine/fs/exfat/ExFatEntry.h"

namespace vanterra {

constexpr std::size_t kExFatEntrySize = 32;
// A File entry, a Stream Extension and at most 17 File Name entries (255 characters).
constexpr std::size_t kExFatLongestSet = 19;

struct ExFatSetRead {
    bool record = false;     // a stream and at least one name were found: `entry` is a record
    std::size_t entries = 1; // entries the set covers, where the walk goes on
};

// Decodes the set whose File entry (0x85 or 0x05) is at byte `offset` of `stream`. The record
// starts empty, takes at most SecondaryCount entries (fewer when the stream ends first or a
// primary entry comes), and its name is cut at NameLength.
ExFatSetRead DecodeEntrySet(ByteView stream, std::size_t offset, ExFatEntry& entry);

// The allocation bitmap a folder names (the root's 0x81 entry).
struct ExFatBitmapEntry {
    bool found = false;
    std::uint32_t firstCluster = 0;
    std::uint64_t length = 0;
};

struct ExFatDecodedSet {
    std::size_t offset = 0;  // of the File entry within the stream
    ExFatEntry entry;
};

struct ExFatFolderSets {
    std::vector<ExFatDecodedSet> sets;
    ExFatBitmapEntry bitmap;  // the first one the folder holds
};

// Every set of a folder's stream, in order; other entries are passed over.
ExFatFolderSets DecodeFolder(ByteView stream);

// The sweep's test of the entries at `offset`: a File entry whose reserved bits and fields are
// clear, a Stream Extension with sound flags and clear reserved fields, and as many File Name
// entries as NameLength needs. Returns the set's length in entries, 0 when it is none.
std::size_t SweepSetEntries(ByteView stream, std::size_t offset);

}  // namespace vanterra
