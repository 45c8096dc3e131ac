// The NTFS parser over small volumes built in memory: linking, the tree, damaged boot
// sectors and extraction.
#include "engine/fs/ntfs/ntfs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "engine/disk/MemoryDiskReader.h"
#include "engine/scan/ForEachEntry.h"
#include "tests/support/RecordingSinks.h"
#include "tests/support/FsFakes.h"
#include "tests/support/NtfsImageBuilder.h"
#include "tests/support/TestImages.h"

namespace vanterra {
namespace {

using test::RecordBuilder;
using test::VolumeBuilder;

struct Scan {
    std::unique_ptr<MemoryDiskReader> reader;
    ntfs parser;
    test::RecordingTree tree;
    test::FakeIcons icons;
    test::RecordingStatus status;
    test::RecordingProgress progress;

    // With run set, this carries out the full scan in the order the parser needs: Init, boot
    // sector, table location, records, then linking. Passing false leaves the parser wired but
    // idle, so a test can step in between the stages. The image is taken by value, so later edits
    // to the caller's copy don't reach this reader.
    explicit Scan(std::vector<std::uint8_t> image, bool run = true) : reader(std::make_unique<MemoryDiskReader>(std::move(image))) {
        parser.m_pTree = &tree;
        parser.m_pIcons = &icons;
        parser.m_pStatusWnd = &status;
        parser.m_hNotifyWnd = &progress;
        parser.m_pReader = reader.get();
        parser.m_volumeInfo.m_strSize = u"1   MB";
        parser.SetLocalTime(std::make_unique<test::UtcTime>());
        if (!run) return;
        parser.Init(reader.get(), u"ROOT");
        parser.CheckBootSector();
        parser.LocateMft();
        parser.ReadMftRecords();
        parser.ParseAllEntries();
    }

    // Every entry as "path" (folders end in "/"), in tree order.
    std::vector<std::u16string> Paths() const {
        std::vector<std::u16string> out;
        ForEachEntry(parser, [&](const std::u16string& path, std::int64_t) { out.push_back(path); });
        return out;
    }
};

// Records 16 to 19 hold a folder, a file inside it, an entry whose flags are 0 (not in use, so
// deleted) and a name without an extension. Parent 5 is the NTFS root directory. $MFT isn't put
// here, yet the scans list it, so it comes with the builder.
VolumeBuilder BasicVolume() {
    VolumeBuilder v;
    v.Put(16, RecordBuilder(16, 3).StandardInformation(1, 2, 3).FileName(5, u"dir", true).Build());
    v.Put(17, RecordBuilder(17).StandardInformation(1, 2, 3).FileName(16, u"a.txt").Resident(0x80, {'a', '\n'}).Build());
    v.Put(18, RecordBuilder(18, 0).StandardInformation(1, 2, 3).FileName(5, u"gone.txt").Build());
    v.Put(19, RecordBuilder(19).StandardInformation(1, 2, 3).FileName(5, u"noext").Build());
    return v;
}

TEST(NtfsParser, LinksAndFillsTheTopLevel) {
    auto v = BasicVolume();
    Scan s(v.Image());
    // The folder index appended for orphans is listed even when nothing hangs under it.
    EXPECT_EQ(s.Paths(), (std::vector<std::u16string>{u"$MFT", u"dir/", u"dir/a.txt", u"gone.txt", u"noext", u"ORPHAN_ENTRY/"}));
    const auto& calls = s.tree.calls;
    // Seven calls are one insert for the root, five for its direct children and one expand.
    // dir/a.txt is in the paths but not in the tree calls, because only the top level is filled at
    // this point.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0].text, u"ROOT");
    EXPECT_EQ(calls[0].parent, kNoTreeItem);
    EXPECT_EQ(calls[0].image, 1);
    // Only gone.txt is red, as its record is not in use. The orphan folder's key is 32 because the
    // table holds records 0 to 31 and that folder takes the next index.
    const struct {
        const char16_t* text;
        int image;
        std::int64_t key;
        bool red;
    } expected[] = {{u"$MFT", 2, 0, false}, {u"dir", 1, 16, false}, {u"gone.txt", 13, 18, true},
                    {u"noext", 2, 19, false}, {u"ORPHAN_ENTRY", 1, 32, false}};
    // Call 0 is the root insert, so row k of the table is compared with call k + 1.
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(calls[k + 1].what, "insert");
        EXPECT_EQ(calls[k + 1].parent, calls[0].item);
        EXPECT_EQ(calls[k + 1].text, expected[k].text);
        EXPECT_EQ(calls[k + 1].image, expected[k].image) << k;
        EXPECT_EQ(calls[k + 1].key, expected[k].key);
        EXPECT_EQ(calls[k + 1].red, expected[k].red);
    }
    EXPECT_EQ(calls[6].what, "expand");
    EXPECT_EQ(calls[6].item, calls[0].item);
    const auto texts = s.status.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"boot sector is fine.Getting run of mft entry..."), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"parsing MFT entry 31..."), texts.end());
    // The 16 matches the cluster where the table starts, not its length: 32 records of 1024 bytes
    // fill 8 clusters of 4096.
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"parsing 16 cluster of MFT run."), texts.end());
}

