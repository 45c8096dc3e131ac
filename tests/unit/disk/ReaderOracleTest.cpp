// Every reader against the disk it was made from: images built in memory in every layout the
// readers must follow, and the images qemu-img made of mbr.raw.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/base/NumberText.h"
#include "engine/base/Utf16.h"
#include "engine/disk/BuildDiskReader.h"
#include "engine/disk/FileReadSeekVHD.h"
#include "engine/disk/FileReadSeekVdi.h"
#include "engine/disk/FileReadSeekVmdk.h"
#include "engine/disk/MemoryDiskReader.h"
#include "engine/disk/readWriteInterface.h"
#include "tests/support/Fixture.h"
#include "tests/support/RecordingSinks.h"
#include "tests/support/TestImages.h"

namespace vanterra {
namespace {

using test::Bytes;

// Takes the bytes by value and moves them into the source, so the image lives as long as the last
// reader holding the pointer.
std::shared_ptr<const ByteSource> InMemory(Bytes bytes) {
    return std::make_shared<MemoryByteSource>(std::move(bytes));
}

// Returns null when the reader refuses the image, so callers must check before use. `Reader` needs
// a default constructor and OpenFrom, and must derive from `readWriteInterface`.
template <typename Reader>
std::unique_ptr<readWriteInterface> OpenInMemory(Bytes image) {
    auto reader = std::make_unique<Reader>();
    if (!reader->OpenFrom(InMemory(std::move(image)))) return nullptr;
    return reader;
}

// Compares `count` bytes at `offset` with the source disk; bytes past its end must be zeros
// and make the read fail.
void ExpectSameAs(const readWriteInterface& reader, const Bytes& disk, std::int64_t offset, std::size_t count) {
    // Filled with a non-zero value so that bytes the reader skips cannot pass for the zeros
    // expected past the end.
    Bytes got(count, 0xCC);
    const bool complete = reader.ReadAt(offset, got.data(), count);
    Bytes want(count, 0);
    // The cast requires an offset of zero or more; a negative one would become a huge position.
    const auto start = static_cast<std::size_t>(offset);
    if (start < disk.size()) std::memcpy(want.data(), disk.data() + start, std::min(count, disk.size() - start));
    // A read that ends exactly at the disk's end still counts as complete.
    EXPECT_EQ(complete, start + count <= disk.size()) << "at " << offset << " for " << count;
    EXPECT_TRUE(got == want) << "at " << offset << " for " << count;
}

struct LayoutCase {
    const char* name;
    // Builds an image of the given disk and opens it. A null result means the reader rejected the
    // image.
    std::function<std::unique_ptr<readWriteInterface>(const Bytes& disk)> open;
};

TEST(ReaderOracleTest, EveryLayoutReadsBackItsDisk) {
    // 75000 sectors: not a whole number of grains, tables or blocks, so every reader meets a
    // partial last unit; a 5 MiB stretch of zeros gives whole-block holes.
    Bytes disk = test::PatternDisk(75000, 7);
    // The zeros run from 8 to 13 MiB, starting on a boundary of every block size used below. Even
    // 4 MiB blocks get one whole hole (8 to 12 MiB), and the last 1 MiB of zeros then shares a
    // block with data.
    std::fill(disk.begin() + (8 << 20), disk.begin() + (13 << 20), 0);
    // 75000, the total every layout must report. The first case captures it by reference, which
    // works because the lambdas run within this test.
    const std::uint64_t sectors = disk.size() / 512;

    const LayoutCase cases[] = {
        {"vmdk sparse, qemu-img layout",
         [&](const Bytes& d) {
             test::SparseVmdkShape shape;
             shape.descriptor = test::MonolithicDescriptor(sectors);
             return OpenInMemory<FileReadSeekVmdk>(test::BuildSparseVmdk(d, shape));
         }},
        {"vmdk sparse, no descriptor, 4096 entries per table",
         [](const Bytes& d) {
             test::SparseVmdkShape shape;
             shape.entriesPerTable = 4096;
             return OpenInMemory<FileReadSeekVmdk>(test::BuildSparseVmdk(d, shape));
         }},
        {"vmdk sparse, 8-sector grains, zero grains marked 1",
         [](const Bytes& d) {
             test::SparseVmdkShape shape;
             // Grains of 4 KiB, so the 5 MiB of zeros spans 1280 whole grains.
             shape.grainSectors = 8;
             // A table entry of 1 then stands for a grain of zeros. A reader taking it as a file
             // position would return bytes from the image's start.
             shape.zeroGrainMarker = true;
             return OpenInMemory<FileReadSeekVmdk>(test::BuildSparseVmdk(d, shape));
         }},
        {"vmdk sparse, primary directory only",
         [](const Bytes& d) {
             test::SparseVmdkShape shape;
             shape.flags = 1;
             // No second directory is written, so the reader has to find every grain through the
             // primary one.
             shape.writeRedundant = false;
             return OpenInMemory<FileReadSeekVmdk>(test::BuildSparseVmdk(d, shape));
         }},
        {"vmdk flat", [](const Bytes& d) { return OpenInMemory<FileReadSeekVmdk>(d); }},
        {"fixed vhd through the vmdk flat path",
         [](const Bytes& d) { return OpenInMemory<FileReadSeekVmdk>(test::BuildFixedVhd(d)); }},
        {"vhd dynamic, 2 MiB blocks",
         [](const Bytes& d) { return OpenInMemory<FileReadSeekVHD>(test::BuildDynamicVhd(d)); }},
        {"vhd dynamic, 512 KiB blocks, table moved",
         [](const Bytes& d) {
             test::DynamicVhdShape shape;
             shape.blockSize = 512u << 10;
             // Puts the block table at another place, so a reader that assumes a fixed position
             // instead of following the header fails.
             shape.tableOffset = 4096;
             return OpenInMemory<FileReadSeekVHD>(test::BuildDynamicVhd(d, shape));
         }},
        {"vhd dynamic, 4 MiB blocks (two bitmap sectors), table longer than the disk",
         [](const Bytes& d) {
             test::DynamicVhdShape shape;
             // One bitmap bit per sector: 4 MiB is 8192 sectors, hence 1024 bytes or two sectors
             // of bitmap before each block's data. A reader that skips just one sector returns
             // data shifted by 512 bytes.
             shape.blockSize = 4u << 20;
             // The disk needs only 10 blocks of 4 MiB. The reader must not size its table by this
             // count, which at 4 bytes an entry would be about 16 GiB.
             shape.maxTableEntries = 0xFFFFFFFF;
             return OpenInMemory<FileReadSeekVHD>(test::BuildDynamicVhd(d, shape));
         }},
        {"vhd fixed", [](const Bytes& d) { return OpenInMemory<FileReadSeekVHD>(test::BuildFixedVhd(d)); }},
        {"vdi normal, 1 MiB blocks", [](const Bytes& d) { return OpenInMemory<FileReadSeekVdi>(test::BuildVdi(d)); }},
        {"vdi fixed, 64 KiB blocks",
         [](const Bytes& d) {
             test::VdiShape shape;
             shape.blockSize = 64u << 10;
             shape.imageType = 2;
             return OpenInMemory<FileReadSeekVdi>(test::BuildVdi(d, shape));
         }},
        {"memory", [](const Bytes& d) { return std::make_unique<MemoryDiskReader>(d); }},
    };

    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reader = c.open(disk);
        // An ASSERT, because the reader is dereferenced next; it ends the test at the first layout
        // that fails to open.
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->TotalSectors(), sectors);

