// The exFAT parser over small volumes built in memory: folders read whole, the records each
// set gets, deleted files, times, damaged volumes, the outcomes of a scan, and the rebuild.
#include "engine/fs/exfat/Fat64Class.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/disk/MemoryDiskReader.h"
#include "engine/scan/SaveWalk.h"
#include "tests/support/FsFakes.h"
#include "tests/support/RecordingSinks.h"
#include "tests/unit/fs/exfat/ExFatImageBuilder.h"
#include "tests/unit/fs/exfat/ExFatVolume.h"

namespace vanterra {
namespace {

using test::ExFatImageBuilder;
using test::ExFatSetSpec;
using test::ExFatStamp;
using Volume = test::ExFatVolume;

// Takes the stream by value and hands back the longer copy, so callers grow a folder with root =
// Sets({...}, root). Entries keep the order of the specs, and each set adds 64 bytes plus 32 for
// every 15 characters of name, 96 bytes for the short names used most here. That fixed step lets a
// test work out which set crosses a cluster's end.
std::vector<std::uint8_t> Sets(const std::vector<ExFatSetSpec>& specs, std::vector<std::uint8_t> stream = {}) {
    for (const ExFatSetSpec& s : specs) ExFatImageBuilder::Append(stream, ExFatImageBuilder::Set(s));
    return stream;
}

// The i / 4096 term makes clusters differ. 7 * 4096 is a multiple of 256, so without it each 4 KiB
// cluster would repeat the one before, and a test could not tell a file read from the wrong
// clusters from a right one. With it the second cluster is the first plus 1 in every byte.
std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 4096);
    return b;
}

// The volume most tests read: a root of three clusters (4 -> 20 -> 9) with a set straddling
// the first cluster's end; a NoFatChain folder of two clusters; a chained folder of two
// clusters; a folder with attributes 0x14; two folder sets naming one cluster; a deleted
// chained file whose second cluster a live file took; a deleted folder.
struct Crafted {
    // Tests may go on patching the image after construction, but a Volume has to be made after the
    // patch to see it.
    ExFatImageBuilder image;
    std::vector<std::uint8_t> gone;  // the deleted file's bytes
    std::vector<std::uint8_t> live;  // what the live file in its way holds