// Parent references that lead nowhere usable: a two-folder cycle, a number past the table, a
// negative one, a file as parent, a folder that is its own parent, and the orphan folder's own
// index. Each entry must still be listed exactly once, and the walk must end.
TEST(NtfsParser, HostileParentsEachEntryOnce) {
    VolumeBuilder v;
    v.Put(16, RecordBuilder(16, 3).FileName(17, u"cycA", true).Build());
    v.Put(17, RecordBuilder(17, 3).FileName(16, u"cycB", true).Build());
    v.Put(18, RecordBuilder(18).FileName(900, u"far.txt").Build());
    v.Put(19, RecordBuilder(19).FileName(-3, u"neg.txt").Build());
    v.Put(20, RecordBuilder(20).FileName(21, u"underfile.txt").Build());  // parent comes later and is a file
    v.Put(21, RecordBuilder(21).FileName(5, u"plain.txt").Build());
    v.Put(22, RecordBuilder(22, 3).FileName(22, u"self", true).Build());
    v.Put(23, RecordBuilder(23).FileName(32, u"pseudo.txt").Build());  // 32: the orphan folder's index
    Scan s(v.Image());
    // Orphans come out with the highest record first: 23, 22, 20, 19, 18, 16. The cycle is cut at
    // record 16, so cycA hangs under the orphan folder and cycB (17) keeps its place below cycA.
    EXPECT_EQ(s.Paths(), (std::vector<std::u16string>{
                             u"$MFT", u"plain.txt", u"ORPHAN_ENTRY/", u"ORPHAN_ENTRY/pseudo.txt", u"ORPHAN_ENTRY/self/", u"ORPHAN_ENTRY/underfile.txt",
                             u"ORPHAN_ENTRY/neg.txt", u"ORPHAN_ENTRY/far.txt", u"ORPHAN_ENTRY/cycA/",
                             u"ORPHAN_ENTRY/cycA/cycB/"}));
}

// The last number given to FileName is the NTFS name space: 0 POSIX, 1 Win32, 2 DOS. A Win32 name
// beats the DOS one beside it, and a DOS name is used when it is the only one.
TEST(NtfsParser, NamesFromTheLongNameAndParentFromTheSameAttribute) {
    VolumeBuilder v;
    v.Put(16, RecordBuilder(16, 3).FileName(5, u"d1", true).Build());
    v.Put(17, RecordBuilder(17).FileName(5, u"LongFileNameDocument.txt", false, 1).FileName(5, u"LONGFI~1.TXT", false, 2).Build());
    v.Put(18, RecordBuilder(18).FileName(5, u"DOSONLY.TXT", false, 2).Build());
    // A hard link: the second name lives in another folder.
    v.Put(19, RecordBuilder(19).FileName(5, u"small.txt", false, 0).FileName(16, u"small_link.txt", false, 0).Build());
    Scan s(v.Image());
    // small.txt appears once, at the top level, because its first name and that name's parent are
    // taken together. Mixing the two attributes would give d1/small.txt, and the second link is
    // not listed.
    EXPECT_EQ(s.Paths(), (std::vector<std::u16string>{u"$MFT", u"d1/", u"LongFileNameDocument.txt", u"DOSONLY.TXT",
                                                      u"small.txt", u"ORPHAN_ENTRY/"}));
}

TEST(NtfsParser, NoRootStillShowsEverythingUnderOrphans) {
    VolumeBuilder v;
    // Overwrites record 5 with a folder of another name, so the record number alone does not make
    // it the root.
    v.Put(5, RecordBuilder(5, 3).FileName(5, u"notroot", true).Build());
    v.Put(16, RecordBuilder(16).FileName(5, u"x.txt").Build());
    Scan s(v.Image());
    const auto paths = s.Paths();
    EXPECT_EQ(paths.front(), u"ORPHAN_ENTRY/");
    EXPECT_EQ(s.parser.TopLevelKeys().size(), 1u);
    // x.txt still finds its parent by number 5, so it stays below notroot while notroot itself
    // moves under the orphan folder.
    EXPECT_NE(std::find(paths.begin(), paths.end(), u"ORPHAN_ENTRY/notroot/x.txt"), paths.end());
}

TEST(NtfsParser, StopBeforeReadingReadsNothing) {
    auto v = BasicVolume();
    Scan s(v.Image(), false);
    s.parser.Init(s.reader.get(), u"ROOT");
    s.parser.CheckBootSector();
    s.parser.LocateMft();
    // The stop comes after the table is located but before any record is read, so ReadMftRecords
    // has to check it before its first entry. Not even the orphan folder may be added.
    s.parser.m_bStop.RequestStop();
    s.parser.ReadMftRecords();
    EXPECT_TRUE(s.parser.m_entries.Empty());
}

// Runs LocateMft on a second thread while paused, then either resumes or stops it. A stop must
// also wake the paused wait, or join would hang.
TEST(NtfsParser, PausedSweepWaitsForResumeOrStop) {
    auto v = BasicVolume();
    auto image = v.Image();
    // Without a readable boot sector LocateMft has to sweep the disk, which is the loop that
    // honours the pause.
    std::fill(image.begin(), image.begin() + 512, 0);
    for (const bool resume : {true, false}) {
        Scan s(image, false);
        s.parser.Init(s.reader.get(), u"ROOT");
        s.parser.CheckBootSector();
        s.parser.m_bStop.Pause();
        std::atomic<bool> done{false};
        // Starts as true so that the stop case passes only if LocateMft really returned false. It
        // is a plain bool because it is read only after join; done is atomic because it is read
        // while the worker runs.
        bool found = true;
        std::thread worker([&] {
            found = s.parser.LocateMft();
            done = true;
        });
        // Gives the worker time to finish the sweep if it ignored the pause; this small image
        // would take far less than 100 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(done.load());
        if (resume)
            s.parser.m_bStop.Resume();
        else
            s.parser.m_bStop.RequestStop();
        worker.join();
        EXPECT_EQ(found, resume);
    }
}