        // The whole disk in 1 MiB requests.
        Bytes whole(disk.size());
        // The last request is shorter: 36 full ones cover 37748736 of the 38400000 bytes and leave
        // 651264.
        for (std::size_t at = 0; at < whole.size(); at += 1 << 20)
            ASSERT_TRUE(reader->ReadAt(static_cast<std::int64_t>(at), whole.data() + at,
                                       std::min<std::size_t>(1 << 20, whole.size() - at)));
        EXPECT_TRUE(whole == disk);

        // Unaligned offsets and lengths across grain, table and block boundaries.
        std::mt19937_64 random(42);
        // The fixed seed and the separate draws for offset and length give the same 80 ranges on
        // every run, so a failure can be repeated.
        for (int i = 0; i < 80; ++i) {
            const auto offset = static_cast<std::int64_t>(random() % disk.size());
            // From 1 byte to 1.5 MiB, enough to span many grains or several small blocks in one
            // read.
            const auto count = static_cast<std::size_t>(1 + random() % (3u << 19));
            // The length is cut at the disk's end, so all of these reads must succeed; the failing
            // ones follow after the loop.
            ExpectSameAs(*reader, disk, offset, std::min<std::size_t>(count, disk.size() - static_cast<std::size_t>(offset)));
        }
        const auto size = static_cast<std::int64_t>(disk.size());
        ExpectSameAs(*reader, disk, size - 512, 512);
        ExpectSameAs(*reader, disk, size - 4097, 4097);
        // Crosses the end: 700 bytes of data, then 700 zeros, and the read reports failure.
        ExpectSameAs(*reader, disk, size - 700, 1400);
        // Starts exactly at the end, so there is no data at all, only zeros and failure.
        ExpectSameAs(*reader, disk, size, 512);
    }
}