    Crafted() {
        std::vector<std::uint8_t> root = ExFatImageBuilder::RootHead();
        // The first set is deleted: the root's pseudo record must not take it over.
        root = Sets({{.name = u"first-deleted", .deleted = true}}, root);
        // Every name here fits one name entry, so the root holds 64 bytes of head, 96 for the
        // deleted set and 40 * 96 = 3840 for these: 4000 in all. Changing a name's length past 15,
        // or the count, moves the set that has to straddle the cluster end below.
        for (int i = 0; i < 40; ++i) root = Sets({{.name = u"r" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + (i < 26 ? u"" : u"2")}}, root);
        root.resize(root.size() + 32);  // one unused entry; the next set starts at 4032
        // File entry at 4032, stream entry at 4064, name entry at 4096: the name falls in cluster
        // 20, the second of the root's chain, which does not follow cluster 4 on the disk. A
        // reader that takes clusters one at a time, or that stops at the zero entry before this
        // set, loses it.
        root = Sets({{.name = u"straddling.txt", .firstCluster = 100, .size = 5000, .flags = 3}}, root);
        // These nine sets fill 4128 to 4992, so they all lie in cluster 20. The rebuild test
        // relies on that when it looks for them under ORPHAN ENTRY. With flags 3 the clusters are
        // contiguous and the FAT is not used; with flags 1 the FAT chain is followed.
        root = Sets({{.name = u"NoChain", .attributes = 0x10, .firstCluster = 30, .size = 8192, .flags = 3},
                     {.name = u"Chained", .attributes = 0x10, .firstCluster = 40, .size = 8192, .flags = 1},
                     {.name = u"Sys", .attributes = 0x14, .firstCluster = 45, .size = 4096, .flags = 3},
                     {.name = u"ro.txt", .attributes = 0x21},
                     {.name = u"TwinA", .attributes = 0x10, .firstCluster = 60, .size = 4096, .flags = 3},
                     {.name = u"TwinB", .attributes = 0x10, .firstCluster = 60, .size = 4096, .flags = 3},
                     {.name = u"gone.bin", .firstCluster = 70, .size = 10000, .flags = 1, .deleted = true},
                     {.name = u"live71.bin", .firstCluster = 71, .size = 4096, .flags = 3},
                     {.name = u"olddir", .attributes = 0x10, .firstCluster = 80, .size = 4096, .flags = 1, .deleted = true}},
                    root);
        // The 70 sets run from 4992 to 11712, past 8192 and so into cluster 9. The last, i = 69,
        // is named "tail" + 'r' + "xx", which is why the tests look for tailrxx to prove that the
        // third cluster was read.
        for (int i = 0; i < 70; ++i) root = Sets({{.name = u"tail" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + std::u16string(static_cast<std::size_t>(i / 26), u'x')}}, root);
        image.Chain({4, 20, 9});
        image.Put({4, 20, 9}, root);

        // 80 sets of 96 bytes take 7680 bytes, so both clusters are needed. Their FAT entries stay
        // zero, since only the bitmap is marked: a reader that ignored the NoFatChain flag would
        // find no way from 30 to 31.
        std::vector<std::uint8_t> noChain;
        for (int i = 0; i < 80; ++i) noChain = Sets({{.name = u"n" + std::u16string(1, static_cast<char16_t>(u'0' + i / 10)) + std::u16string(1, static_cast<char16_t>(u'0' + i % 10))}}, noChain);
        for (const std::uint32_t c : {30u, 31u}) image.Use(c);
        image.Put({30, 31}, noChain);

        // The names are exactly 15 characters, the most one name entry holds. Number 42 starts at
        // 42 * 96 = 4032 and its name entry opens cluster 50, so it can be completed only by
        // following 40 -> 50, not by reading on into cluster 41.
        std::vector<std::uint8_t> chained;
        for (int i = 0; i < 60; ++i) chained = Sets({{.name = u"entry number " + std::u16string(1, static_cast<char16_t>(u'0' + i / 10)) + std::u16string(1, static_cast<char16_t>(u'0' + i % 10))}}, chained);
        image.Chain({40, 50});
        image.Put({40, 50}, chained);

        image.Use(45);
        image.Put({45}, Sets({{.name = u"in-sys.txt"}}));
        image.Use(60);
        image.Put({60}, Sets({{.name = u"twin-child.txt"}}));

        // 10000 bytes need three clusters: 4096 + 4096 + 1808. The different seeds keep the bytes
        // of the two files apart.
        gone = Bytes(10000, 3);
        live = Bytes(4096, 99);
        // The delete zeroed the chain and freed 70, 72 and 73; 71 went to a live file.
        image.Put({70}, std::vector<std::uint8_t>(gone.begin(), gone.begin() + 4096));
        image.Put({71}, live);
        image.Put({72, 73}, std::vector<std::uint8_t>(gone.begin() + 4096, gone.end()));
        image.Use(71);
        // Clusters 80 and 81 stay free in the bitmap and have no chain, as after a delete, yet the
        // folder's one cluster still holds its old entry.
        image.Put({80}, Sets({{.name = u"inside.bin", .firstCluster = 81, .size = 5, .flags = 3, .deleted = true}}));
        image.Put({100, 101}, Bytes(5000, 1));
        image.Use(100), image.Use(101);
    }
};

TEST(ExFatStandard, ReadsEveryFolderWhole) {
    Crafted crafted;
    Volume v(crafted.image.Bytes());
    v.Standard();
    EXPECT_EQ(v.outcome.result, ScanResult::Done);
    std::map<std::u16string, int> inFolder;
    for (const auto& [path, key] : v.Listing()) {
        // Folder paths end in a slash, so the second half of the test below leaves out the
        // folder's own row and counts just what lies inside it.
        const auto slash = path.find(u'/');
        if (slash != std::u16string::npos && slash + 1 < path.size()) ++inFolder[path.substr(0, slash)];
    }
    // The root's three clusters, the set across its first cluster's end included.
    EXPECT_NE(v.Find(u"straddling.txt"), kNoEntryKey);
    EXPECT_NE(v.Find(u"tailrxx"), kNoEntryKey);
    EXPECT_EQ(v.parser.Size(v.Find(u"straddling.txt")), 5000);
    EXPECT_EQ(v.Extracted(v.Find(u"straddling.txt")), Bytes(5000, 1));
    EXPECT_EQ(inFolder[u"NoChain"], 80);
    EXPECT_EQ(inFolder[u"Chained"], 60);
    // In the order written: the deleted first set, the r sets, straddling.txt, the nine mixed sets
    // and the tail sets, 121 in all. Deleted entries count as well.
    EXPECT_EQ(v.parser.TopLevelKeys().size(), 1u + 40 + 1 + 9 + 70);
}