// Three stages of damage, each on a fresh copy of the image: a backup boot sector exists, only
// $MFT can be found, and not even $MFT is left.
TEST(NtfsParser, DamagedBootSectorUsesBackupThenSweep) {
    auto v = BasicVolume();
    // Both iterators must belong to the same vector, which holds because Image() returns a
    // reference to the builder's own buffer.
    const std::vector<std::uint8_t> boot(v.Image().begin(), v.Image().begin() + 512);
    // The backup in the last sector.
    {
        auto image = v.Image();
        std::copy(boot.begin(), boot.end(), image.end() - 512);
        std::fill(image.begin(), image.begin() + 512, 0);
        Scan s(image);
        EXPECT_EQ(s.Paths().size(), 6u);
        const auto texts = s.status.Texts();
        // The sweep text must be missing here; finding six paths alone would not show that the
        // backup was used.
        EXPECT_EQ(std::find(texts.begin(), texts.end(), u"boot sector corrupt.Scanning for first mft entry..."), texts.end());
    }
    // No backup: the sweep finds $MFT by record number and its own offset, with the cluster size.
    {
        auto image = v.Image();
        std::fill(image.begin(), image.begin() + 512, 0);
        Scan s(image);
        // No boot sector is left to give the cluster size. The volume itself agrees with 4096:
        // record 0 lies at byte 65536 and its run starts at cluster 16, and 65536 / 16 = 4096.
        EXPECT_EQ(s.parser.m_nClusterSize, 4096);
        EXPECT_EQ(s.Paths(), (std::vector<std::u16string>{u"$MFT", u"dir/", u"dir/a.txt", u"gone.txt", u"noext",
                                                          u"ORPHAN_ENTRY/"}));
        const auto texts = s.status.Texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), u"boot sector corrupt.Scanning for first mft entry..."), texts.end());
        EXPECT_NE(std::find(texts.begin(), texts.end(), u"found mft entry.getting its run ..."), texts.end());
    }
    // No $MFT anywhere: the records found are linked as Deep mode links them.
    {
        auto image = v.Image();
        std::fill(image.begin(), image.begin() + 512, 0);
        // Clears only record 0; the 31 records after it stay readable.
        std::fill(image.begin() + VolumeBuilder::RecordOffset(0), image.begin() + VolumeBuilder::RecordOffset(1), 0);
        Scan s(image);
        const auto paths = s.Paths();
        EXPECT_EQ(s.parser.TopLevelKeys().size(), 1u);
        EXPECT_EQ(paths.front(), u"ORPHAN_ENTRY/");
        EXPECT_NE(std::find(paths.begin(), paths.end(), u"ORPHAN_ENTRY/dir/a.txt"), paths.end());
        // gone.txt names record 5 as its parent but lands in dir, because this mode links a file
        // to the folder that precedes it on disk.
        EXPECT_NE(std::find(paths.begin(), paths.end(), u"ORPHAN_ENTRY/dir/gone.txt"), paths.end());
    }
}

// The times sit at the edges of the 12-hour clock: 00:05 must print as 12:05 AM, 12:05 as 12:05 PM
// and 13:05 as 01:05 PM. They are given in the order creation, modification, access.
TEST(NtfsParser, RowTextsFromTheSummary) {
    VolumeBuilder v;
    // 2020-01-01 00:05, 2020-02-02 12:05, 2020-03-03 13:05 UTC.
    v.Put(16, RecordBuilder(16).StandardInformation(0x01D5C0371BD55E00ull, 0x01D5D9C0FE423E00ull, 0x01D5F15C586B2600ull)
                  .FileName(5, u"times.txt", false, 1, 0x0201).Resident(0x80, std::vector<std::uint8_t>(700, 'x')).Build());
    Scan s(v.Image());
    const auto texts = s.parser.GetTimesText(16);
    EXPECT_EQ(texts.creationTime, u"01/01/2020  12:05 AM");
    EXPECT_EQ(texts.modificationTime, u"02/02/2020  12:05 PM");
    EXPECT_EQ(texts.accessTime, u"03/03/2020  01:05 PM");
    // 0x0201 is read-only (0x0001) plus sparse (0x0200), so the S here comes from the sparse bit
    // and not from the system bit, 0x0004.
    EXPECT_EQ(texts.attributes, u"-R-S");
    EXPECT_EQ(s.parser.GetSizeText(16), u"700 Bytes");
    // The orphan folder has no record behind it, so its times are zero, and zero in Windows file
    // time is the start of 1601.
    const auto orphan = s.parser.GetTimesText(s.parser.m_nOrphanIndex);
    EXPECT_EQ(orphan.creationTime, u"01/01/1601  12:00 AM");
    EXPECT_EQ(orphan.attributes, u"");
}

// Makes test bytes that differ from cluster to cluster. 31 * 4096 is a multiple of 256, so without
// the k / 4096 term each cluster would hold the same bytes and a swapped or repeated cluster would
// go unnoticed.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<std::uint8_t>(seed + k * 31 + k / 4096);
    return bytes;
}

