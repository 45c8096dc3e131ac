// The ext decoders on crafted bytes: superblock checks and geometry, descriptors, inode times
// and inline data, directory entries, extent trees and block maps, hostile shapes included.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/fs/ext/ExtBlockMap.h"
#include "engine/fs/ext/ExtDirectoryBlock.h"
#include "engine/fs/ext/ExtExtentTree.h"
#include "engine/fs/ext/ExtGroupDescriptor.h"
#include "engine/fs/ext/ExtInodeView.h"
#include "engine/fs/ext/ExtSuperblock.h"

namespace vanterra {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Nothing here checks at + width against the buffer, so each caller must size its Bytes first.
void Put(Bytes& b, std::size_t at, std::uint64_t value, std::size_t width) { StoreLe(b.data() + at, value, width); }

// A sound 64 MiB ext4 superblock: 1 KiB blocks, 8192 blocks and 2048 inodes a group.
Bytes SoundSuperblock() {
    // Fields not set below stay zero. That includes the group number at offset 90, which marks
    // this as the primary copy in group 0.
    Bytes b(1024, 0);
    Put(b, 0, 16384, 4);      // inodes
    // With first data block 1 this makes 65535 blocks to share out, 8 groups of up to 8192, which
    // agrees with 16384 inodes at 2048 a group.
    Put(b, 4, 65536, 4);      // blocks
    Put(b, 20, 1, 4);         // first data block
    Put(b, 24, 0, 4);         // log block size
    Put(b, 32, 8192, 4);      // blocks per group
    Put(b, 40, 2048, 4);      // inodes per group
    Put(b, 56, 0xEF53, 2);
    Put(b, 76, 1, 4);         // revision
    Put(b, 88, 256, 2);       // inode size
    // 0x2 says directory entries carry a file type; 0x80 is the 64bit feature, without which the
    // high count words and the descriptor size at 254 are ignored.
    Put(b, 96, 0x2 | 0x80, 4);
    // 0x1 is sparse_super, which limits the backup copies to the groups listed in the origin test
    // below.
    Put(b, 100, 0x1 | 0x400, 4);
    Put(b, 254, 64, 2);       // descriptor size
    return b;
}

// EXPECT rather than ASSERT, because a gtest ASSERT can only return from a void function. After a
// failed decode the test goes on with whatever sb then holds.
ExtSuperblock Decoded(const Bytes& b) {
    ExtSuperblock sb;
    EXPECT_TRUE(sb.Decode(ByteView(b.data(), b.size())));
    return sb;
}

TEST(ExtSuperblock, ChecksRefuseWhatCannotBeWalked) {
    // Each row overwrites one field of the sound superblock; the first writes back the value
    // already there. Log block size 7 gives 1024 << 7 = 131072 bytes. A 1 KiB bitmap block has
    // 8192 bits, so 8193 blocks a group cannot be mapped. The volume has groups 0 to 7, so a
    // backup in group 7 passes and one in group 8 does not.
    const struct {
        const char* what;
        std::size_t at;
        std::uint64_t value;
        std::size_t width;
        bool valid;
    } cases[] = {
        {"sound", 0, 16384, 4, true},
        {"no magic", 56, 0xEF52, 2, false},
        {"log block size 30", 24, 30, 4, false},
        {"log block size 7 (128 KiB)", 24, 7, 4, false},
        {"inode size 0", 88, 0, 2, false},
        {"inode size 3", 88, 3, 2, false},
        {"inode size above the block", 88, 2048, 2, false},
        {"zero blocks per group", 32, 0, 4, false},
        {"zero inodes per group", 40, 0, 4, false},
        {"more blocks per group than a bitmap maps", 32, 8193, 4, false},
        {"descriptor size not a power of two", 254, 48, 2, false},
        {"first data block 0 with 1 KiB blocks", 20, 0, 4, false},
        {"backup in a group that does not exist", 90, 8, 2, false},
        {"backup in the last group", 90, 7, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = SoundSuperblock();
        Put(b, c.at, c.value, c.width);
        // Decoded expects Decode to succeed even for the refused rows: reading the fields and
        // judging them are separate steps, and only Valid judges.
        EXPECT_EQ(Decoded(b).Valid(), c.valid);
    }
    ExtSuperblock shortOne;
    // One byte short of 1024 fails in Decode itself. The temporary vector lives until the full
    // expression ends, so the view stays good during the call.
    EXPECT_FALSE(shortOne.Decode(ByteView(SoundSuperblock().data(), 1023)));
}

TEST(ExtSuperblock, GeometryRoundsGroupsUpAndReadsLargeFields) {
    // The group count is (blocks - firstData) / perGroup, rounded up: 65537 - 1 fills 8 groups of
    // 8192 exactly, 65538 - 1 spills one block into a ninth, and 76800 / 32768 gives 3.
    const struct {
        const char* what;
        std::uint64_t blocks;
        std::uint32_t firstData, perGroup, logBlock;
        std::uint64_t groups;
    } cases[] = {
        {"whole groups", 65536 + 1, 1, 8192, 0, 8},
        {"a partial last group", 76800, 0, 32768, 2, 3},
        {"under one group", 4096, 0, 32768, 2, 1},
        {"one block past whole groups", 65536 + 2, 1, 8192, 0, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = SoundSuperblock();
        Put(b, 4, c.blocks, 4);
        Put(b, 20, c.firstData, 4);
        Put(b, 32, c.perGroup, 4);
        // The block size has to change along with the group size: 32768 blocks a group need a
        // bitmap block of 4 KiB (1024 << 2), and would be refused with 1 KiB blocks.
        Put(b, 24, c.logBlock, 4);
        const ExtSuperblock sb = Decoded(b);
        EXPECT_TRUE(sb.Valid());
        EXPECT_EQ(sb.GroupCount(), c.groups);
    }
    Bytes b = SoundSuperblock();
    Put(b, 336, 1, 4);  // s_blocks_count_hi, read only under 64bit
    EXPECT_EQ(Decoded(b).blocksCount, (std::uint64_t{1} << 32) + 65536);
    EXPECT_EQ(Decoded(b).DescriptorSize(), 64u);
    // Clearing 0x80 leaves the bytes at 336 and 254 as they were, so this shows that the feature
    // bit, not the stored value, decides whether they count.
    Put(b, 96, 0x2, 4);
    EXPECT_EQ(Decoded(b).blocksCount, 65536u);
    EXPECT_EQ(Decoded(b).DescriptorSize(), 32u);
    // Revision 0 keeps 128-byte inodes and no feature words, whatever those bytes hold.
    Put(b, 76, 0, 4);
    // The table above refuses a stored inode size of 0 in revision 1. Here the superblock stays
    // valid because the fixed 128 replaces it.
    Put(b, 88, 0, 2);
    EXPECT_EQ(Decoded(b).inodeSize, 128);
    EXPECT_FALSE(Decoded(b).FileTypes());
    EXPECT_TRUE(Decoded(b).Valid());
}

TEST(ExtSuperblock, VolumeOriginFromPrimaryAndBackupCopies) {
    Bytes b = SoundSuperblock();
    // The argument is the byte offset where the superblock was found, the result the byte where
    // its volume starts. The primary lies 1024 bytes in, so 1536 gives 512, while 512 would need a
    // start before the disk and gives -1.
    EXPECT_EQ(Decoded(b).VolumeOrigin(1024), 0);
    EXPECT_EQ(Decoded(b).VolumeOrigin(1536), 512);
    EXPECT_EQ(Decoded(b).VolumeOrigin(512), -1);
    // Group 1 starts at 1 + 8192 = 8193, so this copy's distance from the volume start is 8193 *
    // 1024 bytes instead of 1024.
    Put(b, 90, 1, 2);  // the copy in group 1 starts block 8193
    EXPECT_EQ(Decoded(b).VolumeOrigin(8193 * 1024), 0);
    EXPECT_EQ(Decoded(b).VolumeOrigin(8193 * 1024 + 512), 512);
    const ExtSuperblock sb = Decoded(SoundSuperblock());
    std::vector<std::uint64_t> copies;
    // Runs well past the volume's 8 groups, so the answer rests on the group number alone: 0, 1
    // and the powers of 3, 5 and 7.
    for (std::uint64_t g = 0; g < 60; ++g)
        if (sb.GroupHasSuperblock(g)) copies.push_back(g);
    EXPECT_EQ(copies, (std::vector<std::uint64_t>{0, 1, 3, 5, 7, 9, 25, 27, 49}));
}

TEST(ExtGroupDescriptor, SmallAndLargeDescriptors) {
    Bytes b(64, 0);
    Put(b, 8, 0x1234, 4);
    Put(b, 18, kExtGroupInodeUninit, 2);
    Put(b, 28, 0x10, 2);
    Put(b, 40, 0x2, 4);
    Put(b, 50, 0x1, 2);
    ExtGroupDescriptor d;
    // The view has all 64 bytes but the size passed is 32, so the high halves at 40 and 50 must
    // stay out of the result.
    ASSERT_TRUE(d.Decode(ByteView(b.data(), 64), 32));
    EXPECT_EQ(d.inodeTable, 0x1234u);
    EXPECT_EQ(d.itableUnused, 0x10u);
    ASSERT_TRUE(d.Decode(ByteView(b.data(), 64), 64));
    // The high halves join in: 0x2 << 32 | 0x1234 for the table, 0x1 << 16 | 0x10 for the unused
    // count.
    EXPECT_EQ(d.inodeTable, 0x200001234u);
    EXPECT_EQ(d.itableUnused, 0x10010u);
    EXPECT_EQ(d.flags, kExtGroupInodeUninit);
    EXPECT_FALSE(d.Decode(ByteView(b.data(), 63), 64));
}

TEST(ExtInodeView, TimesAreSignedWithEpochBitsAndNanoseconds) {
    Bytes inode(256, 0);
    Put(inode, 128, 32, 2);           // i_extra_isize covers the three _extra words
    Put(inode, 16, 0x80000000, 4);    // mtime
    // The low two bits extend the epoch and the rest are nanoseconds: 123456789 * 4 + 1. One epoch
    // step adds 2^32 to the signed -2^31, giving 2^31 seconds, a date in 2038.
    Put(inode, 0x88, 0x1D6F3455, 4);  // epoch bit 1, 123456789 ns
    Put(inode, 8, 0x80000000, 4);     // atime, no epoch bits: 1901
    Put(inode, 12, 926'000'000, 4);   // ctime
    ExtInodeView view;
    ASSERT_TRUE(view.Decode(ByteView(inode.data(), inode.size())));
    FileTime expected = 0;
    ASSERT_TRUE(UnixSecondsToFileTime(std::int64_t{1} << 31, expected));
    // FileTime counts units of 100 ns, so 123456789 ns adds 1234567 and the remainder is dropped.
    EXPECT_EQ(view.ModificationTime(), expected + 1234567);
    ASSERT_TRUE(UnixSecondsToFileTime(-(std::int64_t{1} << 31), expected));
    EXPECT_EQ(view.AccessTime(), expected);
    ASSERT_TRUE(UnixSecondsToFileTime(926'000'000, expected));
    EXPECT_EQ(view.ChangeTime(), expected);
    // A 128-byte inode, or an extra size that stops short, has no extra words.
    Put(inode, 128, 8, 2);
    // The extra area now ends at 128 + 8 = 0x88, exactly where mtime's extra word begins, so the
    // epoch bit and the nanoseconds both fall away and the time goes back to 1901.
    ASSERT_TRUE(view.Decode(ByteView(inode.data(), inode.size())));
    ASSERT_TRUE(UnixSecondsToFileTime(-(std::int64_t{1} << 31), expected));
    EXPECT_EQ(view.ModificationTime(), expected);
    ASSERT_TRUE(view.Decode(ByteView(inode.data(), 128)));
    EXPECT_EQ(view.ModificationTime(), expected);
    EXPECT_FALSE(view.Decode(ByteView(inode.data(), 127)));
}

TEST(ExtInodeView, FastSymlinksAndInlineData) {
    Bytes inode(256, 0);
    Put(inode, 0, 0xA1FF, 2);
    Put(inode, 4, 10, 4);
    ExtInodeView view;
    ASSERT_TRUE(view.Decode(ByteView(inode.data(), inode.size())));
    EXPECT_TRUE(view.FastSymlink());
    // A target of 60 bytes is as long as the whole i_block area and no longer counts as stored in
    // the inode.
    Put(inode, 4, 60, 4);
    EXPECT_FALSE(view.FastSymlink());
    Put(inode, 4, 10, 4);
    // With the extents flag i_block holds an extent tree, so even a 10-byte target must not be
    // read from it as text.
    Put(inode, 32, kExtFlagExtents, 4);
    EXPECT_FALSE(view.FastSymlink());

    // "system.data" after one other attribute, in the space after i_extra_isize.
    Put(inode, 128, 32, 2);
    // 128 + 32 is the first byte after the extra fields. The attribute magic takes four bytes
    // there, and value offsets count from the first entry behind it.
    const std::size_t start = 160;
    Put(inode, start, 0xEA020000, 4);
    const std::size_t first = start + 4;
    std::size_t at = first;
    // Appends one attribute entry and moves at to the next: a 16-byte head plus the name, rounded
    // up to 4, so a six-byte name takes 24 bytes. The value itself is not written.
    auto entry = [&](std::uint8_t index, const char* name, std::size_t valueOffset, std::size_t valueSize) {
        const std::size_t length = std::strlen(name);
        inode[at] = static_cast<std::uint8_t>(length);
        inode[at + 1] = index;
        Put(inode, at + 2, valueOffset, 2);
        Put(inode, at + 8, valueSize, 4);
        std::memcpy(inode.data() + at + 16, name, length);
        at += (16 + length + 3) & ~std::size_t{3};
    };
    entry(1, "user.x", 60, 2);
    // Name index 7 stands for the "system." prefix, so only "data" is stored. Its five bytes sit
    // at first + 64 = 228, still inside the 256-byte inode.
    entry(7, "data", 64, 5);
    std::memcpy(inode.data() + first + 64, "tail!", 5);
    ASSERT_TRUE(view.Decode(ByteView(inode.data(), inode.size())));
    const ByteView tail = view.InlineDataTail();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tail.data()), tail.size()), "tail!");
    // A value that runs past the inode is no value.
    Put(inode, first + 32 + 8, 200, 4);
    ASSERT_TRUE(view.Decode(ByteView(inode.data(), inode.size())));
    EXPECT_TRUE(view.InlineDataTail().empty());
}

