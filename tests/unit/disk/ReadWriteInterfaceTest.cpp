// The reading face every later stage uses: ReadAt, the Seek/Read pair, the volume base,
// views, and the total the application takes.

#include "engine/disk/readWriteInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/disk/FileReadSeekVHD.h"
#include "engine/disk/MemoryDiskReader.h"
#include "tests/support/TestImages.h"

namespace vanterra {
namespace {

using test::Bytes;
using test::PatternDisk;

// The result has exactly `count` bytes, and those past the disk's end stay zero, matching what a
// reader must deliver there. The offset test has to come first: the sizes are unsigned, so
// `disk.size() - offset` would wrap for an offset past the end.
Bytes Slice(const Bytes& disk, std::size_t offset, std::size_t count) {
    Bytes out(count, 0);
    if (offset < disk.size()) std::memcpy(out.data(), disk.data() + offset, std::min(count, disk.size() - offset));
    return out;
}

TEST(ReadWriteInterfaceTest, ReadAtIsByteExactAndZeroFillsOutsideTheDisk) {
    const Bytes disk = PatternDisk(64);
    MemoryDiskReader reader(disk);
    ASSERT_EQ(reader.TotalSectors(), 64u);

    struct Case {
        const char* what;
        // Added to `offset` to get the absolute position: base 3 with offset 1 reads byte 4 of the
        // disk.
        std::int64_t base;
        std::int64_t offset;
        std::size_t count;
        // The expected return value, true when the whole range lies on the disk. The bytes are
        // checked either way, so a failed read must still deliver the part that exists.
        bool complete;
    };
    const Case cases[] = {
        {"first sector", 0, 0, 512, true},
        {"unaligned inside", 0, 777, 3000, true},
        {"odd length at an odd base", 3, 1, 1, true},
        {"last sector", 0, 63 * 512, 512, true},
        {"ending at the disk's end", 0, 64 * 512 - 100, 100, true},
        {"crossing the disk's end", 0, 64 * 512 - 100, 300, false},
        {"wholly past the end", 0, 64 * 512 + 512, 512, false},
        {"base moves the offset", 1024, 0, 512, true},
        {"before the disk's start", 0, -10, 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader.m_nVolumeBase = c.base;
        // The filler makes bytes the reader never wrote show up as a mismatch; a zeroed buffer
        // would hide a missing zero fill.
        Bytes got(c.count, 0xCC);
        EXPECT_EQ(reader.ReadAt(c.offset, got.data(), got.size()), c.complete);
        Bytes want(c.count, 0);
        // Signed arithmetic, since the position can be negative. For offset -10 and 30 bytes, the
        // first 10 must be zeros and the other 20 are disk bytes 0 to 19.
        const std::int64_t absolute = c.offset + c.base;
        for (std::size_t i = 0; i < c.count; ++i) {
            const std::int64_t at = absolute + static_cast<std::int64_t>(i);
            if (at >= 0 && static_cast<std::size_t>(at) < disk.size()) want[i] = disk[static_cast<std::size_t>(at)];
        }
        EXPECT_EQ(got, want);
    }
}

TEST(ReadWriteInterfaceTest, SeekAndReadAreAThinFaceOverReadAt) {
    const Bytes disk = PatternDisk(16);
    MemoryDiskReader reader(disk);

    // An empty read succeeds even before the first Seek and must leave the buffer alone.
    Bytes none(1, 0xAB);
    EXPECT_TRUE(reader.Read(none.data(), 0));
    EXPECT_EQ(none[0], 0xAB);

    EXPECT_TRUE(reader.Seek(1000, 0));
    EXPECT_EQ(reader.m_nCurrentOffset, 1000);
    Bytes got(700);
    EXPECT_TRUE(reader.Read(got.data(), 700));
    EXPECT_EQ(got, Slice(disk, 1000, 700));
    // A second Read goes on where the first stopped.
    EXPECT_TRUE(reader.Read(got.data(), 700));
    EXPECT_EQ(got, Slice(disk, 1700, 700));

    // The last sector reads whole and true; the position after it is outside the disk.
    EXPECT_TRUE(reader.Seek(15 * 512, 0));
    Bytes last(512);
    EXPECT_TRUE(reader.Read(last.data(), 512));
    EXPECT_EQ(last, Slice(disk, 15 * 512, 512));
    // 16 * 512 is the disk's size. Seek refuses that position itself, not just the ones beyond it.
    EXPECT_FALSE(reader.Seek(16 * 512, 0));
    EXPECT_FALSE(reader.Seek(-1, 0));

    // The same volume offset reaches another sector once the base changes.
    reader.m_nVolumeBase = 4 * 512;
    // Position 0 with base 2048 is absolute byte 2048, the start of sector 4.
    EXPECT_TRUE(reader.Seek(0, 0));
    EXPECT_TRUE(reader.Read(last.data(), 512));
    EXPECT_EQ(last, Slice(disk, 4 * 512, 512));
}

TEST(ReadWriteInterfaceTest, OffsetsThatOverflowReadAsZerosAndFail) {
    MemoryDiskReader reader(PatternDisk(4));
    // Adding any positive offset to this base exceeds the 64-bit range, and signed overflow is
    // undefined in C++. The reader therefore has to notice it before using the sum, and still zero
    // the buffer.
    reader.m_nVolumeBase = std::numeric_limits<std::int64_t>::max();
    Bytes got(16, 0xCC);
    EXPECT_FALSE(reader.ReadAt(100, got.data(), got.size()));
    EXPECT_EQ(got, Bytes(16, 0));
    EXPECT_FALSE(reader.Seek(100, 0));
    reader.m_nVolumeBase = 0;
    // With base 0 nothing overflows in the sum, but this value has no positive counterpart, so
    // code that negates it to count the bytes before the disk would overflow.
    EXPECT_FALSE(reader.ReadAt(std::numeric_limits<std::int64_t>::min(), got.data(), got.size()));
}

TEST(ReadWriteInterfaceTest, RunAtTellsWhatLiesAtVolumeOffsetsHolesWhole) {
    // A dynamic VHD of 12 MiB whose blocks 1 to 4 (2 to 10 MiB) are not stored.
    constexpr std::int64_t MiB = 1 << 20;
    Bytes disk(12 * MiB);
    std::fill(disk.begin(), disk.begin() + 512, 0xAB);
    std::fill(disk.end() - 512, disk.end(), 0xCD);
    FileReadSeekVHD reader;
    ASSERT_TRUE(reader.OpenFrom(std::make_shared<MemoryByteSource>(test::BuildDynamicVhd(disk))));

    using Kind = DiskRun::Kind;
    struct Case {
        const char* what;
        std::int64_t base, offset;
        std::uint64_t count;
        Kind kind;
        std::uint64_t length;
    };
    // Lengths run from base plus offset. From 2 MiB + 7 the hole reaches 10 MiB, giving 8 MiB - 7.
    // Stored runs stop at their own 2 MiB block, while adjoining holes merge. At -10 the
    // unreadable run is only 10 long, because the disk starts there.
    const Case cases[] = {
        {"stored data, to its block's end", 0, 0, 100 * MiB, Kind::Stored, 2 * MiB},
        {"four hole blocks as one run", 0, 2 * MiB + 7, 100 * MiB, Kind::Hole, 8 * MiB - 7},
        {"the base moves the offset", MiB, MiB, 100 * MiB, Kind::Hole, 8 * MiB},
        {"no longer than asked", 0, 2 * MiB, MiB, Kind::Hole, MiB},
        {"the last block", 0, 10 * MiB + 5, 100 * MiB, Kind::Stored, 2 * MiB - 5},
        {"at the disk's end", 0, 12 * MiB, 100, Kind::Unreadable, 100},
        {"before the disk's start", 0, -10, 100, Kind::Unreadable, 10},
        {"an offset that overflows with the base", std::numeric_limits<std::int64_t>::max(), 100, 100,
         Kind::Unreadable, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader.m_nVolumeBase = c.base;
        const DiskRun run = reader.RunAt(c.offset, c.count);
        EXPECT_EQ(run.kind, c.kind);
        EXPECT_EQ(run.length, c.length);
    }
}

TEST(ReadWriteInterfaceTest, ViewsShareTheImageButKeepTheirOwnBaseAndPosition) {
    const Bytes disk = PatternDisk(32);
    MemoryDiskReader reader(disk);
    reader.m_nVolumeBase = 512;
    auto view = reader.View();
    EXPECT_EQ(view->m_nVolumeBase, 512);
    EXPECT_EQ(view->TotalSectors(), reader.TotalSectors());
    EXPECT_EQ(view->Image(), reader.Image());
    // A view works on the image its reader already holds, so it refuses to open another.
    EXPECT_FALSE(view->Open(u"anything"));

    view->m_nVolumeBase = 0;
    EXPECT_TRUE(view->Seek(100, 0));
    // Seeking the reader between the view's Seek and Read is the point: with a shared position the
    // view would read at 3000 instead of 100.
    EXPECT_TRUE(reader.Seek(3000, 0));
    Bytes got(10);
    EXPECT_TRUE(view->Read(got.data(), 10));
    EXPECT_EQ(got, Slice(disk, 100, 10));
    // The position is kept without the base: it is 3000 here although the reader's base is 512.
    EXPECT_EQ(reader.m_nCurrentOffset, 3000);
    EXPECT_EQ(reader.m_nVolumeBase, 512);
}

TEST(ReadWriteInterfaceTest, AReaderThatIsNotOpenReadsNothing) {
    // Overrides nothing but Open, which always fails, so the base class is tested with no image
    // behind it.
    class Unopened final : public readWriteInterface {
    public:
        bool Open(const std::u16string&) override { return false; }
    } reader;
    EXPECT_EQ(reader.TotalSectors(), 0u);
    Bytes got(8, 0xCC);
    EXPECT_FALSE(reader.ReadAt(0, got.data(), got.size()));
    EXPECT_EQ(got, Bytes(8, 0));
    EXPECT_FALSE(reader.Seek(0, 0));
    // View must return an object even without an image, and that object fails like its reader.
    EXPECT_FALSE(reader.View()->ReadAt(0, got.data(), got.size()));
}

TEST(ReadWriteInterfaceTest, EnteredSizeReplacesOnlyTheTotalsThatAcceptIt) {
    MemoryDiskReader memory(PatternDisk(8));
    EXPECT_FALSE(memory.AcceptsEnteredSize());
    EXPECT_EQ(EffectiveTotalSectors(memory, 0), 8u);
    // The entered 1000 is ignored because this reader does not accept one; the disk's own 8
    // sectors stand.
    EXPECT_EQ(EffectiveTotalSectors(memory, 1000), 8u);
}

}  // namespace
}  // namespace vanterra