// Extracts one entry for each way content can be stored, and checks name, bytes, counts and times
// of the result.
TEST(NtfsParser, ExtractPaths) {
    VolumeBuilder v;
    const auto plain = Pattern(3 * 4096 + 100, 1);
    v.PutBytes(100 * 4096, plain);
    // Resident value that crosses the sector end at 510.
    std::vector<std::uint8_t> res(600);
    for (std::size_t k = 0; k < res.size(); ++k) res[k] = static_cast<std::uint8_t>(k);
    // The blanks around the name are there on purpose: the file is expected as /out/res.bin.
    v.Put(16, RecordBuilder(16).StandardInformation(11, 22, 33).FileName(5, u" res.bin ").Resident(0x80, res).Build());
    // In the run list, 0x11 means one length byte and one offset byte, so this is 4 clusters at
    // cluster 100, and 0x00 ends the list. The size, 3 * 4096 + 100, ends inside the fourth
    // cluster.
    v.Put(17, RecordBuilder(17).FileName(5, u"plain.bin").NonResident(0x80, 0, 3, {0x11, 0x04, 100, 0x00}, static_cast<std::int64_t>(plain.size())).Build());
    // Sparse middle, and an initialized size below the real size.
    v.Put(18, RecordBuilder(18).FileName(5, u"sparse.bin")
                  .NonResident(0x80, 0, 3, {0x11, 0x02, 100, 0x01, 0x01, 0x11, 0x01, 0x03, 0x00}, 4 * 4096, 4096 + 10).Build());
    // An alternate stream must not replace the content.
    v.Put(19, RecordBuilder(19).FileName(5, u"ads.txt").Resident(0x80, {'m', 'a', 'i', 'n', '\n'})
                  .Resident(0x80, {'z', 'o', 'n', 'e'}, u"Zone.Identifier").Build());
    // LCN 0 is read, not taken as sparse.
    v.Put(20, RecordBuilder(20).FileName(5, u"$Boot").NonResident(0x80, 0, 0, {0x11, 0x01, 0x00, 0x00}, 512).Build());
    // A folder has no data stream, yet extracting it succeeds and gives an empty file.
    v.Put(21, RecordBuilder(21, 3).StandardInformation(7, 8, 9).FileName(5, u"folder", true).Build());
    Scan s(v.Image());
    test::MemoryOutputFolder out;
    const struct {
        std::int64_t index;
        const char16_t* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {16, u"res.bin", res},
        {17, u"plain.bin", plain},
        {18, u"sparse.bin", [&] {
             // The runs are 2 clusters at 100, 1 sparse, then 1 at 100 + 3 = 103. Only the first
             // 4096 + 10 bytes are initialized, so the rest reads as zeros up to the full 16384,
             // even where a cluster is allocated.
             std::vector<std::uint8_t> b(4 * 4096, 0);
             std::copy(plain.begin(), plain.begin() + 4096 + 10, b.begin());
             return b;
         }()},
        {19, u"ads.txt", {'m', 'a', 'i', 'n', '\n'}},
        {20, u"$Boot", std::vector<std::uint8_t>(v.Image().begin(), v.Image().begin() + 512)},
        {21, u"folder", {}},
    };
    for (const auto& c : cases) {
        const DumpResult r = s.parser.Extract(c.index, out, u"/out", u"");
        ASSERT_TRUE(r.ok) << c.index;
        EXPECT_EQ(r.path, std::u16string(u"/out/") + c.name);
        const auto& file = out.files[r.path];
        EXPECT_EQ(file.bytes, c.bytes) << c.index;
        EXPECT_EQ(r.bytesWritten, c.bytes.size());
        // Zeros from sparse runs or from beyond the initialized size are true content. zeroBytes
        // counts only bytes that could not be obtained.
        EXPECT_EQ(r.zeroBytes, 0u);
        EXPECT_TRUE(file.closed);
    }
    // The raw time values pass from the record to the output file unchanged, in the same order.
    EXPECT_EQ(out.files[u"/out/res.bin"].times.creation, 11u);
    EXPECT_EQ(out.files[u"/out/res.bin"].times.modification, 22u);
    EXPECT_EQ(out.files[u"/out/res.bin"].times.access, 33u);
}

TEST(NtfsParser, ExtractFailuresCreateNothing) {
    VolumeBuilder v;
    v.Put(16, RecordBuilder(16).FileName(5, u"x.txt").Resident(0x80, {'x'}).Build());
    // Two clusters are promised, VCN 0 to 1 and 8192 bytes, but the run list maps only the first.
    v.Put(17, RecordBuilder(17).FileName(5, u"lost.bin").NonResident(0x80, 0, 1, {0x11, 0x01, 100, 0x00}, 8192).Build());
    v.Put(18, RecordBuilder(18).FileName(5, u"baad.txt").Resident(0x80, {'b'}).Build());
    auto image = v.Image();
    // The scan works on its own copy, so the edit of image below leaves s.reader with the intact
    // record.
    Scan s(image);
    test::MemoryOutputFolder out;
    // Record 18 stops being "FILE" after the scan.
    std::memcpy(&image[static_cast<std::size_t>(VolumeBuilder::RecordOffset(18))], "BAAD", 4);
    MemoryDiskReader changed(image);
    // Extract reads the record again through m_pReader instead of relying on the scan, so the
    // swapped reader is enough to make it fail.
    s.parser.m_pReader = &changed;
    EXPECT_FALSE(s.parser.Extract(18, out, u"/o", u"").ok);
    // The good reader goes back in, so that the following calls fail because of their index and
    // not because of the disk.
    s.parser.m_pReader = s.reader.get();
    EXPECT_FALSE(s.parser.Extract(s.parser.m_nOrphanIndex, out, u"/o", u"").ok);
    EXPECT_FALSE(s.parser.Extract(-1, out, u"/o", u"").ok);
    EXPECT_FALSE(s.parser.Extract(1000, out, u"/o", u"").ok);
    EXPECT_FALSE(s.parser.Extract(3, out, u"/o", u"").ok);  // an unnamed record
    // Has to be checked before the next Extract, which does create a file.
    EXPECT_TRUE(out.files.empty());
    // VCN 1 has no run: written as zeros, counted, the length stays the real size.
    const DumpResult r = s.parser.Extract(17, out, u"/o", u"");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytesWritten, 8192u);
    EXPECT_EQ(r.zeroBytes, 4096u);
}