TEST(ExFatStandard, OneFolderTestAndNeutralPseudoRecords) {
    Crafted crafted;
    Volume v(crafted.image.Bytes());
    v.Standard();
    // 0x14 is a folder everywhere, 0x21 a file.
    const std::int64_t sys = v.Find(u"Sys/");
    ASSERT_NE(sys, kNoEntryKey);
    EXPECT_TRUE(v.parser.IsSaveableFolder(sys));
    EXPECT_NE(v.Find(u"Sys/in-sys.txt"), kNoEntryKey);
    EXPECT_FALSE(v.parser.IsFolder(v.Find(u"ro.txt")));
    // One file under Sys shows that the count and the tree use the same folder test as
    // IsSaveableFolder: 0x14 has the directory bit 0x10 together with the system bit 0x04.
    EXPECT_EQ(CountFiles(v.parser, sys), 1);
    // Record 0 stands for the root whatever the first set is, and is neither shown nor red.
    const ExFatFields& root = v.parser.m_entries.Fields(0);
    EXPECT_EQ(v.parser.m_entries.Name(0), u"DUMMY ENTRY");
    // 0x85 is the type of a live File entry, while the first set on the disk has 0x05. Were the
    // pseudo record filled from that set, the root would come out deleted and with its stamp
    // instead of 0.
    EXPECT_EQ(root.type, 0x85);
    EXPECT_EQ(root.attributes, 0x10);
    EXPECT_EQ(root.created, 0u);
    EXPECT_EQ(v.parser.TopLevelKeys().front(), 1);
    EXPECT_TRUE(v.parser.IsDeleted(1));
    EXPECT_FALSE(v.parser.IsDeleted(v.Find(u"straddling.txt")));
    int red = 0;
    for (const test::TreeCall& call : v.tree.calls)
        if (call.what == "insert" && call.red) ++red;
    EXPECT_EQ(red, 3);  // first-deleted, gone.bin, olddir
    // inside.bin is deleted too, though the count of red inserts above does not include it.
    EXPECT_TRUE(v.parser.IsDeleted(v.Find(u"olddir/inside.bin")));
}

// Both twins name cluster 60. Each must keep its own record, but the cluster is read for one of
// them only, so the single child is counted over both; which twin gets it is left open.
TEST(ExFatStandard, EverySetItsOwnRecordAndEveryClusterReadOnce) {
    Crafted crafted;
    Volume v(crafted.image.Bytes());
    v.Standard();
    const std::int64_t a = v.Find(u"TwinA/");
    const std::int64_t b = v.Find(u"TwinB/");
    ASSERT_NE(a, kNoEntryKey);
    ASSERT_NE(b, kNoEntryKey);
    EXPECT_NE(a, b);
    EXPECT_EQ(v.parser.Children(a).size() + v.parser.Children(b).size(), 1u);
}

