/*
 * Runs the boot-sector scan of Partition over sparse in-memory disks and fixture images and checks
 * the volumes it lists, its status texts, its progress and its result. Scan() wires a fresh
 * Partition to recording sinks, calls ScanBootSectors and copies what the sinks hold into a
 * ScanRun, which the tests compare with tables of expected values. Tests that need a second thread
 * or a field ScanRun lacks set up the Partition themselves. Positions are counted in 512-byte
 * sectors, the scan moves in pieces of 2048 sectors (1 MiB), and progress runs from 0 to 1000.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/disk/MemoryDiskReader.h"
#include "engine/disk/Partition.h"
#include "engine/base/Utf16.h"
#include "engine/disk/BuildDiskReader.h"
#include "tests/support/Fixture.h"
#include "tests/support/RecordingSinks.h"
#include "tests/support/TestImages.h"
#include "tests/support/VolumeTestDisk.h"

namespace vanterra {
namespace {

using test::Found;
using test::Sector;
using test::SparseDisk;

// Left at its defaults, this scans from the first sector to the disk's end without the skip. An
// end of 0 means open; any other end sector still belongs to the range, and the piece holding it
// is tested whole.
struct ScanOptions {
    bool skip = false;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::uint64_t total = 0;  // 0: the reader's own
};

// What one scan left in the sinks, copied out so that it outlives them. The result is 1 for a scan
// without a read fault, also when it was stopped early.
struct ScanRun {
    int result = -1;
    std::vector<Found> finds;
    std::vector<std::u16string> status;
    std::vector<bool> rowAtTop;
    std::vector<std::u16string> numbers;
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    // One entry per finished piece in these tests, so the size of this vector tells how many
    // pieces were scanned.
    std::vector<std::int64_t> positions;
};

// Stops the scan from inside the sink after the first find.
class StoppingVolumes final : public VolumeSink {
public:
    StoppingVolumes(test::RecordingVolumes& inner, Partition& finder) : m_inner(inner), m_finder(finder) {}
    // Called by the scan itself in the middle of a piece. The find is passed on before the stop is
    // requested, so it stays in the recorded results.
    void AppendVolume(const VolumeInfo& volume, bool top) override {
        m_inner.AppendVolume(volume, top);
        m_finder.m_bStop.RequestStop();
    }

private:
    // Both are references: the recorder and the Partition must outlive this sink, which is why
    // Scan() declares it after them.
    test::RecordingVolumes& m_inner;
    Partition& m_finder;
};

// Builds everything anew on each call, so no stop request, row number or recorded text carries
// over from one scan to the next.
ScanRun Scan(const readWriteInterface& reader, const ScanOptions& o, bool stopAfterFirst = false) {
    test::RecordingVolumes volumes;
    test::RecordingStatus status;
    test::RecordingProgress progress;
    Partition finder;
    StoppingVolumes stopping(volumes, finder);
    // The cast gives both branches a common type: pointers to two different sink classes would not
    // convert to each other in the conditional.
    finder.m_pOwnerPage = stopAfterFirst ? static_cast<VolumeSink*>(&stopping) : &volumes;
    finder.m_pStatusWnd = &status;
    finder.m_hNotifyWnd = &progress;
    finder.m_bSkipFoundVolume = o.skip;
    finder.m_nStartSector = o.start;
    finder.m_nEndSector = o.end;
    ScanRun run;
    run.result = finder.ScanBootSectors(reader, o.total ? o.total : reader.TotalSectors());
    run.finds = volumes.Finds();
    run.status = status.Texts();
    run.rowAtTop = volumes.RowAtTop();
    for (const VolumeInfo& v : volumes.Volumes()) run.numbers.push_back(v.m_strVolumeNumber);
    run.ranges = progress.Ranges();
    run.positions = progress.Positions();
    return run;
}

// Wraps the bytes in a reader that lives for this call only; the returned ScanRun holds copies and
// does not depend on it.
ScanRun Scan(const std::shared_ptr<const ByteSource>& disk, const ScanOptions& o, bool stopAfterFirst = false) {
    MemoryDiskReader reader(disk);
    return Scan(reader, o, stopAfterFirst);
}

// Keeps the order in which the scan listed the volumes, so comparing the result checks the order
// too.
std::vector<std::int64_t> Starts(const ScanRun& run) {
    std::vector<std::int64_t> starts;
    for (const Found& f : run.finds) starts.push_back(f.start);
    return starts;
}

// 64 MiB with five volumes, each directly behind the one before, and the backups the tools write:
// FAT32 at +6, NTFS in the sector after its counted ones, exFAT at +12, the HFS+ alternate
// header 1024 bytes before the volume's end.
std::shared_ptr<SparseDisk> ScanDisk() {
    // 131072 sectors are 64 MiB, or 64 pieces of 2048 sectors.
    auto disk = std::make_shared<SparseDisk>(131072ULL * 512);
    // 16384 sectors from 2048 end at 18432, exactly where the NTFS begins. With the skip on, a
    // resume point even one sector too far would miss it.
    disk->Put(2048, test::FatBootSector(true, 16384));
    disk->Put(2054, test::FatBootSector(true, 16384));
    // The boot sector counts 8191 sectors, so the backup lies at 18432 + 8191 = 26623 and the next
    // volume starts at 26624.
    disk->Put(18432, test::NtfsBootSector(8191));
    disk->Put(26623, test::NtfsBootSector(8191));
    disk->Put(26624, test::ExFatBootSector(4096));
    disk->Put(26636, test::ExFatBootSector(4096));
    // An HFS+ header lies 1024 bytes, two sectors, into its volume, so this one describes a volume
    // at 30720. 4096 times 512 bytes are 2 MiB, which puts the end at 34816.
    disk->Put(30722, test::HfsPlusHeader(4096, 512));
    // Two sectors before the end at 34816. Read as a primary header it seems to belong to a volume
    // at 34812, and a scan without the skip lists it there.
    disk->Put(34814, test::HfsPlusHeader(4096, 512));
    disk->Put(34816, test::FatBootSector(false, 4096));
    return disk;
}

// With the skip on, a backup inside a listed volume is never reached, which leaves the five real
// volumes. Without it, each backup is listed as a volume of its own, except for the FAT16, which
// has none here.
TEST(BootSectorScan, SkipResumesRightBehindEachVolume) {
    struct Case {
        bool skip;
        std::vector<Found> finds;
    };
    // Sizes are compared as text, spaces included: NTFS has three before the unit, the others two.
    // The NTFS text is computed from the counted sectors, 8191 / 2048 = 3 after truncation,
    // although the volume spans 8192.
    const Case cases[] = {
        {true,
         {{u"FAT32", 2048, u"8  MB"},
          {u"NTFS", 18432, u"3   MB"},
          {u"FAT64", 26624, u"2  MB"},
          {u"HFS+", 30720, u"2  MB"},
          {u"FAT16", 34816, u"2  MB"}}},
        {false,
         {{u"FAT32", 2048, u"8  MB"},
          {u"FAT32", 2054, u"8  MB"},
          {u"NTFS", 18432, u"3   MB"},
          {u"NTFS", 26623, u"3   MB"},
          {u"FAT64", 26624, u"2  MB"},
          {u"FAT64", 26636, u"2  MB"},
          {u"HFS+", 30720, u"2  MB"},
          {u"HFS+", 34812, u"2  MB"},
          {u"FAT16", 34816, u"2  MB"}}},
    };
    for (const Case& c : cases) {
        const ScanRun run = Scan(ScanDisk(), {.skip = c.skip});
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(run.finds, c.finds) << "skip " << c.skip;
        EXPECT_EQ(run.rowAtTop, std::vector<bool>(c.finds.size(), true));
        std::vector<std::u16string> numbers;
        // Rows are numbered from 0 in the order of the finds. One character per number is enough
        // because the longer list has nine rows.
        for (std::size_t i = 0; i < c.finds.size(); ++i) numbers.push_back(std::u16string(1, static_cast<char16_t>(u'0' + i)));
        EXPECT_EQ(run.numbers, numbers);
    }
}

// Uses its own Partition because ScanRun does not keep m_nTotalSectors, the length a listed volume
// hands on to later steps.
TEST(BootSectorScan, FoundVolumesCarryTheLengthTheirBootSectorsGive) {
    test::RecordingVolumes volumes;
    Partition finder;
    finder.m_pOwnerPage = &volumes;
    finder.m_bSkipFoundVolume = true;
    MemoryDiskReader reader(ScanDisk());
    finder.ScanBootSectors(reader, reader.TotalSectors());
    std::vector<std::pair<std::int64_t, std::uint64_t>> found;
    for (const VolumeInfo& v : volumes.Volumes()) found.emplace_back(v.m_nStartSector, v.m_nTotalSectors);
    // NTFS counts one sector less than it spans: its backup boot sector follows the counted ones.
    const std::vector<std::pair<std::int64_t, std::uint64_t>> expected = {
        {2048, 16384}, {18432, 8192}, {26624, 4096}, {30720, 4096}, {34816, 4096}};
    EXPECT_EQ(found, expected);
}

// The opening text comes once, then one text per find. The two NTFS finds are told apart by a
// number, and a scan that runs to its end adds no closing text.
TEST(BootSectorScan, ShowsItsStatusTexts) {
    const ScanRun run = Scan(ScanDisk(), {.skip = false});
    const std::vector<std::u16string> expected = {
        u"Scanning partition.....", u"found FAT 32...", u"found FAT 32...", u"found NTFS 1...", u"found NTFS 2...",
        u"found FAT 64...",         u"found FAT 64...", u"found HFS+...",   u"found HFS+...",   u"found FAT 16..."};
    EXPECT_EQ(run.status, expected);
}

TEST(BootSectorScan, ReportsProgressAfterEveryPiece) {
    const ScanRun all = Scan(ScanDisk(), {});
    EXPECT_EQ(all.ranges, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 1000}}));
    // An assertion, as the loop below would otherwise compare a list of the wrong length.
    // Positions are truncated: the first piece gives 1000 / 64 = 15, the second 2000 / 64 = 31,
    // the last exactly 1000.
    ASSERT_EQ(all.positions.size(), 64u);
    for (std::size_t k = 0; k < all.positions.size(); ++k)
        EXPECT_EQ(all.positions[k], static_cast<std::int64_t>((k + 1) * 1000 / 64));

    // Skipped volumes count as scanned.
    const ScanRun skipped = Scan(ScanDisk(), {.skip = true});
    // Jumping over volumes leaves fewer pieces to read, yet the positions must still climb without
    // a step back and finish at 1000.
    EXPECT_LT(skipped.positions.size(), all.positions.size());
    EXPECT_EQ(skipped.positions.back(), 1000);
    EXPECT_TRUE(std::is_sorted(skipped.positions.begin(), skipped.positions.end()));
}

// Pieces are counted from the start sector, not from multiples of 2048, and the piece that holds
// the end sector is the last.
TEST(BootSectorScan, ScansTheRangeInWholePieces) {
    struct Case {
        const char* what;
        ScanOptions options;
        std::vector<std::int64_t> starts;
        std::size_t pieces;
    };
    // In the first case 18432 + 4 * 2048 = 26624 is the end sector itself, so a fifth piece is
    // read and finds the exFAT and its backup. A start at 2050 misses the FAT32 at 2048 but meets
    // its backup at 2054; the 129022 sectors left make 63 pieces, the last one short. A start of
    // 2^60 sectors would be 2^69 bytes, more than 64 bits hold.
    const Case cases[] = {
        {"from the NTFS to the exFAT", {.start = 18432, .end = 26624}, {18432, 26623, 26624, 26636}, 5},
        // The end lies in the piece 24576-26623, which is still tested whole.
        {"an end inside a piece", {.start = 18432, .end = 26000}, {18432, 26623}, 4},
        {"an end at the disk's start", {.start = 0, .end = 1}, {}, 1},
        {"a start inside a volume", {.start = 2050}, {2054, 18432, 26623, 26624, 26636, 30720, 34812, 34816}, 63},
        {"a start at the disk's end", {.start = 131072}, {}, 0},
        {"a start past the disk's end", {.start = 1LL << 60}, {}, 0},
        {"negative values mean open", {.start = -5, .end = -1}, {2048, 2054, 18432, 26623, 26624, 26636, 30720, 34812, 34816}, 64},
    };
    for (const Case& c : cases) {
        const ScanRun run = Scan(ScanDisk(), c.options);
        // An empty range is no failure: the result is 1 even when no piece was read and no
        // progress reported.
        EXPECT_EQ(run.result, 1) << c.what;
        EXPECT_EQ(Starts(run), c.starts) << c.what;
        EXPECT_EQ(run.positions.size(), c.pieces) << c.what;
    }
}

// The stop is requested while the second piece is being tested. That piece is then left without a
// progress report, and the backup at 2054 in the same piece is not listed.
TEST(BootSectorScan, StopAfterTheFirstFindEndsWithScannedPartitions) {
    const ScanRun run = Scan(ScanDisk(), {}, true);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(Starts(run), std::vector<std::int64_t>{2048});
    // Asserted first because back() on an empty vector is undefined.
    ASSERT_FALSE(run.status.empty());
    EXPECT_EQ(run.status.back(), u"Scanned Partitions");
    EXPECT_EQ(run.positions.size(), 1u);  // only the piece before the find
}

TEST(BootSectorScan, StopFromAnotherThreadEndsTheScan) {
    // 64 GiB of zeros: long enough to be stopped half way.
    auto disk = std::make_shared<SparseDisk>(64ULL << 30);
    MemoryDiskReader reader(disk);
    test::RecordingStatus status;
    test::RecordingProgress progress;
    Partition finder;
    finder.m_pStatusWnd = &status;
    finder.m_hNotifyWnd = &progress;
    // Written by the worker and read here, hence atomic. As long as it is -1 the scan is still
    // running, and the wait below also ends if the scan returns before any progress arrives.
    std::atomic<int> result{-1};
    std::thread worker([&] { result = finder.ScanBootSectors(reader, reader.TotalSectors()); });
    while (progress.Positions().empty() && result == -1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Requested only after the first progress report, so the scan is known to be under way and
    // Positions() has an entry for the check at the end.
    finder.m_bStop.RequestStop();
    worker.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(status.Last(), u"Scanned Partitions");
    // A last position below 1000 shows that the scan ended before the disk did.
    EXPECT_LT(progress.Positions().back(), 1000);
}

// Runs once for each way out of a pause, with a single FAT32 on an 8 MiB disk to show whether any
// sector was tested.
TEST(BootSectorScan, APausedJobHoldsTheScanUntilResumedOrStopped) {
    for (const bool resume : {true, false}) {
        SCOPED_TRACE(resume ? "resumed" : "stopped");
        auto disk = std::make_shared<SparseDisk>(8ULL << 20);
        disk->Put(4096, test::FatBootSector(true, 8192));
        MemoryDiskReader reader(disk);
        test::RecordingVolumes volumes;
        test::RecordingStatus status;
        test::RecordingProgress progress;
        Partition finder;
        finder.m_pOwnerPage = &volumes;
        finder.m_pStatusWnd = &status;
        finder.m_hNotifyWnd = &progress;
        // Paused before the worker starts; otherwise the scan could finish a piece before the
        // pause takes hold.
        finder.m_bStop.Pause();
        std::atomic<int> result{-1};
        std::thread worker([&] { result = finder.ScanBootSectors(reader, reader.TotalSectors()); });
        // Held at its first check: not a sector tested.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // EXPECT and not ASSERT: an early return would destroy a thread that is still joinable,
        // which ends the whole program.
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(volumes.Finds().empty());
        EXPECT_TRUE(progress.Positions().empty());
        if (resume)
            finder.m_bStop.Resume();
        else
            finder.m_bStop.RequestStop();
        worker.join();
        EXPECT_EQ(result, 1);
        EXPECT_EQ(volumes.Finds().size(), resume ? 1u : 0u);
        // A resumed scan runs to the end, so its last text is that of its last find. Only a
        // stopped one closes with the other text.
        EXPECT_EQ(status.Last(), resume ? u"found FAT 32..." : u"Scanned Partitions");
    }
}

// Separates three outcomes: listed, shown in the status but not listed, and neither. The limits
// are tested from right beside them: 2047 sectors are one below 1 MiB.
TEST(BootSectorScan, ListsNothingTooSmallOrBeforeTheDisk) {
    struct Case {
        const char* what;
        // Writes the case's boot sector to a fresh empty disk, so the cases cannot affect each
        // other.
        std::function<void(SparseDisk&)> build;
        std::vector<Found> finds;
        std::vector<std::u16string> status;
    };
    // An HFS+ volume starts two sectors before its header, so a header in sector 1 gives -1, one
    // in sector 0 gives -2, and sector 2 is the first that fits. For the upper limit, 0x1400000
    // blocks of 1 MiB are exactly 20 TiB and are rejected, while one block less is listed as
    // 20971519 MB, even on this 16 MiB disk.
    const Case cases[] = {
        {"an exFAT below 1 MiB is shown but gets no row",
         [](SparseDisk& d) { d.Put(2048, test::ExFatBootSector(2047)); }, {},
         {u"Scanning partition.....", u"found FAT 64..."}},
        {"a FAT16 below 1 MiB", [](SparseDisk& d) { d.Put(2048, test::FatBootSector(false, 2047)); }, {},
         {u"Scanning partition.....", u"found FAT 16..."}},
        {"an NTFS below 1 MiB is not shown", [](SparseDisk& d) { d.Put(2048, test::NtfsBootSector(2047)); }, {},
         {u"Scanning partition....."}},
        {"an HFS+ header in sector 1 would put its volume before the disk",
         [](SparseDisk& d) { d.Put(1, test::HfsPlusHeader(4096, 1024)); }, {}, {u"Scanning partition....."}},
        {"an HFS+ header in sector 0", [](SparseDisk& d) { d.Put(0, test::HfsPlusHeader(4096, 1024)); }, {},
         {u"Scanning partition....."}},
        {"an HFS+ header in sector 2 starts the disk",
         [](SparseDisk& d) { d.Put(2, test::HfsPlusHeader(4096, 1024)); }, {{u"HFS+", 0, u"4  MB"}},
         {u"Scanning partition.....", u"found HFS+..."}},
        {"an HFS+ of 20 TiB is too large",
         [](SparseDisk& d) { d.Put(4098, test::HfsPlusHeader(0x100000, 0x1400000)); }, {},
         {u"Scanning partition....."}},
        {"an HFS+ just below 20 TiB",
         [](SparseDisk& d) { d.Put(4098, test::HfsPlusHeader(0x100000, 0x13FFFFF)); },
         {{u"HFS+", 4096, u"20971519  MB"}}, {u"Scanning partition.....", u"found HFS+..."}},
    };
    for (const Case& c : cases) {
        auto disk = std::make_shared<SparseDisk>(16ULL << 20);
        c.build(*disk);
        const ScanRun run = Scan(disk, {.skip = true});
        EXPECT_EQ(run.finds, c.finds) << c.what;
        EXPECT_EQ(run.status, c.status) << c.what;
        // Holds for the volume of almost 20 TiB too: its skip ends at the disk's end, not at its
        // claimed one.
        EXPECT_EQ(run.positions.back(), 1000) << c.what;
    }
}

TEST(BootSectorScan, SkipsOnlyListedVolumesAndNeverPastTheDisksEnd) {
    auto disk = std::make_shared<SparseDisk>(32ULL << 20);
    // An unlisted HFS+ header (too large) directly before a FAT16.
    disk->Put(2050, test::HfsPlusHeader(0x100000, 0x1400000));
    // Lies inside the range the HFS+ header claims. It is found because a volume that was not
    // listed is not skipped either.
    disk->Put(2051, test::FatBootSector(false, 4096));
    // An NTFS claiming 2^40 sectors, then an exFAT inside its claimed range.
    disk->Put(8192, test::NtfsBootSector(1ULL << 40));
    // Hidden when the skip is on, since the NTFS claims the sectors up to the disk's end and
    // beyond; listed when it is off.
    disk->Put(43008, test::ExFatBootSector(4096));
    // A FAT32 claiming 2^32 - 1 sectors in the last sector.
    disk->Put(65535, test::FatBootSector(true, 0xFFFFFFFF));

    const ScanRun skipped = Scan(disk, {.skip = true});
    EXPECT_EQ(skipped.result, 1);
    // 2^40 sectors / 2048 = 2^29 = 536870912 MB: the size is shown as claimed, although the disk
    // holds 65536 sectors.
    EXPECT_EQ(skipped.finds, (std::vector<Found>{{u"FAT16", 2051, u"2  MB"}, {u"NTFS", 8192, u"536870912   MB"}}));
    EXPECT_EQ(skipped.positions.back(), 1000);

    const ScanRun all = Scan(disk, {});
    EXPECT_EQ(Starts(all), (std::vector<std::int64_t>{2051, 8192, 43008, 65535}));
}

TEST(BootSectorScan, ProbesTheShortLastPieceAndGoesOnPastUnreadableOnes) {
    // A disk 3 sectors longer than 64 MiB, with a boot sector in its very last sector.
    auto disk = std::make_shared<SparseDisk>((131072ULL + 3) * 512);
    disk->Put(2048, test::FatBootSector(false, 4096));
    disk->Put(131074, test::FatBootSector(false, 4096));
    const ScanRun run = Scan(disk, {});
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(Starts(run), (std::vector<std::int64_t>{2048, 131074}));
    // 64 full pieces and one of three sectors. The boot sector at 131074 is the last of those
    // three.
    EXPECT_EQ(run.positions.size(), 65u);

    // A total larger than the image (an entered size): the missing sectors read as zeros, the
    // scan reaches the end and its result tells of the gap.
    const ScanRun longer = Scan(disk, {.total = 140000});
    // The fault is kept in the result while the scan goes on, so the finds before the gap are
    // still listed and progress is measured against the 140000 sectors asked for.
    EXPECT_EQ(longer.result, Partition::kReadFault);
    EXPECT_EQ(Starts(longer), (std::vector<std::int64_t>{2048, 131074}));
    EXPECT_EQ(longer.positions.back(), 1000);
}

TEST(BootSectorScan, AnUnreadablePieceIsProbedAsZerosAndTheScanGoesOn) {
    // Bytes 4 MiB to 5 MiB fail; the piece holding the first FAT32 is gone, the rest is found.
    auto disk = ScanDisk();
    // 4 MiB / 512 = 8192, the first sector of the failing range, which covers exactly one piece.
    // This FAT32 is therefore the one missing from the finds below; those at 2048 and 2054 are
    // read normally.
    disk->Put(8192, test::FatBootSector(true, 4096));
    const ScanRun run = Scan(std::make_shared<test::FailingRange>(disk, 4ULL << 20, 5ULL << 20), {});
    EXPECT_EQ(run.result, Partition::kReadFault);
    EXPECT_EQ(Starts(run), (std::vector<std::int64_t>{2048, 2054, 18432, 26623, 26624, 26636, 30720, 34812, 34816}));
    EXPECT_EQ(run.positions.back(), 1000);
}

// Gives the reader a base at the NTFS volume and an odd position. If the scan added either to its
// offsets, the starts would shift; if it moved them, whoever uses the reader next would read from
// the wrong place.
TEST(BootSectorScan, ReadsAtDiskOffsetsWhateverTheReadersBaseAndPosition) {
    auto disk = ScanDisk();
    MemoryDiskReader reader(disk);
    reader.m_nVolumeBase = 18432LL * 512;
    reader.m_nCurrentOffset = 99;
    const ScanRun run = Scan(reader, {.skip = true});
    EXPECT_EQ(Starts(run), (std::vector<std::int64_t>{2048, 18432, 26624, 30720, 34816}));
    EXPECT_EQ(reader.m_nVolumeBase, 18432LL * 512);
    EXPECT_EQ(reader.m_nCurrentOffset, 99);
}

// ---- real disks -------------------------------------------------------------------------------------

struct ExpectedFind {
    // Unlike Found, this holds the size as a number, so the fixture's sector counts can be
    // compared without building the size text.
    std::u16string name;
    std::int64_t start;
    std::int64_t megabytes;
    bool operator==(const ExpectedFind&) const = default;
};

// Lets gtest print a mismatch in readable form. The name is converted because a UTF-16 string
// cannot be written to a char stream.
std::ostream& operator<<(std::ostream& out, const ExpectedFind& f) {
    return out << Utf16ToUtf8(f.name) << " at " << f.start << " (" << f.megabytes << " MB)";
}

// Passes each size text through VolumeInfo, whose SizeInMegabytes() turns it into a number, so the
// different spacing of the texts does not matter.
std::vector<ExpectedFind> FindsOf(const ScanRun& run) {
    std::vector<ExpectedFind> finds;
    for (const Found& f : run.finds) {
        VolumeInfo v;
        v.m_strSize = f.size;
        finds.push_back({f.name, f.start, v.SizeInMegabytes()});
    }
    return finds;
}

// What the fixture script put on scan.raw (its `volume` rows), as the scan lists it: every
// volume, and with `backups` also its backup boot sector (FAT32 at +6, exFAT at +12, NTFS after
// its counted sectors) and the volume its HFS+ alternate header (1024 bytes before the end)
// would start.
std::vector<ExpectedFind> ScanVolumes(bool backups) {
    std::vector<ExpectedFind> finds;
    for (const auto& row : test::FixtureRows("disk", "scan.expected", "volume")) {
        // Columns are start, kind and sector count. at() and stoll() throw on a short or malformed
        // row, which fails the test instead of comparing with wrong numbers.
        const std::int64_t start = std::stoll(row.at(1));
        const std::string& kind = row.at(2);
        const std::int64_t sectors = std::stoll(row.at(3));
        const std::u16string name = kind == "fat32" ? u"FAT32" : kind == "fat16" ? u"FAT16" : kind == "exfat" ? u"FAT64"
                                    : kind == "ntfs"  ? u"NTFS"
                                                      : u"HFS+";
        finds.push_back({name, start, sectors / 2048});
        if (!backups) continue;
        // For HFS+ the alternate header lies two sectors before the end and the volume it seems to
        // start another two before that, hence sectors - 4. FAT16 gets -1, meaning no backup.
        const std::int64_t backup = kind == "fat32" ? 6 : kind == "exfat" ? 12 : kind == "ntfs" ? sectors
                                    : kind == "hfsplus"                      ? sectors - 4
                                                                              : -1;
        if (backup >= 0) finds.push_back({name, start + backup, sectors / 2048});
    }
    // Backups were added right behind their volumes; sorting by start gives the order in which the
    // scan meets them.
    std::sort(finds.begin(), finds.end(), [](const ExpectedFind& a, const ExpectedFind& b) { return a.start < b.start; });
    return finds;
}

// Checks the fixture's two lists against each other first, then the scan against them, so a
// mismatch in the fixture is not taken for one in the scan.
TEST(BootSectorScan, RealDiskWithSkipGivesExactlyMmlsStarts) {
    const auto disk = test::OpenFixtureDisk("scan", "scan.raw");
    ASSERT_TRUE(disk->reader);
    const std::vector<ExpectedFind> volumes = ScanVolumes(false);
    std::vector<std::int64_t> mmls;
    for (const auto& row : test::FixtureRows("disk", "scan.expected", "mmls")) mmls.push_back(std::stoll(row.at(1)));
    std::vector<std::int64_t> starts;
    std::vector<std::u16string> names;
    for (const ExpectedFind& v : volumes) {
        starts.push_back(v.start);
        names.push_back(v.name);
    }
    ASSERT_EQ(starts, mmls);
    // Must hold before the cases below, which pick volumes by index.
    ASSERT_EQ(names, (std::vector<std::u16string>{u"FAT32", u"FAT16", u"FAT16", u"FAT64", u"NTFS", u"HFS+", u"FAT16"}));

    struct Case {
        const char* what;
        ScanOptions options;
        std::vector<ExpectedFind> expected;
    };
    const Case cases[] = {
        {"with the skip", {.skip = true}, volumes},
        {"without the skip, backups included", {.skip = false}, ScanVolumes(true)},
        {"a range from the second FAT16 to the NTFS", {.skip = true, .start = 165888, .end = 391168},
         {volumes[2], volumes[3], volumes[4]}},
    };
    for (const Case& c : cases) {
        const ScanRun run = Scan(*disk->reader, c.options);
        EXPECT_EQ(run.result, 1) << c.what;
        EXPECT_EQ(FindsOf(run), c.expected) << c.what;
    }
}

TEST(BootSectorScan, RealDiskStopAfterTheFirstFind) {
    const auto disk = test::OpenFixtureDisk("scan", "scan.raw");
    ASSERT_TRUE(disk->reader);
    const ScanRun run = Scan(*disk->reader, {.skip = true}, true);
    EXPECT_EQ(Starts(run), std::vector<std::int64_t>{2048});
    EXPECT_EQ(run.status.back(), u"Scanned Partitions");
}

// The same checks on image files, read through the reader for each format. A volume that is shown
// but not listed is not skipped, so the small exFAT's backup is met even with the skip on and its
// text appears twice.
TEST(BootSectorScan, RealDisksTailAndHostileBootSectors) {
    struct Case {
        const char* archive;
        const char* file;
        ImageKind kind;
        bool skip;
        std::vector<Found> expected;
        std::vector<std::u16string> status;
    };
    // 129024 / 2048 = 63, so the volume starts on the last piece of a 64 MiB disk. Its 16 MB reach
    // past the end, and it is listed all the same.
    const std::vector<Found> tail = {{u"FAT16", 129024, u"16  MB"}};
    const std::vector<std::u16string> fat16 = {u"Scanning partition.....", u"found FAT 16..."};
    const Case cases[] = {
        // A boot sector in the disk's last MiB: the last piece is read and probed in every format.
        {"tail", "tail.raw", ImageKind::Vmdk, true, tail, fat16},
        {"tail", "tail.vdi", ImageKind::Vdi, true, tail, fat16},
        {"tail", "tail.vhd", ImageKind::Vhd, true, tail, fat16},
        // Under 1 MiB: shown (with its backup boot region) but not listed.
        {"scanhostile", "exfat-small.raw", ImageKind::Vmdk, true, {},
         {u"Scanning partition.....", u"found FAT 64...", u"found FAT 64..."}},
        // An NTFS claiming 2^40 sectors: the skip ends at the disk's end.
        {"scanhostile", "ntfs-huge.raw", ImageKind::Vmdk, true, {{u"NTFS", 2048, u"536870912   MB"}},
         {u"Scanning partition.....", u"found NTFS 1..."}},
        {"scanhostile", "ntfs-huge.raw", ImageKind::Vmdk, false,
         {{u"NTFS", 2048, u"536870912   MB"}, {u"NTFS", 43007, u"536870912   MB"}, {u"FAT64", 43008, u"10  MB"},
          {u"FAT64", 43020, u"10  MB"}},
         {u"Scanning partition.....", u"found NTFS 1...", u"found NTFS 2...", u"found FAT 64...", u"found FAT 64..."}},
        // An HFS+ header in sector 1 describes a volume before the disk.
        {"scanhostile", "hfs-sector1.raw", ImageKind::Vmdk, false, {}, {u"Scanning partition....."}},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.file) + (c.skip ? " with the skip" : "");
        // The raw files are opened as a single VMDK of type FLAT; the other formats take no extent
        // type.
        const auto disk = test::OpenFixtureDisk(c.archive, c.file, c.kind, c.kind == ImageKind::Vmdk ? u"FLAT" : u"");
        ASSERT_TRUE(disk->reader) << what;
        const ScanRun run = Scan(*disk->reader, {.skip = c.skip});
        EXPECT_EQ(run.result, 1) << what;
        EXPECT_EQ(run.finds, c.expected) << what;
        EXPECT_EQ(run.status, c.status) << what;
        ASSERT_FALSE(run.positions.empty()) << what;
        EXPECT_EQ(run.positions.back(), 1000) << what;
    }
}

}  // namespace
}  // namespace vanterra