TEST(NtfsParser, ExtractLosesOnlyTheSectorsItCannotRead) {
    // A 300,000-byte file at cluster 100, once plain and once with the compression flag (its
    // units all allocated, so stored as they lie).
    VolumeBuilder v;
    // 74 clusters are 303104 bytes, the smallest whole number of clusters that holds 300000.
    const auto data = Pattern(74 * 4096, 5);
    v.PutBytes(100 * 4096, data);
    v.Put(16, RecordBuilder(16).FileName(5, u"plain.bin").NonResident(0x80, 0, 73, {0x11, 74, 100, 0x00}, 300000).Build());
    // Exponent 4 gives units of 16 clusters, so 80 clusters are 5 full units. NTFS stores a unit
    // with all its clusters allocated uncompressed, which lets both files share the same bytes on
    // disk.
    v.Put(17, RecordBuilder(17).FileName(5, u"packed.bin")
                  .NonResident(0x80, 0, 79, {0x11, 80, 100, 0x00}, 300000, -1, 0x0001, 4).Build());
    Scan s(v.Image());
    // Cluster 100 starts at sector 800, so sector 809 covers file bytes 4608 to 5119. In the
    // second case the count is 300000 and not 303104, because bytes past the end of the file are
    // not counted.
    const struct {
        const char* what;
        std::uint64_t from, to;  // the volume bytes that cannot be read
        std::uint64_t zeroBytes;
    } cases[] = {
        {"one sector, 5,000 bytes in", 809 * 512, 810 * 512, 512},
        {"the whole file", 100 * 4096, 174 * 4096, 300000},
    };
    for (const auto& c : cases) {
        MemoryDiskReader failing(
            std::make_shared<test::FailingRange>(std::make_shared<MemoryByteSource>(v.Image()), c.from, c.to));
        // The failing reader lives for one pass of the loop, so the parser must be pointed at the
        // new one before it reads anything.
        s.parser.m_pReader = &failing;
        std::vector<std::uint8_t> expected(data.begin(), data.begin() + 300000);
        // Builds the expected content by zeroing just the lost bytes that fall inside the file;
        // the tail of the last cluster is skipped.
        for (std::uint64_t k = c.from; k < c.to; ++k)
            if (k >= 100 * 4096 && k < 100 * 4096 + 300000) expected[k - 100 * 4096] = 0;
        for (const std::int64_t index : {16, 17}) {
            test::MemoryOutputFolder out;
            const DumpResult r = s.parser.Extract(index, out, u"/o", u"");
            EXPECT_TRUE(r.ok) << c.what << index;
            EXPECT_EQ(r.bytesWritten, 300000u) << c.what << index;
            EXPECT_EQ(r.zeroBytes, c.zeroBytes) << c.what << index;
            EXPECT_TRUE(out.files[r.path].bytes == expected) << c.what << index;
        }
    }
}

TEST(NtfsParser, ResidentBytesInASectorOfTheRecordThatCannotBeReadAreReported) {
    // A 600-byte value kept in its record crosses the record's second sector; with that sector
    // unreadable its bytes there are zeros, and are counted as such.
    VolumeBuilder v;
    const auto value = Pattern(600, 3);
    v.Put(16, RecordBuilder(16).FileName(5, u"kept.txt").Resident(0x80, value).Build());
    Scan s(v.Image());
    const auto second = static_cast<std::uint64_t>(VolumeBuilder::RecordOffset(16) + 512);
    // The first row is an empty range, from equal to to, as a control with no loss.
    const struct {
        const char* what;
        std::uint64_t from, to;
    } cases[] = {{"every sector read", 0, 0}, {"the second sector lost", second, second + 512}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryDiskReader failing(
            std::make_shared<test::FailingRange>(std::make_shared<MemoryByteSource>(v.Image()), c.from, c.to));
        s.parser.m_pReader = &failing;
        NtfsRecordView view;
        // The record must load even though its second sector could not be read; refusing it would
        // lose the bytes in the first sector too.
        ASSERT_TRUE(s.parser.LoadEntryRecord(16, view));
        const NtfsAttribute* data = view.UnnamedData();
        ASSERT_NE(data, nullptr);
        // valueOffset counts from the start of the record, so the part of the value beyond byte
        // 512 is lost. With an offset of 200, for example, it would be 200 + 600 - 512 = 288
        // bytes.
        const std::uint64_t lost = c.to > c.from ? data->valueOffset + 600 - 512 : 0;
        test::MemoryOutputFolder out;
        const DumpResult r = s.parser.Extract(16, out, u"/o", u"");
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.bytesWritten, 600u);
        EXPECT_EQ(r.zeroBytes, lost);
        const auto& bytes = out.files[r.path].bytes;
        ASSERT_EQ(bytes.size(), 600u);
        // Only the part before the lost tail is compared with the original value.
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(lost), value.begin()));
    }
}

TEST(NtfsParser, NamesOfTheLongestLengthAreKept) {
    // 255 UTF-16 units is the longest name NTFS allows, not a mark of an unused name.
    const std::u16string longest = std::u16string(251, u'n') + u".txt";
    VolumeBuilder v;
    v.Put(16, RecordBuilder(16).FileName(5, longest).Resident(0x80, {'x'}).Build());
    // 254 units, one below the limit, on a folder, to check the neighbouring length as well.
    v.Put(17, RecordBuilder(17, 3).FileName(5, longest.substr(0, 254), true).Build());
    Scan s(v.Image());
    EXPECT_EQ(s.Paths(), (std::vector<std::u16string>{u"$MFT", longest, longest.substr(0, 254) + u"/", u"ORPHAN_ENTRY/"}));
}