TEST(ExFatStandard, DeletedFilesFollowTheAllocationBitmap) {
    Crafted crafted;
    Volume v(crafted.image.Bytes());
    v.Standard();
    // The chain is gone, so the clusters come from the bitmap: 70 is free, 71 is in use and passed
    // over, 72 and 73 are free. That gives back the three clusters in order.
    const std::int64_t gone = v.Find(u"gone.bin");
    ASSERT_NE(gone, kNoEntryKey);
    EXPECT_EQ(v.Extracted(gone), crafted.gone);
    // Without the bitmap the deleted file is read as it lay: contiguous.
    ExFatImageBuilder& image = crafted.image;
    // Works on a copy, because the image with its bitmap entry intact is needed again for the
    // third volume.
    std::vector<std::uint8_t> bytes = image.Bytes();
    std::fill_n(bytes.begin() + image.ClusterOffset(4) + 32 + 20, 4, 0);  // the root's bitmap entry
    Volume noBitmap(bytes);
    noBitmap.Standard();
    const std::vector<std::uint8_t> contiguous = noBitmap.Extracted(noBitmap.Find(u"gone.bin"));
    ASSERT_EQ(contiguous.size(), 10000u);
    // Read as contiguous, the file takes 70, 71 and 72, so bytes 4096 to 8191 are those of
    // live71.bin.
    EXPECT_TRUE(std::equal(crafted.live.begin(), crafted.live.end(), contiguous.begin() + 4096));
    // Its first cluster given to another file: the start is overwritten, and no free cluster
    // after it stands in for it.
    image.Use(70);
    Volume taken(image.Bytes());
    taken.Standard();
    test::MemoryOutputFolder out;
    const DumpResult r = taken.parser.Extract(taken.Find(u"gone.bin"), out, u"o", u"");
    // An overwritten start is a result and not an error: ok stays true, and the loss shows in
    // overwritten and in missingBytes, which is the whole size.
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.overwritten);
    EXPECT_EQ(r.bytesWritten, 0u);
    EXPECT_EQ(r.missingBytes, 10000u);
}