// A valid fixed VHD footer is left out of the total. One that does not qualify is ordinary data,
// which makes the 100-sector disk count as 101.
TEST(ReaderOracleTest, FlatFilesAreReadWithoutAFixedVhdFooter) {
    const Bytes disk = test::PatternDisk(100, 3);
    struct Case {
        const char* what;
        Bytes file;
        std::uint64_t sectors;
    };
    Bytes wrongType = test::BuildFixedVhd(disk);
    // Byte 63 is the low byte of the footer's big-endian disk type field.
    wrongType[wrongType.size() - 512 + 63] = 3;  // a dynamic footer does not end a flat disk
    Bytes tooLarge = test::BuildFixedVhd(disk);
    // The size field at byte 48 now claims 51712 bytes, but only 51200 come before the footer, so
    // the footer cannot describe this file.
    StoreBe(tooLarge.data() + tooLarge.size() - 512 + 48, disk.size() + 512, 8);
    const Case cases[] = {
        {"raw", disk, 100},
        {"fixed vhd", test::BuildFixedVhd(disk), 100},
        {"footer of another type", wrongType, 101},
        {"footer whose size does not fit", tooLarge, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileReadSeekVmdk reader;
        // The type is set before OpenFrom, the call that settles how the file is read.
        reader.SetDiskType(u"FLAT");
        ASSERT_TRUE(reader.OpenFrom(InMemory(c.file)));
        EXPECT_FALSE(reader.IsSparse());
        EXPECT_EQ(reader.TotalSectors(), c.sectors);
        EXPECT_TRUE(reader.AcceptsEnteredSize());
        // What lies past the disk, the footer included, reads as zeros and fails.
        const Bytes visible(c.file.begin(), c.file.begin() + static_cast<std::ptrdiff_t>(c.sectors * 512));
        // Reads 512 bytes more than the file holds, so every case must fail. For the valid fixed
        // VHD the last 1024 bytes, footer included, must come back as zeros.
        ExpectSameAs(reader, visible, 0, c.file.size() + 512);
    }
}

TEST(ReaderOracleTest, TheMagicDecidesSparseOrFlatWhateverTheChosenType) {
    const Bytes disk = test::PatternDisk(2048, 5);
    const Bytes sparse = test::BuildSparseVmdk(disk);
    // The list mixes case, an empty type and one that is neither sparse nor flat. Each is tried
    // against both kinds of file, so a wrong choice is overruled in both directions.
    for (const char16_t* type : {u"SPARSE", u"FLAT", u"sparse", u"", u"VMFS"}) {
        SCOPED_TRACE(Utf16ToUtf8(type));
        FileReadSeekVmdk asSparse;
        asSparse.SetDiskType(type);
        ASSERT_TRUE(asSparse.OpenFrom(InMemory(sparse)));
        EXPECT_TRUE(asSparse.IsSparse());
        ExpectSameAs(asSparse, disk, 0, disk.size());

        FileReadSeekVmdk asFlat;
        asFlat.SetDiskType(type);
        ASSERT_TRUE(asFlat.OpenFrom(InMemory(disk)));
        EXPECT_FALSE(asFlat.IsSparse());
        ExpectSameAs(asFlat, disk, 0, disk.size());
    }
}

TEST(ReaderOracleTest, SparseTotalsComeFromTheExtentLinesElseTheCapacity) {
    const Bytes disk = test::PatternDisk(4096, 9);
    struct Case {
        const char* what;
        std::string descriptor;
        // Expected sectors, which may differ from the 4096 that the image really maps.
        std::uint64_t total;
    };
    // With no descriptor the total falls back to the capacity, 4096. With two extent lines it is
    // their sum, 2048 + 1000 = 3048, although the capacity is larger.
    const Case cases[] = {
        {"no descriptor (a split extent)", "", 4096},
        {"one line", test::MonolithicDescriptor(4096), 4096},
        {"two lines add up",
         "# Extent description\nRW 2048 SPARSE \"a.vmdk\"\nRW 1000 SPARSE \"b.vmdk\"\n# The Disk Data Base\n", 3048},
        {"descriptor without createType", "version=1\n# Extent description\nRW 4096 SPARSE \"a.vmdk\"\n", 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::SparseVmdkShape shape;
        shape.descriptor = c.descriptor;
        FileReadSeekVmdk reader;
        ASSERT_TRUE(reader.OpenFrom(InMemory(test::BuildSparseVmdk(disk, shape))));
        EXPECT_EQ(reader.TotalSectors(), c.total);
        EXPECT_EQ(EffectiveTotalSectors(reader, 0), c.total);
        // A sparse image accepts an entered size, even one smaller than its own total; an entered
        // 0 leaves that total in force.
        EXPECT_EQ(EffectiveTotalSectors(reader, 777), 777u);
        // The map is the capacity whatever the lines say.
        ExpectSameAs(reader, disk, 0, disk.size());
    }
}

// ---- the images qemu-img made of mbr.raw --------------------------------------------------

std::uint64_t Number(const std::string& text) {
    // The parser takes UTF-16, while the fixture rows hold narrow strings.
    return static_cast<std::uint64_t>(ParseLeadingInteger(Utf8ToUtf16(text)));
}

struct QemuCase {
    const char* file;
    // The answers that select the reader. The same file can appear with different choices, as
    // `fixed.vhd` does.
    DiskReaderChoice choice;
};

// Reads `count` bytes at `offset` through `reader` and from mbr.raw, and compares them; bytes
// past the end of mbr.raw must be zeros and make the read fail.
void ExpectSameAsRaw(const readWriteInterface& reader, const ByteSource& raw, std::uint64_t offset, std::size_t count) {
    // `want` starts as zeros so that whatever lies past the raw file's end is already right. The
    // result of `raw.ReadAt` is not used, as completeness is worked out from the raw size below.
    Bytes got(count, 0xCC), want(count, 0);
    raw.ReadAt(offset, want.data(), count);
    const bool complete = reader.ReadAt(static_cast<std::int64_t>(offset), got.data(), count);
    EXPECT_EQ(complete, offset + count <= raw.Size()) << "at " << offset << " for " << count;
    EXPECT_TRUE(got == want) << "at " << offset << " for " << count;
}

TEST(ReaderOracleTest, QemuImagesOfMbrRawReadAsMbrRaw) {
    // Fills in the page id shared by all cases, leaving only the fields that vary.
    const auto choice = [](ImageKind kind, bool split, bool descriptor, const char16_t* type) {
        return DiskReaderChoice{kImagePageId, kind, split, descriptor, type};
    };
    // Every entry must show the whole 6 GiB disk. That includes single extents opened on their
    // own, such as `disk-s001.vmdk` and `disk-s002.vmdk`, and small descriptors that only name
    // their extents.
    const QemuCase cases[] = {
        {"mbr.raw", choice(ImageKind::Vmdk, false, false, u"FLAT")},
        {"monolithicSparse/disk.vmdk", choice(ImageKind::Vmdk, false, false, u"SPARSE")},
        {"monolithicFlat/disk-flat.vmdk", choice(ImageKind::Vmdk, false, false, u"FLAT")},
        {"monolithicFlat/disk.vmdk", choice(ImageKind::Vmdk, false, true, u"SPARSE")},
        {"twoGbMaxExtentSparse/disk-s001.vmdk", choice(ImageKind::Vmdk, true, false, u"SPARSE")},
        {"twoGbMaxExtentSparse/disk-s002.vmdk", choice(ImageKind::Vmdk, true, false, u"SPARSE")},
        {"twoGbMaxExtentSparse/disk.vmdk", choice(ImageKind::Vmdk, false, true, u"SPARSE")},
        {"twoGbMaxExtentFlat/disk-f001.vmdk", choice(ImageKind::Vmdk, true, false, u"FLAT")},
        {"twoGbMaxExtentFlat/disk.vmdk", choice(ImageKind::Vmdk, false, true, u"SPARSE")},
        {"zg.vmdk", choice(ImageKind::Vmdk, false, false, u"SPARSE")},
        {"dyn.vhd", choice(ImageKind::Vhd, false, false, u"SPARSE")},
        {"fixed.vhd", choice(ImageKind::Vhd, false, false, u"SPARSE")},
        {"fixed.vhd", choice(ImageKind::Vmdk, false, false, u"FLAT")},  // the wizard's "Fixed Disk"
        {"dyn.vdi", choice(ImageKind::Vdi, false, false, u"SPARSE")},
        {"static.vdi", choice(ImageKind::Vdi, false, false, u"SPARSE")},
    };
    const std::unique_ptr<ByteSource> raw = OpenReadOnlyFile(Utf8ToUtf16(test::FixturePath("disk", "mbr", "mbr.raw")));
    ASSERT_TRUE(raw);
    const std::uint64_t size = raw->Size();
    // The sector numbers below are written for this size: 12582911 is the last sector of a 6 GiB
    // disk. With a smaller fixture they would fall outside it.
    ASSERT_EQ(size, 6ull << 30);
    const auto random = test::FixtureRows("disk", "mbr.expected", "random");
    // Exactly one row is expected, with the byte offset in the first column and the length in the
    // second; checking first keeps the indexing below valid.
    ASSERT_EQ(random.size(), 1u);
    const std::uint64_t runAt = Number(random[0][0]), runLength = Number(random[0][1]);

    for (const QemuCase& c : cases) {
        SCOPED_TRACE(c.file);
        // Declared before the reader, which is given its address, so it is destroyed after the
        // reader.
        test::RecordingMessages sink;
        const auto reader = BuildDiskReader(c.choice, &sink);
        ASSERT_TRUE(reader->Open(Utf8ToUtf16(test::FixturePath("disk", "mbr", c.file))));
        // A successful open must not show the user any message.
        EXPECT_TRUE(sink.Texts().empty());
        EXPECT_EQ(reader->TotalSectors(), size / 512);

        // The MBR, the sectors around 2 GiB (an extent boundary of qemu's split files) and an EBR
        // beyond 4 GiB.
        for (const std::uint64_t sector : {0ull, 4194303ull, 4194304ull, 8398848ull, 12582911ull})
            ExpectSameAsRaw(*reader, *raw, sector * 512, 512);
        // The first column is a sector number, not a byte offset, hence the factor 512. The whole
        // sector is compared with the text generated for that number.
        for (const auto& row : test::FixtureRows("disk", "mbr.expected", "marker")) {
            Bytes marker(512);
            EXPECT_TRUE(reader->ReadAt(static_cast<std::int64_t>(Number(row[0]) * 512), marker.data(), 512));
            EXPECT_EQ(std::string(marker.begin(), marker.end()), test::MarkerSector(Number(row[0])));
        }
        // The random run crosses grain, grain-table, block and extent boundaries at odd places.
        ExpectSameAsRaw(*reader, *raw, runAt, static_cast<std::size_t>(runLength));
        ExpectSameAsRaw(*reader, *raw, runAt + 1, 1000);
        // Three bytes at run offsets 65535 to 65537, one before and two after the point 64 KiB
        // into the run.
        ExpectSameAsRaw(*reader, *raw, runAt + 65535, 3);
        ExpectSameAsRaw(*reader, *raw, runAt + 131071, 70001);
        // Begins 513 bytes before the run and ends 513 after it, which is where the 1026 comes
        // from. The run must start at least 513 bytes into the disk, because the subtraction is
        // unsigned.
        ExpectSameAsRaw(*reader, *raw, runAt - 513, static_cast<std::size_t>(runLength) + 1026);
        std::mt19937_64 sample(7);
        // Offsets stay below size minus 1 MiB and lengths are at most 1 MiB, so each of these 40
        // reads ends inside the disk and must be complete.
        for (int i = 0; i < 40; ++i)
            ExpectSameAsRaw(*reader, *raw, sample() % (size - (1 << 20)), static_cast<std::size_t>(1 + sample() % (1 << 20)));
        // The disk's end: the last sector, a read ending there, and one crossing it.
        ExpectSameAsRaw(*reader, *raw, size - 512, 512);
        ExpectSameAsRaw(*reader, *raw, size - 5000, 5000);
        // The first 700 bytes exist and the other 700 must be zeros, so the read has to report
        // failure.
        ExpectSameAsRaw(*reader, *raw, size - 700, 1400);
    }
}

}  // namespace
}  // namespace vanterra