TEST(NtfsParser, AnEmptyNonResidentAttributeListNamesNothing) {
    VolumeBuilder v;
    // An attribute list (0x20) with VCNs 0 to -1 covers no clusters, and its run list ends at
    // once. The name and data in the record itself must then still be used.
    v.Put(16, RecordBuilder(16).FileName(5, u"listed.txt").NonResident(0x20, 0, -1, {0x00}, 0).Resident(0x80, {'o', 'k'}).Build());
    Scan s(v.Image());
    EXPECT_EQ(s.Paths(), (std::vector<std::u16string>{u"$MFT", u"listed.txt", u"ORPHAN_ENTRY/"}));
    test::MemoryOutputFolder out;
    const DumpResult r = s.parser.Extract(16, out, u"/o", u"");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(out.files[u"/o/listed.txt"].bytes, (std::vector<std::uint8_t>{'o', 'k'}));
    NtfsRecordView view;
    ASSERT_TRUE(s.parser.LoadEntryRecord(16, view));
    EXPECT_TRUE(s.parser.ReadAttributeList(view).empty());
}

TEST(NtfsParser, BootGeometryOutsideNtfsCountsAsDamaged) {
    // 0x0B holds the bytes per sector and 0x0D the sectors per cluster. 256 and 8192 fall outside
    // 512 to 4096, while 1000 and 3 are no powers of two. Values such as 0xFD are negative
    // exponents: -3 gives 8 sectors, and 8 * 512 is the volume's real cluster size of 4096.
    const struct {
        std::size_t offset;
        std::uint64_t value;
        std::size_t width;
        bool damaged;
    } cases[] = {
        {0x0B, 256, 2, true},  {0x0B, 8192, 2, true}, {0x0B, 1000, 2, true}, {0x0D, 3, 1, true},
        {0x0D, 0, 1, true},    {0x0D, 0xEC, 1, true},  // 2^20 sectors per cluster
        {0x0D, 0xFD, 1, false},  // 2^3 sectors per cluster
        {0x0B, 512, 2, false},
    };
    for (const auto& c : cases) {
        auto v = BasicVolume();
        // Patches the builder's own buffer, so a new volume is built for each case.
        StoreLe(v.Image().data() + c.offset, c.value, c.width);
        Scan s(v.Image());
        const auto texts = s.status.Texts();
        const bool swept =
            std::find(texts.begin(), texts.end(), u"boot sector corrupt.Scanning for first mft entry...") != texts.end();
        EXPECT_EQ(swept, c.damaged) << c.offset << "=" << c.value;
        // Either way the sweep or the boot sector finds the same table.
        EXPECT_EQ(s.Paths().size(), 6u) << c.offset << "=" << c.value;
    }
}

// Moves record 0 to cluster 8, where the mirror of the table's first records is looked up. The
// copied run list still points at cluster 16, so the other records are found in their usual place.
TEST(NtfsParser, MirrorRecordZeroWhenTheMftRecordHasNoRuns) {
    auto v = BasicVolume();
    auto& image = v.Image();
    const auto record0 = image.begin() + VolumeBuilder::RecordOffset(0);
    // The copy has to come before the fill, which wipes the source.
    std::copy(record0, record0 + 1024, image.begin() + 8 * 4096);
    std::fill(record0, record0 + 1024, 0);
    Scan s(image);
    const auto paths = s.Paths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), u"dir/a.txt"), paths.end());
}

TEST(NtfsParser, SparseMftRunsGivePlaceholdersAndKeepRecordNumbers) {
    VolumeBuilder v;
    // Records 0-15 at cluster 16, 16-23 sparse, 24-31 at cluster 22.
    v.Put(0, RecordBuilder(0).FileName(5, u"$MFT").NonResident(0x80, 0, 7, {0x11, 0x04, 16, 0x01, 0x02, 0x11, 0x02, 0x06, 0x00}, 32 * 1024).Build());
    // This record is really written, at cluster 20, but the run list calls that cluster sparse, so
    // its name must not show up.
    v.Put(17, RecordBuilder(17).FileName(5, u"hidden.txt").Build());
    // Record 24 lies at cluster 22, reached by the third run as 16 + 6.
    v.Put(24, RecordBuilder(24).FileName(5, u"after.txt").Build());
    Scan s(v.Image());
    // 32 records plus the orphan folder. If the sparse run were skipped instead of filled with
    // placeholders, after.txt would become number 16 and parent references would point at the
    // wrong entries.
    ASSERT_EQ(s.parser.m_entries.Size(), 33u);
    EXPECT_EQ(s.parser.Name(24), u"after.txt");
    EXPECT_EQ(s.parser.Name(17), u"");
    EXPECT_EQ(s.parser.m_entries.Fields(17).recordOffset, -1);
}

// Builds one unnamed entry of an NTFS attribute list: type at 0, length at 4, name offset at 7,
// first VCN at 8 and the record reference at 0x10. Only the 6 bytes of the record number are
// stored, so the sequence number stays 0.
std::vector<std::uint8_t> ListEntry(std::uint32_t type, std::int64_t vcn, std::int64_t record) {
    std::vector<std::uint8_t> e(0x20, 0);
    StoreLe(e.data(), type, 4);
    StoreLe(&e[4], 0x20, 2);
    e[7] = 0x1A;
    StoreLe(&e[8], static_cast<std::uint64_t>(vcn), 8);
    StoreLe(&e[0x10], static_cast<std::uint64_t>(record), 6);
    return e;
}

