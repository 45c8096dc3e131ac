// The ext parser on real volumes with single fields patched: hostile names, entries that point
// back up the tree, sizes past the volume, stale inodes in tables the descriptors call unused,
// a second name for a live file from a deleted folder, a folder or a directory block met twice
// beside a hard-linked file, damaged superblocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "engine/base/Utf16.h"
#include "engine/disk/MemoryDiskReader.h"
#include "engine/fs/ext/ext2Class.h"
#include "engine/scan/SaveWalk.h"
#include "tests/support/Fixture.h"
#include "tests/support/FsFakes.h"
#include "tests/support/TempFolder.h"
#include "tests/unit/fs/ext/ExtPatches.h"

namespace vanterra {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes Ext4Image() {
    return test::FixtureBytes("ext", "ext4", "ext4.img");
}

struct Scanned {
    MemoryDiskReader reader;
    ext2Class parser;
    ScanOutcome outcome;

    explicit Scanned(Bytes image) : reader(std::move(image)) {
        parser.m_pReader = &reader;
        parser.m_volumeInfo.m_strSize = u"64  MB";
        parser.m_volumeInfo.m_nTotalSectors = reader.TotalSectors();
        parser.SetLocalTime(std::make_unique<test::UtcTime>());
        outcome = parser.Scan(ScanMode::Standard, &reader, u"ROOT");
    }
    std::set<std::u16string> RootNames() const {
        std::set<std::u16string> names;
        for (const std::int64_t key : parser.TopLevelKeys()) names.insert(parser.Name(key));
        return names;
    }
};

// The scan's first steps only, up to the inode tables read into the records.
struct TablesRead {
    MemoryDiskReader reader;
    ext2Class parser;