// Entries of a directory block as (inode, name).
std::vector<std::pair<std::uint32_t, std::string>> Entries(const Bytes& block, bool fileTypes) {
    // Next returns false both at the end of the block and at a damaged entry, so the list holds
    // just what was read before either.
    std::vector<std::pair<std::uint32_t, std::string>> out;
    ExtDirectoryBlock walk(ByteView(block.data(), block.size()), fileTypes);
    ExtDirectoryEntry e;
    while (walk.Next(e)) out.push_back({e.inode, std::string(reinterpret_cast<const char*>(e.name.data()), e.name.size())});
    return out;
}

// recLen is taken as given, not worked out from the name, so tests can write records that are too
// short or too long. Without file types the length fills both bytes at 6.
void Entry(Bytes& b, std::size_t at, std::uint32_t inode, std::size_t recLen, const std::string& name, bool fileTypes = true) {
    Put(b, at, inode, 4);
    Put(b, at + 4, recLen, 2);
    if (fileTypes) {
        b[at + 6] = static_cast<std::uint8_t>(name.size());
        b[at + 7] = 1;
    } else {
        Put(b, at + 6, name.size(), 2);
    }
    std::memcpy(b.data() + at + 8, name.data(), name.size());
}

TEST(ExtDirectoryBlock, DamagedEntriesEndTheBlock) {
    using List = std::vector<std::pair<std::uint32_t, std::string>>;
    // Only the second entry varies. A length of 8 with an empty name would fit its own record, so
    // the 12-byte minimum is what refuses it; a 9-byte name needs 8 + 9 = 17 bytes and overruns
    // 16.
    const struct {
        const char* what;
        std::size_t recLen2;   // of the second entry
        std::size_t nameLen2;  // of the second entry
        List expected;
    } cases[] = {
        {"sound", 16, 5, {{11, "a.txt"}, {12, "bbbbb"}, {13, "c"}}},
        {"record length 0", 0, 5, {{11, "a.txt"}}},
        {"record length below 12", 8, 0, {{11, "a.txt"}}},
        {"record length not a multiple of 4", 18, 5, {{11, "a.txt"}}},
        {"name longer than its record", 16, 9, {{11, "a.txt"}}},
        {"record past the block", 1024, 5, {{11, "a.txt"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b(64, 0);
        Entry(b, 0, 11, 16, "a.txt");
        Entry(b, 16, 12, c.recLen2, "bbbbb");
        // Written after Entry, which has just stored the true length 5, so that the stated length
        // can disagree with the name.
        b[16 + 6] = static_cast<std::uint8_t>(c.nameLen2);
        // Stays sound at a fixed place in every row, so a walk that skipped the damage and carried
        // on would show up as an extra entry 13.
        Entry(b, 32, 13, 32, "c");
        EXPECT_EQ(Entries(b, true), c.expected);
    }
    // Inode 0 (a free slot, the checksum tail) is stepped over; revision 0 has 16-bit lengths.
    Bytes b(64, 0);
    // The three records of 20, 32 and 12 bytes fill the 64 exactly, so the walk reaches its end
    // without meeting damage.
    Entry(b, 0, 0, 20, "gone");
    Entry(b, 20, 14, 32, "kept");
    Entry(b, 52, 0, 12, "");
    b[52 + 7] = 0xDE;
    EXPECT_EQ(Entries(b, true), (List{{14, "kept"}}));
    Bytes old(32, 0);
    Entry(old, 0, 15, 32, "old name", false);
    EXPECT_EQ(Entries(old, false), (List{{15, "old name"}}));
}

// A volume of `blocks` blocks of 1 KiB in memory, for the maps' indirect and index blocks.
struct MapVolume {
    std::map<std::uint64_t, Bytes> blocks;
    std::uint64_t count = 100000;
    // Counts calls of readBlock, which lets the tests check that a hostile tree is given up early
    // and not merely that its result is right.
    int reads = 0;

    ExtFileMap Map(std::uint64_t fileBlocks) {
        ExtFileMap map;
        map.blockSize = 1024;
        map.volumeBlocks = count;
        map.fileBlocks = fileBlocks;
        // The callback holds a pointer to this MapVolume, so the volume must outlive the map and
        // stay where it is. Blocks nobody filled read as zeros, and no read fails.
        map.readBlock = [this](std::uint64_t block, std::uint8_t* out) {
            ++reads;
            const auto it = blocks.find(block);
            if (it == blocks.end()) std::memset(out, 0, 1024);
            else std::memcpy(out, it->second.data(), 1024);
            return true;
        };
        return map;
    }
    // Creates the block zeroed on first use. References stay valid as further blocks are added,
    // since std::map does not move its elements.
    Bytes& Block(std::uint64_t n) {
        Bytes& b = blocks[n];
        b.resize(1024);
        return b;
    }
};

struct MappedRun {
    std::int64_t logical, start;
    std::uint64_t count;
    bool sparse;
    friend bool operator==(const MappedRun&, const MappedRun&) = default;
};

std::vector<MappedRun> Runs(const ExtFileMap& map) {
    std::vector<MappedRun> out;
    // The start of a sparse run is set to 0, so comparisons do not depend on what the walker
    // leaves there.
    for (const DataRun& r : map.runs) out.push_back({r.firstVcn, r.sparse ? 0 : r.startCluster, r.clusterCount, r.sparse});
    return out;
}

// Header and entries take 12 bytes each, so entries begin at at + 12. That gives (60 - 12) / 12 =
// 4 places in the root and 84 in a 1 KiB block, the max values used below.
void Header(Bytes& b, std::size_t at, std::uint16_t entries, std::uint16_t max, std::uint16_t depth) {
    Put(b, at, 0xF30A, 2);
    Put(b, at + 2, entries, 2);
    Put(b, at + 4, max, 2);
    Put(b, at + 6, depth, 2);
}
// The start has 48 bits, with the high 16 stored ahead of the low 32; Index below stores its child
// the other way round.
void Leaf(Bytes& b, std::size_t at, std::uint32_t logical, std::uint16_t length, std::uint64_t start) {
    Put(b, at, logical, 4);
    Put(b, at + 4, length, 2);
    Put(b, at + 6, start >> 32, 2);
    Put(b, at + 8, start & 0xFFFFFFFF, 4);
}
void Index(Bytes& b, std::size_t at, std::uint32_t logical, std::uint64_t child) {
    Put(b, at, logical, 4);
    Put(b, at + 4, child & 0xFFFFFFFF, 4);
    Put(b, at + 8, child >> 32, 2);
}

TEST(ExtExtentTree, LeavesAtTheirPlacesThroughIndexNodes) {
    MapVolume v;
    Bytes root(60, 0);
    Header(root, 0, 2, 4, 1);
    Index(root, 12, 0, 4646);
    Index(root, 24, 100, 4647);
    Bytes& a = v.Block(4646);
    Header(a, 0, 2, 84, 0);
    Leaf(a, 12, 0, 10, 5000);
    // A stored length above 32768 marks the extent unwritten and its real length is the excess,
    // here 5.
    Leaf(a, 24, 20, 32768 + 5, 6000);  // unwritten: zeros
    Bytes& b = v.Block(4647);
    Header(b, 0, 1, 84, 0);
    Leaf(b, 12, 100, 50, 7000);
    // The file ends at block 120, so the leaf covering 100 to 149 is cut to 20 blocks.
    ExtFileMap map = v.Map(120);
    ExtExtentTree::Walk(ByteView(root.data(), root.size()), map);
    EXPECT_FALSE(map.damaged);
    // The gap at 10, the unwritten extent at 20 and the gap at 25 stay three separate sparse runs,
    // though they touch.
    EXPECT_EQ(Runs(map), (std::vector<MappedRun>{{0, 5000, 10, false},
                                           {10, 0, 10, true},
                                           {20, 0, 5, true},
                                           {25, 0, 75, true},
                                           {100, 7000, 20, false}}));
}

TEST(ExtExtentTree, HostileTreesEndBounded) {
    // An index that points at itself, a depth of six, a depth that does not fall by one,
    // more entries than the node holds, a start past the volume, a 48-bit start.
    const struct {
        const char* what;
        std::function<void(Bytes& root, MapVolume& v)> make;
        std::vector<MappedRun> runs;
        bool damaged;
    } cases[] = {
        {"self-pointing index",
         [](Bytes& root, MapVolume& v) {
             // Block 10 claims depth 1 under a root of depth 1, where 0 is due, so the walk stops
             // there instead of following the index round again.
             Header(root, 0, 1, 4, 1);
             Index(root, 12, 0, 10);
             Header(v.Block(10), 0, 1, 84, 1);
             Index(v.Block(10), 12, 0, 10);
         },
         {},
         true},
        {"depth six", [](Bytes& root, MapVolume&) { Header(root, 0, 0, 4, 6); }, {}, true},
        {"child at the wrong depth",
         [](Bytes& root, MapVolume& v) {
             Header(root, 0, 1, 4, 2);
             Index(root, 12, 0, 10);
             Header(v.Block(10), 0, 1, 84, 0);
             Leaf(v.Block(10), 12, 0, 4, 500);
         },
         {},
         true},
        {"more entries than the root holds", [](Bytes& root, MapVolume&) { Header(root, 0, 5, 5, 0); }, {}, true},
        {"start past the volume",
         [](Bytes& root, MapVolume&) {
             // The volume has 100000 blocks, so of the two starting at 99999 only the first is
             // kept, and the extent at 2^40 is dropped whole.
             Header(root, 0, 2, 4, 0);
             Leaf(root, 12, 0, 2, 99999);
             Leaf(root, 24, 2, 2, std::uint64_t{1} << 40);
         },
         {{0, 99999, 1, false}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MapVolume v;
        Bytes root(60, 0);
        c.make(root, v);
        ExtFileMap map = v.Map(4);
        ExtExtentTree::Walk(ByteView(root.data(), root.size()), map);
        EXPECT_EQ(Runs(map), c.runs);
        EXPECT_EQ(map.damaged, c.damaged);
        EXPECT_LE(v.reads, 2);
    }
    MapVolume v;
    // Raises the volume's size above 2^40 so the start is in range; it comes out right only if the
    // high 16 bits are read.
    v.count = (std::uint64_t{1} << 40) + 10;
    Bytes root(60, 0);
    Header(root, 0, 1, 4, 0);
    Leaf(root, 12, 0, 3, (std::uint64_t{1} << 40) + 1);
    ExtFileMap map = v.Map(3);
    ExtExtentTree::Walk(ByteView(root.data(), root.size()), map);
    EXPECT_EQ(Runs(map), (std::vector<MappedRun>{{0, (std::int64_t{1} << 40) + 1, 3, false}}));
}

TEST(ExtBlockMap, PointersKeepTheirPlacesAndHolesStayHoles) {
    MapVolume v;
    Bytes iblock(60, 0);
    Put(iblock, 0, 500, 4);
    Put(iblock, 4, 501, 4);
    Put(iblock, 4 * 5, 600, 4);  // direct 5; 2-4 and 6-11 are holes
    Put(iblock, 4 * 14, 700, 4); // triple indirect without a double indirect
    Bytes& t = v.Block(700);
    // Slot 1 skips the p * p blocks under slot 0. With p = 1024 / 4 = 256 pointers a block, the
    // data block lands at 65804 + 65536 + 3 = 131343.
    Put(t, 4 * 1, 701, 4);        // its first pointer is zero, the second is not
    Put(v.Block(701), 0, 702, 4);
    Put(v.Block(702), 4 * 3, 900, 4);
    const std::uint64_t p = 256;
    const std::uint64_t tind = 12 + p + p * p;
    const std::uint64_t at = tind + p * p + 3;
    ExtFileMap map = v.Map(at + 1);
    ExtBlockMap::Walk(ByteView(iblock.data(), iblock.size()), map);
    EXPECT_FALSE(map.damaged);
    // The absent single and double indirect trees and the empty slots all merge into one hole from
    // block 6 up to the last block.
    EXPECT_EQ(Runs(map), (std::vector<MappedRun>{{0, 500, 2, false},
                                           {2, 0, 3, true},
                                           {5, 600, 1, false},
                                           {6, 0, at - 6, true},
                                           {static_cast<std::int64_t>(at), 900, 1, false}}));
}

TEST(ExtBlockMap, IndirectCyclesAndTheFileEndBoundTheWalk) {
    MapVolume v;
    Bytes iblock(60, 0);
    Put(iblock, 4 * 13, 50, 4);  // double indirect pointing at itself
    for (std::size_t k = 0; k < 256; ++k) Put(v.Block(50), 4 * k, 50, 4);
    ExtFileMap map = v.Map(12 + 256 + 256 * 256);
    ExtBlockMap::Walk(ByteView(iblock.data(), iblock.size()), map);
    EXPECT_TRUE(map.damaged);
    // One read fetches block 50; its pointers back to itself must be refused without reading it
    // again.
    EXPECT_LE(v.reads, 1);
    // Nothing past the file's last block is read or mapped.
    MapVolume w;
    Bytes small(60, 0);
    Put(small, 0, 10, 4);
    // Slot 12 first serves file block 12, beyond this one-block file, so block 20 must stay
    // unread.
    Put(small, 4 * 12, 20, 4);
    ExtFileMap one = w.Map(1);
    ExtBlockMap::Walk(ByteView(small.data(), small.size()), one);
    EXPECT_EQ(Runs(one), (std::vector<MappedRun>{{0, 10, 1, false}}));
    EXPECT_EQ(w.reads, 0);
}

}  // namespace
}  // namespace vanterra