// One file spread over two records: the base, 16, has clusters 0 to 1 of the data, and the
// extension, 17, has the name and clusters 2 to 3. The list also repeats one entry and names a
// record of another file, and neither may add data.
TEST(NtfsParser, AttributeListExtentsNamesAndLoops) {
    VolumeBuilder v;
    const auto bytes = Pattern(4 * 4096, 9);
    v.PutBytes(100 * 4096, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8192));
    v.PutBytes(110 * 4096, std::vector<std::uint8_t>(bytes.begin() + 8192, bytes.end()));
    std::vector<std::uint8_t> list;
    for (const auto& e : {ListEntry(0x10, 0, 16), ListEntry(0x30, 0, 17), ListEntry(0x80, 0, 16), ListEntry(0x80, 2, 17),
                          ListEntry(0x80, 2, 17), ListEntry(0x80, 4, 18)})
        list.insert(list.end(), e.begin(), e.end());
    v.Put(16, RecordBuilder(16).StandardInformation(1, 2, 3).Resident(0x20, list)
                  .NonResident(0x80, 0, 1, {0x11, 0x02, 100, 0x00}, 4 * 4096).Build());
    // The third argument makes 16 the base record. Its size of 0 must not count, since the size of
    // the whole stream stands in the extent that starts at VCN 0.
    v.Put(17, RecordBuilder(17, 1, 16).FileName(5, u"lst.bin").NonResident(0x80, 2, 3, {0x11, 0x02, 110, 0x00}, 0).Build());
    // Named by the list but belonging to another file: never read as this file's extent.
    v.Put(18, RecordBuilder(18, 1, 99).NonResident(0x80, 4, 5, {0x11, 0x02, 120, 0x00}, 0).Build());
    Scan s(v.Image());
    const auto paths = s.Paths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), u"lst.bin"), paths.end());
    EXPECT_EQ(s.parser.Name(17), u"");  // the extension record is no entry of its own
    EXPECT_EQ(s.parser.Size(16), 4 * 4096);
    test::MemoryOutputFolder out;
    const DumpResult r = s.parser.Extract(16, out, u"/o", u"");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(out.files[u"/o/lst.bin"].bytes, bytes);
    EXPECT_EQ(r.zeroBytes, 0u);
    NtfsRecordView view;
    ASSERT_TRUE(s.parser.LoadEntryRecord(16, view));
    // Only the records of the data entries (0x80) come back, in list order and with the repeat
    // kept. Dropping repeats and foreign records is left to the code that reads the extents.
    EXPECT_EQ(s.parser.ReadAttributeList(view), (std::vector<std::int64_t>{16, 17, 17, 18}));
}

TEST(NtfsParser, ARunLongerThanAnyVolumeStillReadsItsStart) {
    // A non-resident attribute list whose one run claims 2^52 clusters, 2^64 bytes: its first
    // cluster holds the list, which names the extension record with the file's name.
    VolumeBuilder v;
    std::vector<std::uint8_t> list;
    for (const auto& e : {ListEntry(0x10, 0, 16), ListEntry(0x30, 0, 17)}) list.insert(list.end(), e.begin(), e.end());
    v.PutBytes(100 * 4096, list);
    // In the run, 0x18 means eight length bytes and one offset byte. The length has 0x10 in its
    // seventh byte, 2^4 * 2^48 = 2^52 clusters, and the start is cluster 100. At 4096 bytes a
    // cluster that is 2^64, which wraps to 0 in 64 bits.
    auto base = RecordBuilder(16)
                    .NonResident(0x20, 0, 0, {0x18, 0, 0, 0, 0, 0, 0, 0x10, 0, 100, 0x00}, static_cast<std::int64_t>(list.size()))
                    .StandardInformation(1, 2, 3)
                    .Resident(0x80, {'x'})
                    .Build();
    // 0x38 is where the first attribute of the record starts and 0x18 is the last-VCN field inside
    // it, so the list has to remain the first attribute added.
    StoreLe(&base[0x38 + 0x18], (1ull << 52) - 1, 8);  // the last VCN, so that the run fits
    v.Put(16, base);
    v.Put(17, RecordBuilder(17, 1, 16).FileName(5, u"far.txt").Build());
    Scan s(v.Image());
    EXPECT_EQ(s.Paths(), (std::vector<std::u16string>{u"$MFT", u"far.txt", u"ORPHAN_ENTRY/"}));
}

TEST(NtfsParser, ExtensionsOfMftAreNoEntries) {
    // $MFT's extension records name record 0: only the sequence number makes the reference
    // non-zero. One of them holds a copy of the name.
    VolumeBuilder v;
    // The base reference is record 0 with sequence number 1. Cutting it to the 48-bit record
    // number before testing for zero would make this look like a base record and list $MFT twice.
    v.Put(16, RecordBuilder(16, 1, 1ull << 48).FileName(5, u"$MFT").Build());
    v.Put(17, RecordBuilder(17).FileName(5, u"x.txt").Build());
    Scan s(v.Image());
    EXPECT_EQ(s.Paths(), (std::vector<std::u16string>{u"$MFT", u"x.txt", u"ORPHAN_ENTRY/"}));
}