    explicit TablesRead(Bytes image) : reader(std::move(image)) {
        parser.m_pReader = &reader;
        parser.m_volumeInfo.m_strSize = u"64  MB";
        EXPECT_TRUE(parser.CheckBootSector());
        EXPECT_TRUE(parser.ReadGroupDescriptors());
        parser.ParseGroups();
    }
};

TEST(ExtHostile, NamesAreKeptAsStoredAndSavedInsideTheFolder) {
    Bytes image = Ext4Image();
    test::RenameExtEntry(image, "readme.txt", "x\\..\\y.txt");
    test::RenameExtEntry(image, "a5000.bin", std::string("c:d\x01\x02.bin"));
    test::RenameExtEntry(image, "sparse.bin", "\xff\xfe" "parse.b!");
    test::RenameExtEntry(image, "empty.txt", "\xfe\xff" "mpty.tx");
    // An entry that names a file ".." names nothing.
    const std::size_t dotdot = test::ExtEntryOffset(image, "fastlink");
    ASSERT_NE(dotdot, 0u);
    image[dotdot + 6] = 2;
    image[dotdot + 8] = '.';
    image[dotdot + 9] = '.';
    const Scanned scan(std::move(image));
    ASSERT_EQ(scan.outcome.result, ScanResult::Done);
    const auto names = scan.RootNames();
    EXPECT_TRUE(names.count(u"x\\..\\y.txt"));
    EXPECT_TRUE(names.count(u"c:d\x01\x02.bin"));
    // Bytes that are not UTF-8 are taken one by one, so two such names stay two.
    EXPECT_TRUE(names.count(u"\u00ff\u00feparse.b!"));
    EXPECT_TRUE(names.count(u"\u00fe\u00ffmpty.tx"));
    EXPECT_FALSE(names.count(u".."));
    EXPECT_FALSE(names.count(u"fastlink"));

    const test::TempFolder temp("ext-hostile");
    const fs::path out = temp.Path() / "out";
    fs::create_directories(out);
    const auto output = SystemOutputFolder();
    const auto files = SaveFolder(scan.parser, kExtRootInode, *output, out.u16string(), u"ROOT/");
    std::set<std::u16string> written;
    for (const SavedFile& f : files) {
        EXPECT_FALSE(f.Incomplete()) << Utf16ToUtf8(f.source);
        EXPECT_TRUE(f.written.starts_with(out.u16string())) << Utf16ToUtf8(f.written);
        EXPECT_TRUE(written.insert(f.written).second) << "written twice: " << Utf16ToUtf8(f.written);
    }
    for (const auto& entry : fs::directory_iterator(temp.Path())) EXPECT_EQ(entry.path(), out);
}

TEST(ExtHostile, EntriesThatPointBackUpTheTreeNameNothingTwice) {
    Bytes image = Ext4Image();
    test::LoopInTheTreeOfExt4(image);
    const Scanned scan(std::move(image));
    ASSERT_EQ(scan.outcome.result, ScanResult::Done);
    // "big" and "d1" keep the names the root gave them; the root is never anyone's child.
    const auto names = scan.RootNames();
    EXPECT_TRUE(names.count(u"big") && names.count(u"d1"));
    std::int64_t d1 = kNoEntryKey, big = kNoEntryKey;
    for (const std::int64_t key : scan.parser.TopLevelKeys()) {
        if (scan.parser.Name(key) == u"d1") d1 = key;
        if (scan.parser.Name(key) == u"big") big = key;
    }
    EXPECT_TRUE(scan.parser.Children(d1).empty());
    EXPECT_EQ(scan.parser.Children(big).size(), 299u);
    // Three entries of the tree now name folders already named, or the root.
    EXPECT_EQ(CountFiles(scan.parser, kExtRootInode), 310 - 3);
}

TEST(ExtHostile, FolderOrDirectoryBlockMetTwiceListsEachNameOnce) {
    Bytes image = test::FixtureBytes("ext", "data", "ext4-hardlink.img");
    // sub's other.txt now names sub itself: a folder has one name, so sub stays where the
    // root put it and holds only c_hardlink.txt.
    test::RedirectExtEntry(image, "other.txt", test::ExtEntryInode(image, "sub"));
    // The root's extent list names its blocks a second time, after the first.
    ExtSuperblock sb;
    sb.Decode(ByteView(image.data() + kExtSuperblockOffset, kExtSuperblockSize));
    const std::size_t root = test::ExtInodeOffset(image, kExtRootInode);
    const ByteView inode(image.data() + root, 128);
    ASSERT_EQ(inode.Le16(40), 0xF30Au);
    ASSERT_EQ(inode.Le16(42), 1u);
    ASSERT_EQ(inode.Le16(46), 0u);
    const std::uint32_t length = inode.Le16(56);
    std::memcpy(image.data() + root + 64, image.data() + root + 52, 12);
    StoreLe(image.data() + root + 64, length, 4);
    StoreLe(image.data() + root + 42, 2, 2);
    StoreLe(image.data() + root + 4, std::uint64_t{2} * length * sb.BlockSize(), 4);

    const Scanned scan(std::move(image));
    ASSERT_EQ(scan.outcome.result, ScanResult::Done);
    std::multiset<std::u16string> top;
    std::int64_t sub = kNoEntryKey;
    for (const std::int64_t key : scan.parser.TopLevelKeys()) {
        top.insert(scan.parser.Name(key));
        if (scan.parser.Name(key) == u"sub") sub = key;
    }
    EXPECT_EQ(top, (std::multiset<std::u16string>{u"a.txt", u"b_hardlink.txt", u"lost+found", u"sub"}));
    ASSERT_NE(sub, kNoEntryKey);
    const auto children = scan.parser.Children(sub);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(scan.parser.Name(children[0]), u"c_hardlink.txt");
    EXPECT_EQ(CountFiles(scan.parser, kExtRootInode), 3);
}

TEST(ExtHostile, SizePastTheVolumeWritesNoMoreThanTheVolume) {
    Bytes image = Ext4Image();
    test::SizePastTheVolumeOfExt4(image);
    const Scanned scan(std::move(image));
    std::int64_t key = kNoEntryKey;
    for (const std::int64_t d : scan.parser.TopLevelKeys())
        if (scan.parser.Name(d) == u"d1")
            for (const std::int64_t f : scan.parser.Children(d))
                if (scan.parser.Name(f) == u"big3m.bin") key = f;
    ASSERT_NE(key, kNoEntryKey);
    EXPECT_GT(scan.parser.Size(key), std::int64_t{1} << 44);
    test::MemoryOutputFolder out;
    const DumpResult result = scan.parser.Extract(key, out, u"o", u"");
    EXPECT_EQ(result.bytesWritten, 64u << 20);
    EXPECT_EQ(out.files.begin()->second.bytes.size(), 64u << 20);
}

TEST(ExtHostile, StaleInodesInUnusedTablesAreNotRead) {
    // Group 7's table is flagged INODE_UNINIT and group 0's unused tail is past the files:
    // live-looking inodes planted there are what an earlier life of the disk left.
    Bytes image = Ext4Image();
    const Scanned sound(image);
    const std::uint32_t perGroup = sound.parser.m_nInodesPerGroup;
    ASSERT_NE(sound.parser.m_pGroupDescriptors[7].flags & kExtGroupInodeUninit, 0);
    const std::uint32_t unusedTail = sound.parser.m_pGroupDescriptors[0].itableUnused;
    ASSERT_GT(unusedTail, 0u);
    const std::uint32_t planted[] = {7 * perGroup + 1, perGroup};
    for (const std::uint32_t number : planted) {
        const std::size_t at = test::ExtInodeOffset(image, number);
        StoreLe(image.data() + at, 0x41ED, 2);  // a folder
        StoreLe(image.data() + at + 26, 2, 2);  // linked
    }
    TablesRead tables(std::move(image));
    const ext2Class& parser = tables.parser;
    for (const std::uint32_t number : parser.m_inodeKeys.Keys())
        for (const std::uint32_t p : planted) EXPECT_NE(number, p);
    EXPECT_FALSE(parser.m_inodes.empty());
}

TEST(ExtHostile, TwoGroupsNeverShareAnInodeTable) {
    // Group 1 made to claim group 0's table (and to be in use): its inodes would be group 0's
    // read a second time under other numbers.
    Bytes image = Ext4Image();
    const std::size_t descriptors = 2048;
    const std::size_t size = 64;
    StoreLe(image.data() + descriptors + size + 8, ByteView(image.data(), image.size()).Le32(descriptors + 8), 4);
    StoreLe(image.data() + descriptors + size + 40, ByteView(image.data(), image.size()).Le32(descriptors + 40), 4);
    StoreLe(image.data() + descriptors + size + 18, 0, 2);
    StoreLe(image.data() + descriptors + size + 28, 0, 2);
    TablesRead tables(std::move(image));
    const ext2Class& parser = tables.parser;
    ASSERT_EQ(parser.m_pGroupDescriptors[1].inodeTable, parser.m_pGroupDescriptors[0].inodeTable);
    ASSERT_FALSE(parser.m_inodeKeys.Keys().empty());
    EXPECT_LE(parser.m_inodeKeys.Keys().back(), parser.m_nInodesPerGroup);
}

TEST(ExtHostile, InlineDataShorterThanItsSizeIsWrittenShortAndReported) {
    Bytes image = test::FixtureBytes("ext", "data", "ext4-inline.img");
    // hundred.txt keeps 60 bytes in i_block and 40 in "system.data"; its size now says 300.
    const std::size_t inode = test::ExtInodeOffset(image, test::ExtEntryInode(image, "hundred.txt"));
    ASSERT_EQ(ByteView(image.data(), image.size()).Le32(inode + 4), 100u);
    StoreLe(image.data() + inode + 4, 300, 4);
    const Scanned scan(std::move(image));
    std::int64_t key = kNoEntryKey;
    for (const std::int64_t k : scan.parser.TopLevelKeys())
        if (scan.parser.Name(k) == u"hundred.txt") key = k;
    ASSERT_NE(key, kNoEntryKey);
    test::MemoryOutputFolder out;
    const DumpResult result = scan.parser.Extract(key, out, u"o", u"");
    EXPECT_TRUE(result.ok);
    // The inode holds 100 bytes: the other 200 are nowhere, so the file is that much short,
    // as a file whose blocks end before its size is on every file system.
    EXPECT_EQ(result.bytesWritten, 100u);
    EXPECT_EQ(result.zeroBytes, 0u);
    EXPECT_EQ(result.missingBytes, 200u);
    const Bytes& bytes = out.files.begin()->second.bytes;
    ASSERT_EQ(bytes.size(), 100u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 10), "i100 block");
}

TEST(ExtHostile, DamagedSuperblocksEndAsNotExt) {
    const struct {
        const char* what;
        std::size_t at;
        std::uint64_t value;
        std::size_t width;
    } cases[] = {
        {"log block size 30", 24, 30, 4},
        {"inode size 0", 88, 0, 2},
        {"inode size 3", 88, 3, 2},
        {"zero blocks per group", 32, 0, 4},
        {"a journal device", 96, 0x8, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = Ext4Image();
        // Every copy gets the damage, so no backup can stand in.
        for (std::size_t at = kExtSuperblockOffset; at + kExtSuperblockSize <= image.size(); at += 1024)
            if (ByteView(image.data(), image.size()).Le16(at + 56) == kExtMagic)
                StoreLe(image.data() + at + c.at, c.value, c.width);
        const Scanned scan(std::move(image));
        EXPECT_EQ(scan.outcome.result, ScanResult::NotThisFileSystem);
        EXPECT_TRUE(scan.parser.TopLevelKeys().empty());
    }
}

}  // namespace
}  // namespace vanterra
