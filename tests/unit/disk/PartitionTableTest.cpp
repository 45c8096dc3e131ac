/*
 * Runs Partition::ReadPartitionTable over hand-built disks and fixture images and compares the
 * volumes and status texts it reports with expected lists. Most tests write table sectors onto a
 * SparseDisk and hand it to ReadTable, which connects a finder to recording sinks and copies out
 * what they caught. MBR tables and their extended chains come first, then GPT, then the reader's
 * own state, and last real images checked against mmls. Positions and lengths are in sectors of
 * 512 bytes, so 2048 sectors make one MB in the size texts. The spacing and the presence of "MB"
 * in those texts differ between MBR and GPT volumes and are compared exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/disk/MemoryDiskReader.h"
#include "engine/disk/Partition.h"
#include "tests/support/Fixture.h"
#include "tests/support/RecordingSinks.h"
#include "tests/support/VolumeTestDisk.h"

namespace vanterra {
namespace {

using test::Found;
using test::Sector;
using test::SparseDisk;

// Holds copies, so the outcome outlives the sinks that ReadTable creates. The result starts at -1,
// which cannot be taken for the 0 of a finished read.
struct TableRun {
    int result = -1;
    std::vector<Found> finds;
    std::vector<std::u16string> status;
    std::vector<bool> rowAtTop;
};

TableRun ReadTable(const std::shared_ptr<SparseDisk>& disk, bool useGpt = false, bool stop = false) {
    MemoryDiskReader reader(disk);
    // The finder keeps plain pointers to these sinks, so they are declared before it and outlive
    // it.
    test::RecordingVolumes volumes;
    test::RecordingStatus status;
    Partition finder;
    finder.m_pOwnerPage = &volumes;
    finder.m_pStatusWnd = &status;
    finder.m_bUseGpt = useGpt;
    // The request is made before the read begins, so it shows at which point the finder first
    // looks at the flag.
    if (stop) finder.m_bStop.RequestStop();
    TableRun run;
    run.result = finder.ReadPartitionTable(reader);
    run.finds = volumes.Finds();
    run.status = status.Texts();
    run.rowAtTop = volumes.RowAtTop();
    return run;
}

// Takes sectors where SparseDisk takes bytes. The parameter is 64 bits wide, so 4600000000 sectors
// can be asked for without the product wrapping.
std::shared_ptr<SparseDisk> NewDisk(std::uint64_t sectors) { return std::make_shared<SparseDisk>(sectors * 512); }

// ---- MBR and the chain of extended boot records ---------------------------------------------------

TEST(PartitionTable, MbrWalksEverySlotAndFollowsTheChainWhereItStands) {
    auto disk = NewDisk(131072);
    Sector mbr{};
    // Slot 1 empty, the extended partition in slot 2, primaries after it.
    test::TableEntry(mbr, 1, 0x0F, 2048, 61440);
    test::TableEntry(mbr, 2, 0x83, 63488, 2048);
    test::TableEntry(mbr, 3, 0x0C, 65536, 4096);
    disk->Put(0, mbr);
    Sector ebr1{};
    // Start sectors in an extended boot record count from two bases. A logical counts from its own
    // record: 2048 + 2048 = 4096.
    test::TableEntry(ebr1, 0, 0x07, 2048, 20480);
    // A link counts from the start of the whole extended partition: 2048 + 22528 = 24576, where
    // ebr2 is put. The logical there starts at 24576 + 2048 = 26624.
    test::TableEntry(ebr1, 1, 0x05, 22528, 22528);
    disk->Put(2048, ebr1);
    Sector ebr2{};
    test::TableEntry(ebr2, 0, 0x0C, 2048, 20480);
    disk->Put(24576, ebr2);

    // The empty first slot is skipped, and the logicals at 4096 and 26624 come before the primary
    // at 63488, because the chain is walked at the moment its slot is reached and not after the
    // remaining primaries.
    const TableRun run = ReadTable(disk);
    EXPECT_EQ(run.result, 0);
    const std::vector<Found> expected = {
        {u"NTFS", 4096, u"10   MB"}, {u"FAT32", 26624, u"10   MB"}, {u"extX", 63488, u"1   MB"},
        {u"FAT32", 65536, u"2   MB"}};
    EXPECT_EQ(run.finds, expected);
    EXPECT_EQ(run.status, (std::vector<std::u16string>{u"found NTFS...", u"found FAT 32...", u"found ext2...",
                                                        u"found FAT 32..."}));
    EXPECT_EQ(run.rowAtTop, std::vector<bool>(4, false));
}

TEST(PartitionTable, NamesAndStatusTextsByPartitionType) {
    // The same type can read differently in the two places: 0x07 carries a running number as a
    // primary but not as a logical, 0x42 is NTFS as a primary and Unknown as a logical, and 0x83
    // has two status texts.
    struct Case {
        std::uint8_t type;
        bool exFatBootSector;
        bool logical;
        std::u16string_view name;
        std::u16string_view status;  // empty: none shown
    };
    const Case cases[] = {
        {0x01, false, false, u"FAT12", u""},           {0x01, false, true, u"FAT12", u""},
        {0x04, false, false, u"FAT16", u"found FAT 16..."}, {0x06, false, true, u"FAT16", u"found FAT 16..."},
        {0x0E, false, false, u"FAT16", u"found FAT 16..."}, {0x07, false, false, u"NTFS", u"found NTFS 1..."},
        {0x07, false, true, u"NTFS", u"found NTFS..."},     {0x07, true, false, u"FAT64", u"found FAT64..."},
        {0x07, true, true, u"FAT64", u"found FAT64..."},    {0x0B, false, false, u"FAT32", u"found FAT 32..."},
        {0x0C, false, true, u"FAT32", u"found FAT 32..."},  {0x42, false, false, u"NTFS", u"NTFS..."},
        {0x42, false, true, u"Unknown", u"found UNKNOWN..."}, {0x83, false, false, u"extX", u"found ext2..."},
        {0x83, false, true, u"extX", u"found extx..."},     {0xEE, false, false, u"Unknown", u"found UNKNOWN..."},
        {0x17, false, true, u"Unknown", u"found UNKNOWN..."},
    };
    for (const Case& c : cases) {
        auto disk = NewDisk(65536);
        Sector mbr{};
        if (c.logical) {
            // The record at 1024 holds a logical 1024 sectors further on, so it starts at 2048
            // just like the primary in the other branch. One expected start and one boot sector
            // position then serve both.
            test::TableEntry(mbr, 0, 0x05, 1024, 40000);
            Sector ebr{};
            test::TableEntry(ebr, 0, c.type, 1024, 4096);
            disk->Put(1024, ebr);
        } else {
            test::TableEntry(mbr, 0, c.type, 2048, 4096);
        }
        disk->Put(0, mbr);
        // Type 0x07 stands for NTFS and exFAT alike, so the boot sector has to settle it. Without
        // this sector the volume is listed as NTFS.
        if (c.exFatBootSector) disk->Put(2048, test::ExFatBootSector(4096));

        const TableRun run = ReadTable(disk);
        const std::string what = "type " + std::to_string(c.type) + (c.logical ? " logical" : " primary");
        EXPECT_EQ(run.result, 0) << what;
        ASSERT_EQ(run.finds.size(), 1u) << what;
        EXPECT_EQ(run.finds[0], (Found{std::u16string(c.name), 2048, u"2   MB"})) << what;
        // An empty text in the table means that no status is shown at all, so the expected list is
        // empty rather than a list with one empty string.
        const std::vector<std::u16string> status =
            c.status.empty() ? std::vector<std::u16string>{} : std::vector<std::u16string>{std::u16string(c.status)};
        EXPECT_EQ(run.status, status) << what;
    }
}

TEST(PartitionTable, CountsNtfsPrimariesInTheirStatusTexts) {
    auto disk = NewDisk(65536);
    Sector mbr{};
    test::TableEntry(mbr, 0, 0x07, 2048, 4096);
    // 4294967295 / 2048 is 2097151 after rounding down. The entry also runs far past the 65536
    // sectors of this disk and is listed all the same, with the length the table gives.
    test::TableEntry(mbr, 1, 0x07, 8192, 0xFFFFFFFF);  // sizes are unsigned: 2 TiB - 512 B
    disk->Put(0, mbr);
    const TableRun run = ReadTable(disk);
    EXPECT_EQ(run.status, (std::vector<std::u16string>{u"found NTFS 1...", u"found NTFS 2..."}));
    EXPECT_EQ(run.finds[1], (Found{u"NTFS", 8192, u"2097151   MB"}));
}

TEST(PartitionTable, ChainsBeyond4GiBAndBeyond2TiBUse64BitSectors) {
    // An EBR and a logical exFAT beyond 4 GiB, as on the 6 GiB fixture, and a chain whose sum
    // passes 2^32 sectors.
    auto disk = NewDisk(4600000000ULL);
    Sector mbr{};
    test::TableEntry(mbr, 0, 0x05, 43008, 12539904);
    test::TableEntry(mbr, 1, 0x0F, 4000000000U, 600000000);
    disk->Put(0, mbr);
    Sector ebr1{};
    test::TableEntry(ebr1, 0, 0x0C, 2048, 204800);
    // The link leads to 43008 + 8355840 = 8398848, and the logical there starts at 8400896. That
    // is byte 4301258752, just past the 4294967296 that 32 bits can count.
    test::TableEntry(ebr1, 1, 0x05, 8355840, 22528);
    disk->Put(43008, ebr1);
    Sector ebr2{};
    test::TableEntry(ebr2, 0, 0x07, 2048, 20480);
    disk->Put(8398848, ebr2);
    // The exFAT probe looks at the logical's absolute start only.
    disk->Put(8400896, test::ExFatBootSector(20480));
    // A decoy at the logical's relative start: a probe that forgot to add the record's own
    // position would read this sector and call the volume NTFS instead of FAT64.
    disk->Put(2048, test::NtfsBootSector(20480));
    Sector far1{};
    test::TableEntry(far1, 0, 0x83, 2048, 4096);
    // 4000000000 + 500000000 = 4500000000 passes 2^32; a 32-bit sum would wrap to 205032704 and
    // miss the record put at the full address.
    test::TableEntry(far1, 1, 0x05, 500000000, 4096);
    disk->Put(4000000000ULL, far1);
    Sector far2{};
    test::TableEntry(far2, 0, 0x07, 2048, 4096);
    disk->Put(4500000000ULL, far2);
    disk->Put(4500002048ULL, test::ExFatBootSector(4096));

    const TableRun run = ReadTable(disk);
    EXPECT_EQ(run.result, 0);
    const std::vector<Found> expected = {{u"FAT32", 45056, u"100   MB"},
                                         {u"FAT64", 8400896, u"10   MB"},
                                         {u"extX", 4000002048LL, u"2   MB"},
                                         {u"FAT64", 4500002048LL, u"2   MB"}};
    EXPECT_EQ(run.finds, expected);
}

TEST(PartitionTable, ChainLoopsAndLimitsEndTheWalk) {
    struct Case {
        // `build` lays out the chain from sector 2048, where the extended partition of the shared
        // MBR begins. `starts` lists the logicals in the order they must be reported.
        const char* what;
        std::function<void(SparseDisk&)> build;
        std::vector<std::int64_t> starts;
    };
    const Case cases[] = {
        {"a link back to the first record lists each logical once",
         [](SparseDisk& d) {
             Sector a{}, b{};
             test::TableEntry(a, 0, 0x07, 2048, 20480);
             test::TableEntry(a, 1, 0x05, 22528, 22528);
             test::TableEntry(b, 0, 0x0C, 2048, 20480);
             // Links count from the extended partition, so 0 means sector 2048, the record the
             // walk began with.
             test::TableEntry(b, 1, 0x05, 0, 22528);
             d.Put(2048, a);
             d.Put(24576, b);
         },
         {4096, 26624}},
        {"a record that links to itself",
         [](SparseDisk& d) {
             Sector a{};
             test::TableEntry(a, 0, 0x07, 2048, 20480);
             // The same zero link, now in the first record itself: it is left after one visit.
             test::TableEntry(a, 1, 0x05, 0, 22528);
             d.Put(2048, a);
         },
         {4096}},
        {"a chain of 60 records lists the first 50",
         [](SparseDisk& d) {
             for (std::uint32_t k = 0; k < 60; ++k) {
                 Sector r{};
                 test::TableEntry(r, 0, 0x83, 1, 1000);
                 // Record k stands at 2048 + k * 1024 and links to k + 1, so no record is met
                 // twice. The limit on the number of records is what ends this walk, not the loop
                 // check.
                 test::TableEntry(r, 1, 0x05, (k + 1) * 1024, 1024);
                 d.Put(2048 + k * 1024, r);
             }
         },
         [] {
             std::vector<std::int64_t> s;
             // The logical starts one sector behind its record, so the fiftieth and last is at
             // 2048 + 49 * 1024 + 1 = 52225.
             for (std::int64_t k = 0; k < 50; ++k) s.push_back(2048 + k * 1024 + 1);
             return s;
         }()},
        {"a record of four partitions ends the chain",
         [](SparseDisk& d) {
             Sector r{};
             // All four slots of a record are read, not just the first two. The starts count from
             // the record: 2048 + 100 = 2148 up to 2048 + 400 = 2448. With no link among them, the
             // walk ends here.
             for (int slot = 0; slot < 4; ++slot) test::TableEntry(r, slot, 0x83, 100 + 100 * static_cast<std::uint32_t>(slot), 50);
             d.Put(2048, r);
         },
         {2148, 2248, 2348, 2448}},
        {"an empty entry ends the chain before a link after it",
         [](SparseDisk& d) {
             Sector a{}, b{};
             test::TableEntry(a, 0, 0x83, 2048, 2048);
             // Slot 1 stays empty and the link stands in slot 2. In the MBR an empty slot is
             // passed over, but in a chained record it ends the walk, so the volume in `b` is not
             // listed.
             test::TableEntry(a, 2, 0x05, 22528, 22528);
             test::TableEntry(b, 0, 0x0C, 2048, 20480);
             d.Put(2048, a);
             d.Put(24576, b);
         },
         {4096}},
    };
    for (const Case& c : cases) {
        auto disk = NewDisk(262144);
        Sector mbr{};
        test::TableEntry(mbr, 0, 0x85, 2048, 200000);  // Linux's extended type
        disk->Put(0, mbr);
        c.build(*disk);
        const TableRun run = ReadTable(disk);
        // A loop or a reached limit counts as a normal end, not as a read error.
        EXPECT_EQ(run.result, 0) << c.what;
        std::vector<std::int64_t> starts;
        for (const Found& f : run.finds) starts.push_back(f.start);
        EXPECT_EQ(starts, c.starts) << c.what;
    }
}

TEST(PartitionTable, UnreadableTableSectorsEndTheReadWithAnError) {
    // No MBR at all.
    EXPECT_EQ(ReadTable(NewDisk(0)).result, Partition::kReadFault);
    EXPECT_TRUE(ReadTable(NewDisk(0)).finds.empty());

    // An EBR past the disk's end: what came before stays.
    auto disk = NewDisk(8192);
    Sector mbr{};
    test::TableEntry(mbr, 0, 0x83, 2048, 2048);
    // Sector 100000 lies past the disk's 8192, so reading this record fails. The error ends the
    // whole read, and the valid FAT32 entry in the next slot is not reached.
    test::TableEntry(mbr, 1, 0x05, 100000, 4096);
    test::TableEntry(mbr, 2, 0x0C, 4096, 2048);
    disk->Put(0, mbr);
    const TableRun run = ReadTable(disk);
    EXPECT_EQ(run.result, Partition::kReadFault);
    EXPECT_EQ(run.finds, (std::vector<Found>{{u"extX", 2048, u"1   MB"}}));
}

// ---- GPT --------------------------------------------------------------------------------------------

std::shared_ptr<SparseDisk> GptDisk() {
    // The array holds entries to list and entries to pass over: the reserved partition, the one
    // without a type, the one ending before its start and the one starting at 0 must not appear.
    // The last two used slots, 79 and 127, make sure that the array is read to its end.
    auto disk = NewDisk(4194304);  // 2 GiB
    const std::u16string longName(36, u'L');
    test::WriteGpt(*disk, {
                              {0, 2048, 34815, u"Microsoft reserved partition"},
                              // slot 1 empty
                              {2, 34816, 75775, u"Basic data partition"},
                              {3, 75776, 206847, u"Basic data partition"},
                              {4, 206848, 227327, u"Basic data partition"},
                              {5, 227328, 292863, u"p6linux"},
                              {6, 600000, 608191, u"Apple"},
                              {7, 700000, 702047, u"Donn\u00e9es \u00fc\u4e2d"},
                              {8, 710000, 712047, longName},
                              {9, 720000, 722047, u"no type", 0},
                              {10, 730000, 729999, u"ends before it starts"},
                              {11, 0, 2047, u"starts at 0"},
                              {12, 9000000000ULL, 9000002047ULL, u"past the end"},
                              {79, 292864, 497663, u"Basic data partition"},
                              {127, 497664, 530431, u"Basic data partition"},
                          });
    // One sector less than the 40960 of the entry. The size text follows the boot sector, 40959 /
    // 2048 = 19, while the exact length follows the entry; the two tests below tell these apart.
    disk->Put(34816, test::NtfsBootSector(40959));
    disk->Put(75776, test::FatBootSector(true, 131072));
    disk->Put(206848, test::ExFatBootSector(20480));
    // The HFS+ header belongs two sectors into the volume that starts at 600000.
    disk->Put(600002, test::HfsPlusHeader(4096, 1024));
    disk->Put(292864, test::FatBootSector(false, 204800, 512, 200));
    disk->Put(497664, test::FatBootSector(false, 32768));
    return disk;
}

TEST(PartitionTable, GptListsEveryUsedEntryOfTheHeadersArray) {
    const TableRun run = ReadTable(GptDisk(), true);
    EXPECT_EQ(run.result, 0);
    // The order is that of the slots, not of the disk: the volume at 292864 comes from slot 79 and
    // so follows the one at 9000000000 from slot 12. Volumes known by their boot sector carry "MB"
    // in the size, the others a bare number.
    const std::vector<Found> expected = {
        {u"NTFS", 34816, u"19   MB"},
        {u"FAT32", 75776, u"64  MB"},
        {u"FAT64", 206848, u"10  MB"},
        {u"p6linux", 227328, u"32"},  // the end sector is inclusive
        {u"HFS+", 600000, u"4"},
        {u"Donn\u00e9es \u00fc\u4e2d", 700000, u"1"},
        {std::u16string(36, u'L'), 710000, u"1"},
        {u"past the end", 9000000000LL, u"1"},  // its boot sector cannot be read: listed by name
        {u"FAT16", 292864, u"100  MB"},
        {u"FAT16", 497664, u"16  MB"},
    };
    EXPECT_EQ(run.finds, expected);
    // Volumes listed by partition name and the HFS+ volume give no status text. The GPT path
    // writes "FAT 64" where the MBR path writes "FAT64".
    EXPECT_EQ(run.status, (std::vector<std::u16string>{u"found NTFS 1...", u"found FAT 32...", u"found FAT 64...",
                                                        u"found FAT 16...", u"found FAT 16..."}));
}

// The exact lengths the volumes carry besides their rounded size texts.
std::vector<std::uint64_t> TableLengths(const std::shared_ptr<SparseDisk>& disk, bool useGpt) {
    MemoryDiskReader reader(disk);
    test::RecordingVolumes volumes;
    Partition finder;
    finder.m_pOwnerPage = &volumes;
    finder.m_bUseGpt = useGpt;
    finder.ReadPartitionTable(reader);
    std::vector<std::uint64_t> lengths;
    for (const VolumeInfo& v : volumes.Volumes()) lengths.push_back(v.m_nTotalSectors);
    return lengths;
}

TEST(PartitionTable, VolumesCarryTheExactLengthOfTheirEntries) {
    auto disk = NewDisk(131072);
    Sector mbr{};
    // 20481 sectors would show as 10 MB, the same as 20480. The extra sector can be seen in
    // m_nTotalSectors alone, which is why odd lengths are used here.
    test::TableEntry(mbr, 0, 0x07, 2048, 20481);   // NTFS, one sector past 10 MB
    test::TableEntry(mbr, 1, 0x05, 22529, 40000);
    test::TableEntry(mbr, 2, 0x0C, 65536, 2047);   // under 1 MB: the text says 0
    disk->Put(0, mbr);
    Sector ebr{};
    test::TableEntry(ebr, 0, 0x83, 63, 4097);
    disk->Put(22529, ebr);
    // The extended partition itself adds no length; its logical takes its place in the order,
    // between the two primaries.
    EXPECT_EQ(TableLengths(disk, false), (std::vector<std::uint64_t>{20481, 4097, 2047}));
    // GPT: the entry's inclusive range, also where the boot sector counts one sector less.
    EXPECT_EQ(TableLengths(GptDisk(), true),
              (std::vector<std::uint64_t>{40960, 131072, 20480, 65536, 8192, 2048, 2048, 2048, 204800, 32768}));
}

TEST(PartitionTable, GptHonoursTheHeadersArrayPlaceCountAndEntrySize) {
    auto disk = NewDisk(1048576);
    // The array starts at sector 1000 with 150 entries of 256 bytes. Index 149 is the last one
    // counted, and index 200 lies behind the count and must stay unlisted. Reading with the usual
    // place or entry size of 128 would miss the second volume.
    test::WriteGpt(*disk, {{0, 2048, 4095, u"first"}, {149, 4096, 8191, u"slot 150"}, {200, 8192, 10239, u"beyond count"}},
                   1000, 150, 256);
    const TableRun run = ReadTable(disk, true);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.finds, (std::vector<Found>{{u"first", 2048, u"1"}, {u"slot 150", 4096, u"2"}}));
}

TEST(PartitionTable, GptNeedsItsSignatureAndASaneHeader) {
    struct Case {
        const char* what;
        const char* signature;
        std::uint64_t arrayLba;
        std::uint32_t count;
        std::uint32_t entrySize;
        std::vector<Found> finds;
        int result;
    };
    // What a fallback looks like: the header is refused, the MBR is read instead, and its
    // protective entry is listed as an unknown volume. The result is still 0, because a refused
    // header is not a read error.
    const std::vector<Found> protective = {{u"Unknown", 1, u"2097151   MB"}};
    const Case cases[] = {
        {"no signature: the MBR is the table", "EFI FART", 2, 128, 128, protective, 0},
        {"entry size 0", "EFI PART", 2, 128, 0, protective, 0},
        {"entry size 100", "EFI PART", 2, 128, 100, protective, 0},
        {"array at sector 0", "EFI PART", 0, 128, 128, protective, 0},
        {"array past what 64-bit offsets reach", "EFI PART", 1ULL << 62, 128, 128, protective, 0},
        {"a count of 2^32 - 1 is bounded", "EFI PART", 2, 0xFFFFFFFF, 128, {{u"a", 2048, u"1"}}, 0},
        {"an array past the disk's end", "EFI PART", 5000, 128, 128, {}, Partition::kReadFault},
    };
    for (const Case& c : cases) {
        auto disk = NewDisk(4096);
        // The disk is first written with an array place and entry size that fit it, since the
        // case's own values may not describe a place to write to. The signature and the count go
        // in unchanged.
        test::WriteGpt(*disk, {{0, 2048, 4095, u"a"}}, c.arrayLba < 4096 && c.arrayLba > 1 ? c.arrayLba : 2, c.count,
                       c.entrySize == 0 || c.entrySize == 100 ? 128 : c.entrySize, c.signature);
        // A reference into the disk, so the stores below change the header in place. Bytes 72 and
        // 84 then carry the case's array place and entry size: place 5000, for example, is written
        // as 2 and patched back to 5000, past the 4096 sectors of the disk.
        Sector& header = disk->At(1);
        StoreLe(&header[72], c.arrayLba, 8);
        StoreLe(&header[84], c.entrySize, 4);
        const TableRun run = ReadTable(disk, true);
        EXPECT_EQ(run.finds, c.finds) << c.what;
        EXPECT_EQ(run.result, c.result) << c.what;
    }
}

TEST(PartitionTable, GptDiskWithoutTheOptionShowsItsProtectiveEntry) {
    const TableRun run = ReadTable(GptDisk(), false);
    EXPECT_EQ(run.finds, (std::vector<Found>{{u"Unknown", 1, u"2097151   MB"}}));
    EXPECT_EQ(run.status, (std::vector<std::u16string>{u"found UNKNOWN..."}));
}

TEST(PartitionTable, GptStopsAfterARecognisedVolumeWhenAskedTo) {
    // The stop is requested before the read, yet the NTFS volume is still listed: the reserved
    // entry is passed, the first recognised volume is reported, and then the read ends.
    const TableRun run = ReadTable(GptDisk(), true, true);
    EXPECT_EQ(run.finds, (std::vector<Found>{{u"NTFS", 34816, u"19   MB"}}));
}

TEST(PartitionTable, GptSkipsBootSectorsTooSmallToList) {
    auto disk = NewDisk(65536);
    test::WriteGpt(*disk, {{0, 2048, 4095, u"tiny exfat"}, {1, 4096, 8191, u"tiny ntfs"}, {2, 8192, 10239, u"empty ntfs"}});
    // 2047 sectors are one short of a megabyte, and the volume is left out although its partition
    // has 2048. Its status text is still shown, while the NTFS volume of the same length gives
    // neither.
    disk->Put(2048, test::ExFatBootSector(2047));
    disk->Put(4096, test::NtfsBootSector(2047));
    disk->Put(8192, test::NtfsBootSector(0));
    const TableRun run = ReadTable(disk, true);
    // An NTFS boot sector with no sectors is no NTFS: listed by its partition name.
    EXPECT_EQ(run.finds, (std::vector<Found>{{u"empty ntfs", 8192, u"1"}}));
    EXPECT_EQ(run.status, (std::vector<std::u16string>{u"found FAT 64..."}));
}

// ---- the reader -------------------------------------------------------------------------------------

TEST(PartitionTable, ReadsAtDiskOffsetsWhateverTheReadersBaseAndPosition) {
    auto disk = GptDisk();
    MemoryDiskReader reader(disk);
    // With this base, a read relative to the volume would look for the GPT header 34816 sectors
    // too far in. The table has to be read from the start of the disk whatever the base says.
    reader.m_nVolumeBase = 34816LL * 512;
    reader.m_nCurrentOffset = 777;
    test::RecordingVolumes volumes;
    Partition finder;
    finder.m_pOwnerPage = &volumes;
    finder.m_bUseGpt = true;
    EXPECT_EQ(finder.ReadPartitionTable(reader), 0);
    EXPECT_EQ(volumes.Finds(), ReadTable(disk, true).finds);
    // The read must leave the caller's base and position as they were, since the same reader may
    // be in use for a volume.
    EXPECT_EQ(reader.m_nVolumeBase, 34816LL * 512);
    EXPECT_EQ(reader.m_nCurrentOffset, 777);

    const RecognitionRow& exFat = test::RecognitionRowNamed(u"FAT64");
    const RecognitionRow& hfsPlus = test::RecognitionRowNamed(u"HFS+");
    EXPECT_TRUE(Partition::HoldsVolume(reader, 206848, exFat));
    EXPECT_FALSE(Partition::HoldsVolume(reader, 34816, exFat));
    // The HFS+ header is read two sectors into the volume.
    EXPECT_TRUE(Partition::HoldsVolume(reader, 600000, hfsPlus));
    // The start passed in is the volume's, not the header's: 600002 is where the header lies, so
    // the probe looks at 600004 and finds nothing.
    EXPECT_FALSE(Partition::HoldsVolume(reader, 600002, hfsPlus));
    EXPECT_FALSE(Partition::HoldsVolume(reader, -1, exFat));
    // Adding the two sectors to -2 gives sector 0, which can be read, so the start has to be
    // checked before the header's distance is added.
    EXPECT_FALSE(Partition::HoldsVolume(reader, -2, hfsPlus));
    EXPECT_FALSE(Partition::HoldsVolume(reader, INT64_MAX, exFat));
    // Here the same addition, or the step from sectors to bytes, would go past the signed 64-bit
    // range; the answer must be a plain false.
    EXPECT_FALSE(Partition::HoldsVolume(reader, INT64_MAX, hfsPlus));
    // A file system known by its partition type only has no structure to find.
    EXPECT_FALSE(Partition::HoldsVolume(reader, 206848, test::RecognitionRowNamed(u"extX")));
}

// ---- real disks, against mmls ------------------------------------------------------------------------

// The starts of the volumes mmls lists in a fixture's expected file (extended partitions are
// not among them), less the partitions named in `leaveOut`.
std::vector<std::int64_t> MmlsStarts(const std::string& expected, const std::vector<std::string>& leaveOut = {}) {
    std::vector<std::int64_t> starts;
    // Column 4 is the partition's name and column 1 its start sector. at() throws on a row with
    // too few columns, so a damaged expected file fails the test instead of shortening the list.
    for (const auto& row : test::FixtureRows("disk", expected, "mmls"))
        if (std::find(leaveOut.begin(), leaveOut.end(), row.at(4)) == leaveOut.end()) starts.push_back(std::stoll(row.at(1)));
    return starts;
}

TEST(PartitionTable, RealDisksListTheVolumesMmlsFinds) {
    struct Case {
        const char* archive;
        const char* file;
        ImageKind kind;
        const char16_t* extent;
        bool gpt;
        std::vector<Found> expected;
        std::vector<std::string> notInTable;  // mmls rows the volume list leaves out
    };
    // One list for the raw, sparse VMDK, VHD and VDI forms of the disk: the table must read the
    // same through each of their readers.
    const std::vector<Found> mbr = {{u"NTFS", 2048, u"20   MB"},
                                    {u"FAT32", 45056, u"100   MB"},
                                    {u"FAT16", 4196352, u"16   MB"},
                                    {u"FAT64", 8400896, u"10   MB"},
                                    {u"extX", 10487808, u"32   MB"}};
    // Shared by two archives. The looped disk must give the same volumes as the plain one, with no
    // repeats.
    const std::vector<Found> gap = {{u"NTFS", 4096, u"10   MB"}, {u"FAT32", 26624, u"10   MB"}, {u"extX", 63488, u"1   MB"}};
    const Case cases[] = {
        {"mbr", "mbr.raw", ImageKind::Vmdk, u"FLAT", false, mbr, {}},
        // No "EFI PART": the MBR is read even when the GPT is asked for.
        {"mbr", "mbr.raw", ImageKind::Vmdk, u"FLAT", true, mbr, {}},
        {"mbr", "monolithicSparse/disk.vmdk", ImageKind::Vmdk, u"SPARSE", false, mbr, {}},
        {"mbr", "dyn.vhd", ImageKind::Vhd, u"", false, mbr, {}},
        {"mbr", "dyn.vdi", ImageKind::Vdi, u"", false, mbr, {}},
        {"gap", "gap.raw", ImageKind::Vmdk, u"FLAT", false, gap, {}},
        // The second EBR links back to the first: each logical once.
        {"loop", "loop.raw", ImageKind::Vmdk, u"FLAT", false, gap, {}},
        {"gpt",
         "gpt.raw",
         ImageKind::Vmdk,
         u"FLAT",
         true,
         {{u"NTFS", 34816, u"19   MB"},
          {u"FAT32", 75776, u"64  MB"},
          {u"FAT64", 206848, u"10  MB"},
          {u"p6linux", 227328, u"32"},
          {u"FAT16", 292864, u"100  MB"},
          {u"FAT16", 497664, u"16  MB"}},
         {"Microsoft reserved partition"}},
        // Without the option a GPT disk shows its protective entry.
        {"gpt", "gpt.raw", ImageKind::Vmdk, u"FLAT", false, {{u"Unknown", 1, u"2047   MB"}}, {}},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.file) + (c.gpt ? " with the GPT option" : "");
        const auto disk = test::OpenFixtureDisk(c.archive, c.file, c.kind, c.extent);
        // Stops the test when the fixture does not open, because the reader is dereferenced below.
        ASSERT_TRUE(disk->reader) << what;
        test::RecordingVolumes volumes;
        Partition finder;
        finder.m_pOwnerPage = &volumes;
        finder.m_bUseGpt = c.gpt;
        EXPECT_EQ(finder.ReadPartitionTable(*disk->reader), 0) << what;
        EXPECT_EQ(volumes.Finds(), c.expected) << what;

        // A list with one volume is the protective entry here, so the size is enough to tell that
        // case from the others.
        if (c.expected.size() > 1) {  // mmls does not list a protective entry
            std::vector<std::int64_t> starts;
            for (const Found& f : c.expected) starts.push_back(f.start);
            // Checks the list written above against mmls, not the finder's output, which was
            // compared with that list already. Together the two checks tie the finder to an
            // independent tool.
            EXPECT_EQ(starts, MmlsStarts(std::string(c.archive) + ".expected", c.notInTable)) << what;
        }
    }
}

}  // namespace
}  // namespace vanterra