// Deep mode ignores the parent numbers stored in the names and links by position on disk, with a
// cap on how many folders hang directly under the orphan folder.
TEST(NtfsParser, DeepModeHangsFilesUnderTheFolderBeforeThem) {
    // Disk order: a file before any folder, then 100002 folders, the last one followed by a
    // file. 100001 folders hang directly under the orphan folder; later ones nest in the last.
    constexpr std::uint32_t kFolders = 100002;
    const std::size_t records = kFolders + 2;
    std::vector<std::uint8_t> image(512 + records * 1024, 0);
    auto put = [&](std::size_t slot, const std::vector<std::uint8_t>& record) {
        std::copy(record.begin(), record.end(), image.begin() + static_cast<std::ptrdiff_t>(512 + slot * 1024));
    };
    put(0, RecordBuilder(40).FileName(5, u"early.txt").Build());
    // The same record, number 41, fills all the folder slots, so entries must be told apart by
    // position and not by record number.
    const auto folder = RecordBuilder(41, 3).FileName(5, u"F", true).Build();
    for (std::uint32_t k = 0; k < kFolders; ++k) put(1 + k, folder);
    put(records - 1, RecordBuilder(42).FileName(5, u"late.txt").Build());
    Scan s(std::vector<std::uint8_t>(), false);
    // Replacing the reader destroys the one the parser was wired to, so m_pReader has to be set
    // again before any read.
    s.reader = std::make_unique<MemoryDiskReader>(std::move(image));
    s.parser.m_pReader = s.reader.get();
    s.parser.m_volumeInfo.m_strSize = u"200  MB";
    s.parser.Init(s.reader.get(), u"ROOT");
    s.parser.CheckBootSector();
    s.parser.m_nScanMode = 3;
    // Takes the place of LocateMft; the scan mode must be set first.
    s.parser.DeepScan();
    s.parser.ReadMftRecords();
    s.parser.ParseAllEntries();
    const auto top = s.parser.TopLevelKeys();
    ASSERT_EQ(top.size(), 1u);
    const auto under = s.parser.Children(top[0]);
    // 100001 folders and early.txt. Children are listed in reverse disk order, which puts the last
    // attached folder in front and early.txt at the back.
    ASSERT_EQ(under.size(), 100001u + 1);
    EXPECT_EQ(s.parser.Name(under.back()), u"early.txt");  // files before the first folder stay reachable
    const std::int64_t anchor = under.front();             // the 100001st folder
    // The 100002nd folder and late.txt both hang here. Although late.txt follows that last folder
    // on disk, the anchor no longer moves once the cap is reached.
    EXPECT_EQ(s.parser.Children(anchor).size(), 2u);
    EXPECT_EQ(s.parser.Name(s.parser.Children(anchor)[0]), u"late.txt");
    EXPECT_EQ(s.parser.Name(s.parser.Children(anchor)[1]), u"F");
}

TEST(VolumeParser, InitPlacesTheVolumeAndTheRootItem) {
    MemoryDiskReader reader(std::vector<std::uint8_t>(4096, 0));
    ntfs parser;
    parser.m_volumeInfo.m_nStartSector = 63;
    parser.Init(&reader, u"ROOT");  // no tree wired: nothing inserted
    // The start sector is turned into a byte offset: 63 * 512 = 32256.
    EXPECT_EQ(reader.m_nVolumeBase, 63 * 512);
    EXPECT_EQ(parser.m_hRootItem, kNoTreeItem);
    test::RecordingTree tree;
    test::FakeIcons icons;
    parser.m_pTree = &tree;
    parser.m_pIcons = &icons;
    parser.Init(&reader, u"ROOT");
    ASSERT_EQ(tree.calls.size(), 1u);
    EXPECT_EQ(tree.calls[0].text, u"ROOT");
    EXPECT_EQ(tree.calls[0].image, 1);
    EXPECT_EQ(tree.calls[0].key, kNoEntryKey);
    EXPECT_EQ(parser.m_hRootItem, tree.calls[0].item);
    // Deletes all items and inserts the root again, which makes two more calls. The stored root
    // item has to be the new one, as the old one is gone.
    parser.ResetTree(u"ROOT");
    ASSERT_EQ(tree.calls.size(), 3u);
    EXPECT_EQ(tree.calls[1].what, "deleteAll");
    EXPECT_EQ(parser.m_hRootItem, tree.calls[2].item);
}

// In the attribute flags, 0x0001 is compressed, 0x4000 encrypted and 0x8000 sparse. Compressed
// wins when combined with sparse, and sparse alone has no text, so storage is null.
TEST(NtfsParser, DataInfoStorageTexts) {
    const struct {
        std::uint16_t flags;
        const char16_t* storage;
    } cases[] = {{0, u"Normal"}, {0x0001, u"Compressed"}, {0x8001, u"Compressed"}, {0x4000, u"Encrypted"}, {0x8000, nullptr}};
    for (const auto& c : cases) {
        VolumeBuilder v;
        // 0x10 is a run of 16 clusters, VCN 0 to 15, which is one full unit of 2^4 clusters; the
        // 60000 bytes end in the fifteenth cluster.
        v.Put(16, RecordBuilder(16).FileName(5, u"f").NonResident(0x80, 0, 15, {0x11, 0x10, 100, 0x00}, 60000, -1, c.flags, 4).Build());
        Scan s(v.Image());
        NtfsRecordView view;
        ASSERT_TRUE(s.parser.LoadEntryRecord(16, view));
        const NtfsDataInfo info = s.parser.GetDataInfo(view);
        EXPECT_EQ(info.kind, 'N');
        EXPECT_EQ(info.realSize, 60000);
        EXPECT_EQ(info.lastVcn, 15);
        EXPECT_EQ(info.compressionUnitExponent, 4);
        // Null is handled apart because building a string from a null pointer is undefined.
        if (c.storage == nullptr)
            EXPECT_EQ(info.storage, nullptr);
        else
            EXPECT_EQ(std::u16string(info.storage), c.storage);
    }
}

}  // namespace
}  // namespace vanterra