TEST(ExFatStandard, DamagedChainsAndFoldersEnd) {
    struct Case {
        const char* what;
        std::function<void(ExFatImageBuilder&)> patch;
    };
    // The root's and the folder's chains are turned into rings (4 -> 20 -> 9 -> 4 and 40 -> 50 ->
    // 40), and 0x7FFFFFFF lies far past the 992 clusters. Writing a set at the start of cluster 9,
    // stream offset 8192, also cuts into two tail sets, those starting at 8160 and 8256, so broken
    // sets lie next to it. That is why no entry counts are checked.
    const Case cases[] = {
        {"a looping root chain", [](ExFatImageBuilder& i) { i.SetFat(9, 4); }},
        {"a folder chain cycle with ValidDataLength 2^60",
         [](ExFatImageBuilder& i) {
             i.SetFat(50, 40);
             std::vector<std::uint8_t> s = ExFatImageBuilder::Set({.name = u"huge", .attributes = 0x10, .firstCluster = 40, .size = std::uint64_t{1} << 60});
             i.Put({9}, s);
         }},
        {"a file whose size passes the heap",
         [](ExFatImageBuilder& i) { i.Put({9}, ExFatImageBuilder::Set({.name = u"big", .firstCluster = 100, .size = std::uint64_t{1} << 60, .flags = 3})); }},
        {"clusters past the count", [](ExFatImageBuilder& i) { i.SetFat(20, 0x7FFFFFFF); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Crafted crafted;
        c.patch(crafted.image);
        Volume v(crafted.image.Bytes());
        v.Standard();
        EXPECT_EQ(v.outcome.result, ScanResult::Done);
        for (const auto& [path, key] : v.Listing()) {
            if (!v.parser.IsFolder(key)) {
                // 4 MiB is the size of the whole image. A file that claims 2^60 bytes may not
                // yield more than the disk holds, nor repeat clusters to reach its size.
                EXPECT_LE(v.Extracted(key).size(), std::size_t{4} << 20);
            }
        }
    }
}

TEST(ExFatStandard, HostileNamesStayInsideTheOutputFolder) {
    ExFatImageBuilder image;
    std::vector<std::uint8_t> root = Sets({{.name = u"..", .firstCluster = 10, .size = 3, .flags = 3},
                                           {.name = u"a\\b", .firstCluster = 10, .size = 3, .flags = 3},
                                           {.name = u"c:d", .firstCluster = 10, .size = 3, .flags = 3},
                                           {.name = u"x\x01y", .firstCluster = 10, .size = 3, .flags = 3},
                                           {.name = u"  spaced.txt ", .firstCluster = 10, .size = 3, .flags = 3}},
                                          ExFatImageBuilder::RootHead());
    image.Put({4}, root);
    // Cluster 10 is not marked in the bitmap, and five files share it: live files are read from
    // their first cluster whatever the bitmap says.
    image.Put({10}, {1, 2, 3});
    Volume v(image.Bytes());
    v.Standard();
    test::MemoryOutputFolder out;
    const auto saved = SaveFolder(v.parser, kNoEntryKey, out, u"OUT", u"ROOT/");
    // The output is keyed by path, so five entries also mean that no two of the cleaned names fell
    // together.
    EXPECT_EQ(out.files.size(), 5u);
    // The save trims the name; the entry keeps it as it stands.
    EXPECT_EQ(out.files.count(u"OUT/spaced.txt"), 1u);
    EXPECT_EQ(v.parser.SaveName(v.Find(u"  spaced.txt ")), u"spaced.txt");
    for (const auto& [path, file] : out.files) {
        EXPECT_TRUE(path.starts_with(u"OUT/"));
        // The search starts after "OUT/", so a slash found there would mean that a name had made a
        // subfolder.
        EXPECT_EQ(path.find(u'/', 4), std::u16string::npos);
        EXPECT_EQ(file.bytes, (std::vector<std::uint8_t>{1, 2, 3}));
    }
}

TEST(ExFatStandard, TimesAreUtcByTheStoredOffsetOrTheLocalZone) {
    struct Case {
        const char* what;
        std::uint8_t utcOffset;
        int zoneMinutes;
        int hourUtc, minuteUtc;  // of 1999-05-06
    };
    // Bit 0x80 says that the offset is valid; the low seven bits are a signed count of quarter
    // hours. 22 is 330 minutes, so 07:08 becomes 01:38 UTC; 0x80 - 20 is -20, or -300 minutes,
    // giving 12:08. The zones beside the valid offsets differ from them, which shows that the zone
    // counts only when the bit is clear.
    const Case cases[] = {
        {"offset +0 in any zone", 0x80, 330, 7, 8},
        {"offset +5:30", 0x80 | 22, -300, 1, 38},
        {"offset -5:00", 0x80 | (0x80 - 20), 0, 12, 8},
        {"no offset: the local zone", 0x00, 330, 1, 38},
        {"no offset in UTC", 0x00, 0, 7, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExFatImageBuilder image;
        // Day 40 does not fit its five bits: its top bit lands on the month's lowest bit, which 13
        // already sets, so the stamp reads month 13, day 8. The month is what makes it no date,
        // and its time comes out as 0.
        image.Put({4}, Sets({{.name = u"readme.txt", .utcOffset = c.utcOffset},
                             {.name = u"baddate", .stamp = ExFatStamp(2000, 13, 40, 7, 8, 8)}},
                            ExFatImageBuilder::RootHead()));
        Volume v(image.Bytes(), c.zoneMinutes);
        v.Standard();
        const std::int64_t readme = v.Find(u"readme.txt");
        const FileTimes times = v.parser.GetFileTimes(readme);
        CivilTime expected{1999, 5, 6, c.hourUtc, c.minuteUtc, 8};
        FileTime ticks = 0;
        ASSERT_TRUE(CivilToFileTime(expected, ticks));
        EXPECT_EQ(times.modification, ticks);
        EXPECT_EQ(times.creation, ticks);
        EXPECT_EQ(times.access, ticks);
        // The texts show the stamp as stored, whatever the zone.
        const EntryColumnTexts texts = v.parser.GetTimesText(readme);
        EXPECT_EQ(texts.modificationTime, u"05/06/1999  07:08 AM");
        EXPECT_EQ(texts.attributes, u"-A");
        EXPECT_EQ(v.parser.GetFileTimes(v.Find(u"baddate")).modification, 0u);
    }
}

TEST(ExFatStandard, EachEndHasItsSteps) {
    using K = EndStep::Kind;
    struct Case {
        const char* what;
        std::function<std::vector<std::uint8_t>()> image;
        ScanResult result;
        std::vector<EndStep> steps;
    };
    const EndStep refused{K::Box, BoxStyle::Titled, u"Selected Drive is not in exFat Format"};
    const EndStep back{K::EnableBack, BoxStyle::Titled, u""};
    // A failed scan and a finished one end with the same steps in the same order; only the text of
    // the first box differs. A refused volume stops after the Back step.
    auto end = [&](const char16_t* box) {
        return std::vector<EndStep>{{K::Box, BoxStyle::Titled, box}, back, {K::Placeholders, BoxStyle::Titled, u""},
                                    {K::RecycleNames, BoxStyle::Titled, u""}, {K::Status, BoxStyle::Titled, u"Processing done..."},
                                    {K::HideProgress, BoxStyle::Titled, u""}};
    };
    const Case cases[] = {
        {"another file system", [] { return std::vector<std::uint8_t>(1 << 20); }, ScanResult::NotThisFileSystem, {refused, back}},
        {"an unreadable boot sector", [] { return std::vector<std::uint8_t>(); }, ScanResult::NotThisFileSystem,
         {{K::Box, BoxStyle::Plain, u"cant read file"}, refused, back}},
        {"a root past the disk's end",
         [] {
             // The cut leaves the boot sector, the FAT and cluster 2, which ends at 135168. The
             // root in cluster 4 starts at 139264, so the volume is recognized and the scan fails
             // later, at the root.
             ExFatImageBuilder image;
             auto bytes = image.Bytes();
             bytes.resize(128 * 1024 + 4096);
             return bytes;
         },
         ScanResult::Failed, end(u"error...")},
        {"a sound volume", [] { return ExFatImageBuilder().Bytes(); }, ScanResult::Done, end(u"done...")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Volume v(c.image());
        // The volume list's size, not what is left of the image.
        v.parser.m_volumeInfo = VolumeInfo(u"FAT64", 0, VolumeInfo::kSizeTextFound, 4, 0);
        v.Standard();
        EXPECT_EQ(v.outcome.result, c.result);
        EXPECT_EQ(v.outcome.steps, c.steps);
    }
}

// ---- Advanced mode ----

TEST(ExFatAdvanced, OnePassFindsTheFatAndHeapCandidates) {
    Crafted crafted;
    std::vector<std::uint8_t>& bytes = crafted.image.Bytes();
    // Runs of 0xFF are what the heap search takes for a bitmap's start. These sectors lie in
    // clusters 7, 8, 10, 11, 12 and 13, which the crafted files leave alone. The real bitmap
    // starts with 0x85 (clusters 2, 4 and 9), so its heap can come only from a boot sector.
    // Sectors 340 and 350 are there to be left out: a maximum of 3 lets four hits through.
    for (const std::int64_t sector : {300, 310, 320, 330, 340, 350}) std::fill_n(bytes.begin() + sector * 512, 8, 0xFF);
    {
        Volume v(bytes);
        const CandidateResult found = v.parser.FindCandidates(v.reader.get(), 3);
        ASSERT_EQ(found.lists.size(), 2u);
        EXPECT_EQ(found.lists[0].label, u"FAT64_ENTRY");
        EXPECT_EQ(found.lists[0].offsets, (std::vector<std::int64_t>{65536}));
        EXPECT_EQ(found.lists[1].label, u"HEAP_OFFSET_ENTRY");
        // The boot sector passed: its heap replaces the first candidate.
        EXPECT_EQ(found.lists[1].offsets, (std::vector<std::int64_t>{131072, 310 * 512, 320 * 512, 330 * 512}));
        EXPECT_TRUE(found.boot.valid);
        // Holds the shift and not the count: 3 stands for 8 sectors, or 4096 bytes.
        EXPECT_EQ(found.boot.sectorsPerCluster, 3);
        EXPECT_TRUE(found.backupBoot.valid);
        EXPECT_FALSE(found.stopped);
    }
    {
        // Sector 0 lost: the backup's heap is appended.
        std::vector<std::uint8_t> noBoot = bytes;
        std::fill_n(noBoot.begin(), 512, 0);
        Volume v(noBoot);
        const CandidateResult found = v.parser.FindCandidates(v.reader.get(), 3);
        EXPECT_FALSE(found.boot.valid);
        EXPECT_TRUE(found.backupBoot.valid);
        EXPECT_EQ(found.lists[1].offsets, (std::vector<std::int64_t>{300 * 512, 310 * 512, 320 * 512, 330 * 512, 131072}));
    }
}

// Leaves the paths out, so that two trees can be compared when the same sets sit in different
// folders. As a multiset it still notices a set that is listed twice or lost.
std::multiset<std::u16string> Names(const Volume& v) {
    std::multiset<std::u16string> names;
    for (const auto& [path, key] : v.Listing()) names.insert(v.parser.Name(key));
    return names;
}

TEST(ExFatAdvanced, TheRebuildPlacesEverySetOnce) {
    Crafted crafted;
    Volume standard(crafted.image.Bytes());
    standard.Standard();
    Volume v(crafted.image.Bytes());
    // The search has to come first: the first and last numbers of the choice are positions in the
    // lists it leaves in the parser, and the middle one is the cluster shift. Here heap 0 is the
    // boot sector's.
    v.parser.FindCandidates(v.reader.get(), 3);
    const ScanOutcome outcome = v.parser.Rebuild(AdvancedChoice{0, 3, 0}, u"ROOT");
    EXPECT_EQ(outcome.result, ScanResult::Done);
    EXPECT_EQ(outcome.steps.back().kind, EndStep::Kind::HideProgress);
    // Every set once, in its folder; what the root's later clusters hold is an orphan. Sets
    // split between clusters that are not neighbours on the disk are read along the chains.
    std::multiset<std::u16string> expected = Names(standard);
    expected.insert(u"ORPHAN ENTRY");
    EXPECT_EQ(Names(v), expected);
    EXPECT_NE(v.Find(u"ORPHAN ENTRY/NoChain/n79"), kNoEntryKey);
    EXPECT_NE(v.Find(u"ORPHAN ENTRY/Chained/entry number 59"), kNoEntryKey);
    EXPECT_NE(v.Find(u"ORPHAN ENTRY/olddir/inside.bin"), kNoEntryKey);
    EXPECT_NE(v.Find(u"ORPHAN ENTRY/tailrxx"), kNoEntryKey);
    EXPECT_NE(v.Find(u"rA"), kNoEntryKey);
    EXPECT_FALSE(v.parser.IsDeleted(v.Find(u"ORPHAN ENTRY/")));
    EXPECT_EQ(v.Extracted(v.Find(u"ORPHAN ENTRY/live71.bin")), crafted.live);
    // Its File entry lies in the root's first cluster, so it stays at the top level although its
    // name entry is in the next cluster of the chain.
    EXPECT_EQ(v.Extracted(v.Find(u"straddling.txt")), Bytes(5000, 1));
    EXPECT_NE(v.Find(u"ORPHAN ENTRY/Chained/entry number 42"), kNoEntryKey);
    // The same object rebuilt again gives the same tree.
    const auto first = v.Listing();
    // The records and the tree have to be cleared before the second run; otherwise every set would
    // show up twice.
    v.parser.Rebuild(AdvancedChoice{0, 3, 0}, u"ROOT");
    EXPECT_EQ(v.Listing(), first);
}

TEST(ExFatAdvanced, TheSweepReadsAcrossChunksAndTakesTheFirstLabel) {
    ExFatImageBuilder image(std::int64_t{12} << 20);
    // A set whose File entry is the last slot before 10 MiB, at the end of the root's second
    // cluster, running on into its third.
    const std::int64_t chunkEnd = std::int64_t{10} << 20;
    // Gives cluster 2529, which ends exactly at 10 MiB; the next one starts there. Taking off 32
    // selects the cluster that holds the last slot and not the one after it.
    const auto cluster = static_cast<std::uint32_t>((chunkEnd - 32 - ExFatImageBuilder::kHeapSector * 512) / 4096 + 2);
    image.Chain({4, cluster, cluster + 1});
    std::vector<std::uint8_t> root = ExFatImageBuilder::RootHead();
    // Pads the root to 8160 bytes, which is slot 127 of the second cluster. The 24-character name
    // needs two name entries, so the set's other three entries all lie past the 10 MiB mark.
    root.resize(4096 + 4064, 0);
    root = Sets({{.name = u"across the chunk end.txt"}}, root);
    std::vector<std::uint8_t> label = ExFatImageBuilder::RootHead();
    label.resize(32);
    std::copy(label.begin(), label.end(), root.begin() + 4096);  // a second label, later on the disk
    root.resize(4096 + 4064 + 32 * 5);
    image.Put({4, cluster, cluster + 1}, root);
    Volume v(image.Bytes());
    v.parser.FindCandidates(v.reader.get(), 3);
    v.parser.SetClusterShift(3);
    v.parser.ScanDirEntries();
    // Exactly one: a set that crosses the chunk's end must be neither missed nor found again from
    // the next chunk.
    ASSERT_EQ(v.parser.m_foundSets.size(), 1u);
    EXPECT_EQ(v.parser.m_foundSets[0], chunkEnd - 32);
    EXPECT_EQ(v.parser.m_nVolumeLabelPos, ExFatImageBuilder::kHeapSector * 512 + 2 * 4096);
    // A sweep that meets no label starts over from none.
    std::vector<std::uint8_t> noLabels = image.Bytes();
    // Clearing the type byte is enough to make both 0x83 label entries disappear from the sweep.
    noLabels[static_cast<std::size_t>(image.ClusterOffset(4))] = 0;
    noLabels[static_cast<std::size_t>(image.ClusterOffset(cluster))] = 0;
    Volume again(noLabels);
    again.parser.SetClusterShift(3);
    again.parser.ScanDirEntries();
    EXPECT_EQ(again.parser.m_nVolumeLabelPos, 0);
}

TEST(ExFatAdvanced, ChoicesThatBuildNothingSaySo) {
    struct Case {
        const char* what;
        AdvancedChoice choice;
        ScanResult result;
        const char16_t* box;
        std::size_t records;
    };
    // -1 means not chosen. The crafted image holds 264 sets, so 200 is a lower bound that shows
    // the heap was read, not an exact count; the choices that fail are checked by their empty top
    // level instead.
    const Case cases[] = {
        // Without a FAT the sets in the heap are read all the same.
        {"no FAT chosen", {-1, 3, 0}, ScanResult::Done, u"Scanning process completed...", 200},
        {"a heap position outside the list", {0, 3, 9}, ScanResult::Failed, kNothingRebuiltText, 0},
        {"no heap chosen", {0, 3, -1}, ScanResult::Failed, kNothingRebuiltText, 0},
        {"a shift past 16", {0, 17, 0}, ScanResult::Failed, u"Cluster size not supported", 0},
        {"both chosen", {0, 3, 0}, ScanResult::Done, u"Scanning process completed...", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Crafted crafted;
        Volume v(crafted.image.Bytes());
        v.parser.FindCandidates(v.reader.get(), 3);
        const ScanOutcome outcome = v.parser.Rebuild(c.choice, u"ROOT");
        EXPECT_EQ(outcome.result, c.result);
        std::vector<std::u16string> boxes;
        for (const EndStep& step : outcome.steps)
            if (step.kind == EndStep::Kind::Box) boxes.push_back(step.text);
        // Comparing the whole list also fails if a second box is shown.
        EXPECT_EQ(boxes, std::vector<std::u16string>{c.box});
        if (c.result == ScanResult::Failed) {
            // Never called complete: the reason is the box, the status and what engine-probe says.
            EXPECT_EQ(outcome.reason, c.box);
            EXPECT_EQ(outcome.steps, ScanOutcome::NothingRebuilt(c.box).steps);
        }
        EXPECT_GE(v.parser.m_entries.Size(), c.records);
        if (c.records == 0) {
            EXPECT_TRUE(v.parser.TopLevelKeys().empty());
        }
    }
}

TEST(ExFatAdvanced, StopInTheSearchesKeepsWhatWasFound) {
    Crafted crafted;
    Volume v(crafted.image.Bytes());
    // Requested before the search starts, so the test also shows that neither FindCandidates nor
    // Rebuild clears the request on entry.
    v.parser.m_bStop.RequestStop();
    const CandidateResult found = v.parser.FindCandidates(v.reader.get(), 3);
    EXPECT_TRUE(found.stopped);
    // The stop request stays for the rebuild, which ends at once.
    EXPECT_TRUE(v.parser.m_bStop.StopRequested());
    EXPECT_EQ(v.parser.Rebuild(AdvancedChoice{0, 3, 0}, u"ROOT").result, ScanResult::Stopped);
}

}  // namespace
}  // namespace vanterra
