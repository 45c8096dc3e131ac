// Damaged and unsupported images: each gives a clear message or zeros where data is missing,
// never a crash, a hang or a huge allocation.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/NumberText.h"
#include "engine/base/Utf16.h"
#include "engine/disk/BuildDiskReader.h"
#include "engine/disk/FileReadSeekVHD.h"
#include "engine/disk/FileReadSeekVdi.h"
#include "engine/disk/FileReadSeekVmdk.h"
#include "tests/support/Fixture.h"
#include "tests/support/RecordingSinks.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestImages.h"

namespace vanterra {
namespace {

using test::Bytes;

// The same value must go to MakeReader and OpenFrom, since it decides both which reader is built
// and which type it is cast to.
enum class Kind { Vmdk, Vhd, Vdi };

// The reader keeps using the sink when it opens an image later, so the sink must outlive it; the
// tests declare the sink first for that. A null sink is passed where no message is looked at.
std::unique_ptr<readWriteInterface> MakeReader(Kind kind, MessageSink* sink) {
    switch (kind) {
        case Kind::Vmdk: return std::make_unique<FileReadSeekVmdk>(sink);
        case Kind::Vhd: return std::make_unique<FileReadSeekVHD>(sink);
        case Kind::Vdi: return std::make_unique<FileReadSeekVdi>(sink);
    }
    // Each named kind has returned by now; this gives the function a value on the path after the
    // switch.
    return nullptr;
}

// Opens an image held in memory, so damaged images need no file. The casts are not checked at run
// time: a kind other than the one the reader was made with would be undefined behaviour.
bool OpenFrom(readWriteInterface& reader, Kind kind, Bytes image) {
    auto source = std::make_shared<MemoryByteSource>(std::move(image));
    switch (kind) {
        case Kind::Vmdk: return static_cast<FileReadSeekVmdk&>(reader).OpenFrom(source);
        case Kind::Vhd: return static_cast<FileReadSeekVHD&>(reader).OpenFrom(source);
        case Kind::Vdi: return static_cast<FileReadSeekVdi&>(reader).OpenFrom(source);
    }
    return false;
}

// The disk the images below are made of: 8 MiB, the second MiB all zeros.
const Bytes& Disk() {
    // Built at the first call and then shared by reference, so a test that needs a changed disk
    // takes a copy first.
    static const Bytes disk = [] {
        Bytes d = test::PatternDisk(16384, 11);
        // Clears bytes 1048576 up to 2097152, the end not included.
        std::fill(d.begin() + (1 << 20), d.begin() + (2 << 20), 0);
        return d;
    }();
    return disk;
}

using Patch = std::function<void(Bytes&)>;

// VMDK and VDI headers are little-endian and VHD headers big-endian, hence two setters. The field
// must lie inside the buffer, at + width included.
void SetLe(Bytes& b, std::size_t at, std::uint64_t v, std::size_t width) { StoreLe(b.data() + at, v, width); }
void SetBe(Bytes& b, std::size_t at, std::uint64_t v, std::size_t width) { StoreBe(b.data() + at, v, width); }

// The byte offset of the grain directory a test image is read through (the redundant one).
std::size_t DirectoryAt(const Bytes& image) { return static_cast<std::size_t>(ByteView(image).Le64(48) * 512); }

// An empty message asks for more than a successful open: no message may appear and the whole disk
// must read back equal to Disk(). Any other text must be the one and only message.
struct OpenCase {
    const char* what;
    Kind kind;
    std::function<Bytes()> image;
    std::u16string message;  // empty: opens
};

TEST(HostileImageTest, RefusedHeadersSayWhy) {
    // Gives back a maker that holds the patch by value, because the lambda passed in is gone by
    // the time the table is walked. The image is built anew on each call, so patches do not add
    // up.
    const auto vmdk = [](Patch patch) {
        return [patch] {
            test::SparseVmdkShape shape;
            shape.descriptor = test::MonolithicDescriptor(16384);
            Bytes image = test::BuildSparseVmdk(Disk(), shape);
            patch(image);
            return image;
        };
    };
    // The image starts with a copy of the footer at byte 0, followed by the dynamic header at byte
    // 512. That is why the patches below write at 60 for the disk type but at 512 + 32 for the
    // block size.
    const auto vhd = [](Patch patch) {
        return [patch] {
            Bytes image = test::BuildDynamicVhd(Disk());
            patch(image);
            return image;
        };
    };
    // The VDI patches use offsets from the start of the file: type at 76, map offset at 340, disk
    // size at 368, block size at 376, block count at 384 and allocated count at 388.
    const auto vdi = [](Patch patch) {
        return [patch] {
            Bytes image = test::BuildVdi(Disk());
            patch(image);
            return image;
        };
    };
    const std::u16string badVmdk = u"invalid vmdk header", compressed = u"compressed vmdk file is not supported";
    const std::u16string badVhd = u"invalid vhd header", badVdi = u"invalid vdi header";

    // The huge values are there for the arithmetic. A capacity of 2^63 + 1 sectors times 512 wraps
    // in 64 bits to just 512 bytes, and 2^62 wraps to 0, so a limit tested after the
    // multiplication would see a tiny disk. Rows called bounded must still open: a table of
    // 0xFFFFFFFF entries would take about 16 GiB if it were loaded as claimed.
    const OpenCase cases[] = {
        {"vmdk: grain size 0", Kind::Vmdk, vmdk([](Bytes& b) { SetLe(b, 20, 0, 8); }), badVmdk},
        {"vmdk: grain size 2^40", Kind::Vmdk, vmdk([](Bytes& b) { SetLe(b, 20, 1ull << 40, 8); }), badVmdk},
        {"vmdk: 0 entries per grain table", Kind::Vmdk, vmdk([](Bytes& b) { SetLe(b, 44, 0, 4); }), badVmdk},
        {"vmdk: 2^31 entries per grain table", Kind::Vmdk, vmdk([](Bytes& b) { SetLe(b, 44, 1u << 31, 4); }), badVmdk},
        {"vmdk: capacity 2^62", Kind::Vmdk, vmdk([](Bytes& b) { SetLe(b, 12, 1ull << 62, 8); }), badVmdk},
        {"vmdk: capacity 2^63 + 1", Kind::Vmdk, vmdk([](Bytes& b) { SetLe(b, 12, (1ull << 63) + 1, 8); }), badVmdk},
        {"vmdk: directory past the file", Kind::Vmdk,
         vmdk([](Bytes& b) {
             // Flags of 1 drop bit 1, which announces the redundant directory, so the reader turns
             // to the primary one at byte 56. Without this the bad offset there would not be
             // looked at.
             SetLe(b, 8, 1, 4);
             SetLe(b, 56, 1ull << 40, 8);
         }),
         badVmdk},
        {"vmdk: no directory at all", Kind::Vmdk,
         vmdk([](Bytes& b) {
             // Both offsets have to go, the redundant one at 48 and the primary one at 56. With
             // the redundant one alone taken away the image still opens, as a case further down
             // shows.
             SetLe(b, 48, 0, 8);
             SetLe(b, 56, 0, 8);
         }),
         badVmdk},
        {"vmdk: a header cut short", Kind::Vmdk, [] { return Bytes{'K', 'D', 'M', 'V', 1, 0, 0, 0}; }, badVmdk},
        {"vmdk: compressed grains flag", Kind::Vmdk, vmdk([](Bytes& b) { SetLe(b, 8, 3 | (1u << 16), 4); }),
         compressed},
        {"vmdk: compression algorithm", Kind::Vmdk, vmdk([](Bytes& b) { SetLe(b, 77, 1, 2); }), compressed},
        {"vmdk: directory at the end", Kind::Vmdk, vmdk([](Bytes& b) { SetLe(b, 56, ~0ull, 8); }), compressed},
        {"vmdk: an extent type that is not read", Kind::Vmdk,
         vmdk([](Bytes& b) {
             const std::string text = "# Extent description\nRW 16384 VMFSSPARSE \"x.vmdk\"\n";
             // The descriptor's first sector is cleared before the new text goes in, so that no
             // remains of the old lines follow it there.
             std::fill(b.begin() + 512, b.begin() + 1024, 0);
             std::copy(text.begin(), text.end(), b.begin() + 512);
         }),
         u"extent type not supported : VMFSSPARSE"},
        {"vmdk: a descriptor area past the file is ignored", Kind::Vmdk,
         vmdk([](Bytes& b) {
             // Bytes 28 and 36 hold the descriptor's offset and size in sectors, and 2^50 sectors
             // are 2^59 bytes. The header alone is enough to find the grains, so the disk must
             // still read whole.
             SetLe(b, 28, 1ull << 50, 8);
             SetLe(b, 36, ~0ull, 8);
         }),
         u""},
        {"vmdk: a huge descriptor size reads a bounded area", Kind::Vmdk, vmdk([](Bytes& b) { SetLe(b, 36, ~0ull, 8); }),
         u""},
        {"vmdk: without redundant flag and offset the primary is read", Kind::Vmdk,
         vmdk([](Bytes& b) {
             // Bit 1 of the flags is off and the redundant offset is 0, so the data can be reached
             // only through the primary directory, which is left as built.
             SetLe(b, 8, 1, 4);
             SetLe(b, 48, 0, 8);
         }),
         u""},
        {"vmdk: a redundant offset without its flag is not read", Kind::Vmdk,
         vmdk([](Bytes& b) {
             // With bit 1 off, the 3 at byte 48 must be ignored. Followed, it would make the
             // reader take whatever lies at byte 1536 for a grain directory.
             SetLe(b, 8, 1, 4);
             SetLe(b, 48, 3, 8);
         }),
         u""},
        {"vhd: no cookie", Kind::Vhd, [] { return Disk(); }, u"not a vhd file"},
        {"vhd: differencing", Kind::Vhd,
         vhd([](Bytes& b) {
             // The footer exists twice, as a copy at the front and in the last 512 bytes. Type 4
             // goes into both, so the answer does not depend on which of them is read.
             SetBe(b, 60, 4, 4);
             SetBe(b, b.size() - 512 + 60, 4, 4);
         }),
         u"differencing vhd is not supported"},
        {"vhd: unknown disk type", Kind::Vhd, vhd([](Bytes& b) { SetBe(b, 60, 7, 4); }), badVhd},
        {"vhd: no cxsparse", Kind::Vhd, vhd([](Bytes& b) { b[512] = 'X'; }), badVhd},
        {"vhd: dynamic header past the file", Kind::Vhd, vhd([](Bytes& b) { SetBe(b, 16, 1ull << 60, 8); }), badVhd},
        {"vhd: block size 0", Kind::Vhd, vhd([](Bytes& b) { SetBe(b, 512 + 32, 0, 4); }), badVhd},
        {"vhd: block size 3000", Kind::Vhd, vhd([](Bytes& b) { SetBe(b, 512 + 32, 3000, 4); }), badVhd},
        {"vhd: block size 256", Kind::Vhd, vhd([](Bytes& b) { SetBe(b, 512 + 32, 256, 4); }), badVhd},
        {"vhd: table past the file", Kind::Vhd, vhd([](Bytes& b) { SetBe(b, 512 + 16, 1ull << 40, 8); }), badVhd},
        {"vhd: 0xFFFFFFFF table entries are bounded", Kind::Vhd, vhd([](Bytes& b) { SetBe(b, 512 + 28, ~0u, 4); }),
         u""},
        {"vdi: no signature", Kind::Vdi, vdi([](Bytes& b) { SetLe(b, 64, 0, 4); }), u"not a vdi file"},
        {"vdi: shorter than its header", Kind::Vdi, [] { return Bytes(400); }, u"not a vdi file"},
        {"vdi: undo", Kind::Vdi, vdi([](Bytes& b) { SetLe(b, 76, 3, 4); }), u"differencing or undo vdi is not supported"},
        {"vdi: differencing", Kind::Vdi, vdi([](Bytes& b) { SetLe(b, 76, 4, 4); }),
         u"differencing or undo vdi is not supported"},
        {"vdi: unknown type", Kind::Vdi, vdi([](Bytes& b) { SetLe(b, 76, 9, 4); }), badVdi},
        {"vdi: extra data", Kind::Vdi, vdi([](Bytes& b) { SetLe(b, 380, 512, 4); }), badVdi},
        {"vdi: block size 0", Kind::Vdi, vdi([](Bytes& b) { SetLe(b, 376, 0, 4); }), badVdi},
        {"vdi: block size 3000", Kind::Vdi, vdi([](Bytes& b) { SetLe(b, 376, 3000, 4); }), badVdi},
        {"vdi: 0 allocated blocks", Kind::Vdi, vdi([](Bytes& b) { SetLe(b, 388, 0, 4); }), badVdi},
        {"vdi: disk size 0", Kind::Vdi, vdi([](Bytes& b) { SetLe(b, 368, 0, 8); }), badVdi},
        {"vdi: header size 0", Kind::Vdi, vdi([](Bytes& b) { SetLe(b, 72, 0, 4); }), badVdi},
        {"vdi: map past the file", Kind::Vdi, vdi([](Bytes& b) { SetLe(b, 340, 0xFFFFFF00u, 4); }), badVdi},
        {"vdi: 0xFFFFFFFF blocks are bounded", Kind::Vdi, vdi([](Bytes& b) { SetLe(b, 384, ~0u, 4); }), u""},
    };

    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new sink for each case, because the messages are compared as a whole list.
        test::RecordingMessages sink;
        const auto reader = MakeReader(c.kind, &sink);
        const bool opened = OpenFrom(*reader, c.kind, c.image());
        if (c.message.empty()) {
            // A failure here ends the whole test, since nothing can be read from a reader that did
            // not open.
            ASSERT_TRUE(opened);
            EXPECT_TRUE(sink.Texts().empty());
            Bytes got(Disk().size());
            EXPECT_TRUE(reader->ReadAt(0, got.data(), got.size()));
            EXPECT_TRUE(got == Disk());
        } else {
            EXPECT_FALSE(opened);
            // The list must hold exactly this message, so a second one, or the same one twice,
            // fails too.
            EXPECT_EQ(sink.Texts(), std::vector<std::u16string>{c.message});
            // A refused image must not leave behind a size taken from its header.
            EXPECT_EQ(reader->TotalSectors(), 0u);
        }
    }
}

// The range is in bytes of the virtual disk, not of the image file. The two flags give three
// outcomes: marked zeros read with success; damage reads as zeros with a failed read and is
// announced beforehand; a short table fails the read as well but is not announced, because the
// disk is taken to end at damagedFrom.
struct DamageCase {
    const char* what;
    Kind kind;
    std::function<Bytes()> image;
    std::size_t damagedFrom, damagedBytes;  // what reads as zeros
    bool readsComplete;                     // whether a read of it reports success: a block the
                                            // image says is zeros, no damage
    bool diskEndsThere = false;             // a table shorter than the disk: no block past it
                                            // exists in the format, so the disk ends with it
};

TEST(HostileImageTest, DamagedMapsReadAsZerosWhereDataIsMissing) {
    const std::size_t MiB = 1 << 20;
    // Where the zeros fall follows from what one table entry covers: 64 KiB in a VMDK, 2 MiB in a
    // VHD and 1 MiB in a VDI.
    const DamageCase cases[] = {
        {"vmdk: a grain table past the end of the file", Kind::Vmdk,
         [] {
             test::SparseVmdkShape shape;
             // 64 entries of 64 KiB cover 4 MiB, so the 8 MiB disk needs two tables and one of
             // them can be lost while the other still works.
             shape.entriesPerTable = 64;  // 4 MiB per table
             Bytes image = test::BuildSparseVmdk(Disk(), shape);
             // Directory entries are 4 bytes, so + 4 is the second table, the one for 4 MiB to 8
             // MiB.
             SetLe(image, DirectoryAt(image) + 4, 0x7FFFFFF0, 4);
             return image;
         },
         4 * MiB, 4 * MiB, false},
        {"vmdk: grain entries past the end of the file, 0xFFFFFFFF among them", Kind::Vmdk,
         [] {
             Bytes image = test::BuildSparseVmdk(Disk());
             // The first directory entry is the sector number of the first grain table; times 512
             // it gives the table's place in the file.
             const std::uint64_t table = ByteView(image).Le32(DirectoryAt(image));
             SetLe(image, static_cast<std::size_t>(table * 512 + 4 * 3), 0xFFFFFFFF, 4);
             // The size in sectors is the first sector number behind the file, the smallest one
             // out of range. Entries 3 and 4 together lose 128 KiB from byte 196608.
             SetLe(image, static_cast<std::size_t>(table * 512 + 4 * 4), image.size() / 512, 4);
             return image;
         },
         3 * 65536, 2 * 65536, false},
        {"vmdk: a truncated file", Kind::Vmdk,
         [] {
             Bytes image = test::BuildSparseVmdk(Disk());
             // Half a grain is cut off, so the loss starts in the middle of stored data. The half
             // that is left must read true, and only the part from 8388608 - 98304 = 8290304 on
             // becomes zeros.
             image.resize(image.size() - 32768);
             return image;
         },
         // The last stored grain is the disk's last but one; its second half is gone.
         8 * MiB - 65536 - 32768, 32768, false},
        {"vhd: a block entry past the end of the file", Kind::Vhd,
         [] {
             Bytes image = test::BuildDynamicVhd(Disk());
             // The table starts at 1536, behind the 512-byte footer copy and the 1024-byte dynamic
             // header, and entry 2 is the block at 4 MiB. Only 0xFFFFFFFF marks a block that was
             // never written, so 0xFFFFFFFE is an ordinary sector number that leads past the file.
             SetBe(image, 1536 + 4 * 2, 0xFFFFFFFE, 4);
             return image;
         },
         4 * MiB, 2 * MiB, false},
        {"vhd: a table shorter than the disk", Kind::Vhd,
         [] {
             Bytes image = test::BuildDynamicVhd(Disk());
             // Three entries of 2 MiB reach 6 MiB, so the disk is expected to have 12288 sectors
             // instead of 16384.
             SetBe(image, 512 + 28, 3, 4);
             return image;
         },
         6 * MiB, 2 * MiB, false, true},
        {"vdi: entry 0xFFFFFFFE is a block of zeros", Kind::Vdi,
         [] {
             Bytes image = test::BuildVdi(Disk());
             // The map starts at byte 512 with 4 bytes a block, so this is the block at 3 MiB. In
             // a VDI this value marks a block of zeros, and the read succeeds, unlike with the
             // same number in the VHD above.
             SetLe(image, 512 + 4 * 3, 0xFFFFFFFE, 4);
             return image;
         },
         3 * MiB, MiB, true},
        {"vdi: an entry at or past the allocated count", Kind::Vdi,
         [] {
             Bytes image = test::BuildVdi(Disk());
             // Stored blocks are numbered from 0, so the allocated count itself is the first
             // number that is not valid. The next entry takes a value far above it, and both
             // blocks are lost.
             SetLe(image, 512 + 4 * 3, ByteView(image).Le32(388), 4);
             SetLe(image, 512 + 4 * 4, 0x7FFFFFFF, 4);
             return image;
         },
         3 * MiB, 2 * MiB, false},
        {"vdi: a map shorter than the disk", Kind::Vdi,
         [] {
             Bytes image = test::BuildVdi(Disk());
             // Six blocks of 1 MiB are left, which ends the disk at 6 MiB.
             SetLe(image, 384, 6, 4);
             return image;
         },
         6 * MiB, 2 * MiB, false, true},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::RecordingMessages sink;
        const auto reader = MakeReader(c.kind, &sink);
        ASSERT_TRUE(OpenFrom(*reader, c.kind, c.image()));
        // For a table that ends early, damagedFrom is also the size of the disk in bytes.
        EXPECT_EQ(reader->TotalSectors(), (c.diskEndsThere ? c.damagedFrom : Disk().size()) / 512);
        // Damage is told before anything is read, never taken for space that was not written.
        EXPECT_EQ(reader->Image()->RefersPastEnd(), !c.readsComplete && !c.diskEndsThere);

        Bytes want = Disk();
        std::fill(want.begin() + static_cast<std::ptrdiff_t>(c.damagedFrom),
                  want.begin() + static_cast<std::ptrdiff_t>(c.damagedFrom + c.damagedBytes), 0);
        // Filled with 0xCC, so zeros in the missing range can only come from the reader and not
        // from a fresh buffer.
        Bytes got(want.size(), 0xCC);
        // The full 8 MiB are asked for even when the disk ends sooner. Such a read runs past the
        // end and must fail, but still fill the rest with zeros.
        EXPECT_EQ(reader->ReadAt(0, got.data(), got.size()), c.readsComplete);
        EXPECT_TRUE(got == want);
        // The rest of the disk still reads whole and true.
        Bytes before(c.damagedFrom);
        // This read stops just before the damage and must succeed, which shows that the failure
        // belongs to the range and not to the whole image.
        EXPECT_TRUE(reader->ReadAt(0, before.data(), before.size()));
        EXPECT_TRUE(std::equal(before.begin(), before.end(), Disk().begin()));
    }
}

TEST(HostileImageTest, AVhdIsKnownByItsFooterNotByItsName) {
    test::TempFolder folder;
    const Bytes image = test::BuildDynamicVhd(Disk());
    // A VHDX begins with its own signature and has no VHD footer.
    Bytes vhdx(64 * 1024);
    // The other bytes stay zero, so the last 512 bytes hold no footer either.
    std::memcpy(vhdx.data(), "vhdxfile", 8);
    struct Case {
        std::string name;
        const Bytes* bytes;  // null: not written
        std::u16string message;  // empty: opens
    };
    // VHD bytes must open under each name, even that of another format, and VHDX bytes must be
    // refused even when called .vhd. Only the contents decide.
    const Case cases[] = {
        {"disk.vhd", &image, u""},
        {"DISK.VHD", &image, u""},
        {"vhd", &image, u""},
        {"disk.img", &image, u""},
        {"disk.vmdk", &image, u""},
        {"disk.vhdx", &vhdx, u"not a vhd file"},
        {"other.vhd", &vhdx, u"not a vhd file"},
        {"missing.vhd", nullptr, u"invalid handle ..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Where the file system ignores case, DISK.VHD overwrites disk.vhd with the same bytes, so
        // the outcome does not change. A null entry leaves the file out, and the open itself
        // fails.
        if (c.bytes) folder.Write(c.name, *c.bytes);
        test::RecordingMessages sink;
        FileReadSeekVHD reader(&sink);
        EXPECT_EQ(reader.Open((folder.Path() / c.name).u16string()), c.message.empty());
        EXPECT_EQ(sink.Texts(), c.message.empty() ? std::vector<std::u16string>{}
                                                  : std::vector<std::u16string>{c.message});
    }
}

// Pins down a difference between the readers: the VDI reader gives a message for a file it cannot
// open, while the VMDK reader just returns false and leaves any message to its caller. Both VMDK
// attempts share one sink, so the last check covers the missing file and the folder alike.
TEST(HostileImageTest, FilesThatCannotBeOpenedFailAsEachReaderSays) {
    test::TempFolder folder;
    const std::u16string missing = (folder.Path() / "missing.vdi").u16string();
    test::RecordingMessages vdiSink, vmdkSink;
    FileReadSeekVdi vdi(&vdiSink);
    EXPECT_FALSE(vdi.Open(missing));
    EXPECT_EQ(vdiSink.Texts(), std::vector<std::u16string>{u"invalid handle ..."});
    FileReadSeekVmdk vmdk(&vmdkSink);
    EXPECT_FALSE(vmdk.Open((folder.Path() / "missing.vmdk").u16string()));
    EXPECT_FALSE(vmdk.Open(folder.Path().u16string()));  // a folder is not an image
    EXPECT_TRUE(vmdkSink.Texts().empty());
}

TEST(HostileImageTest, ReadOnlyImagesAndImagesHeldOpenForWritingOpen) {
    struct Case {
        const char* name;
        Kind kind;
        Bytes image;
    };
    // flat.vmdk is the bare disk with no VMDK header, which the VMDK reader takes as a flat
    // extent.
    const Case cases[] = {
        {"disk.vmdk", Kind::Vmdk, test::BuildSparseVmdk(Disk())},
        {"flat.vmdk", Kind::Vmdk, Disk()},
        {"disk.vhd", Kind::Vhd, test::BuildDynamicVhd(Disk())},
        {"disk.vdi", Kind::Vdi, test::BuildVdi(Disk())},
    };
    test::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder.Write(c.name, c.image);
        Bytes got(Disk().size());
        {
            // Another program holds the image open for writing.
            std::ofstream writer(path, std::ios::binary | std::ios::in | std::ios::out);
            // The stream was opened with in as well as out because out alone would empty the file
            // before the reader saw it.
            ASSERT_TRUE(writer.is_open());
            const auto reader = MakeReader(c.kind, nullptr);
            ASSERT_TRUE(reader->Open(path.u16string()));
            EXPECT_TRUE(reader->ReadAt(0, got.data(), got.size()));
            EXPECT_TRUE(got == Disk());
        }
        // The writer and the first reader are closed by the end of the block above. The call
        // replaces the permission bits, so nobody keeps the right to write, and a reader that
        // asked for write access would be turned away.
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
        const auto reader = MakeReader(c.kind, nullptr);
        ASSERT_TRUE(reader->Open(path.u16string()));
        EXPECT_TRUE(reader->ReadAt(0, got.data(), got.size()));
        EXPECT_TRUE(got == Disk());
        // This is the length of the image file, which equals the size of the disk only for the
        // flat image.
        EXPECT_EQ(reader->m_nFileSize, static_cast<std::int64_t>(c.image.size()));
        // Gives the owner the write bit back so the file can be removed afterwards; Windows will
        // not delete a read-only file.
        std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    }
}

// The path comes in as UTF-8 and goes through UTF-16, because a path made from a narrow string
// uses the system's own encoding, which on Windows need not be UTF-8.
Bytes ReadWholeFile(const std::string& path) {
    return test::FileBytes(std::filesystem::path(Utf8ToUtf16(path)));
}

// For the sector numbers and counts in the expected file. The result is cast to unsigned, so a
// negative number would become a huge one.
std::uint64_t Number(const std::string& text) {
    return static_cast<std::uint64_t>(ParseLeadingInteger(Utf8ToUtf16(text)));
}

// The patched images of the fixture set, made from a qemu-img image of small.raw by the
// fixture scripts. Each either opens and reads as small.raw (zeros where the expected file
// says data is missing), or is refused with a message.
TEST(HostileImageTest, PatchedFixturesGiveAClearErrorOrTheirData) {
    struct Case {
        const char* file;
        ImageKind kind;
        const char16_t* message;  // null: opens
    };
    const Case cases[] = {
        {"small.raw", ImageKind::Vmdk, nullptr},  // read flat
        {"small.vmdk", ImageKind::Vmdk, nullptr},
        {"small.vhd", ImageKind::Vhd, nullptr},
        {"small.vdi", ImageKind::Vdi, nullptr},
        {"vmdk-gte4096.vmdk", ImageKind::Vmdk, nullptr},
        {"vmdk-grain0.vmdk", ImageKind::Vmdk, u"invalid vmdk header"},
        {"vmdk-cap2e62.vmdk", ImageKind::Vmdk, u"invalid vmdk header"},
        {"vmdk-norgd.vmdk", ImageKind::Vmdk, nullptr},
        {"vmdk-truncated.vmdk", ImageKind::Vmdk, nullptr},
        {"vhd-maxentries.vhd", ImageKind::Vhd, nullptr},
        {"vhd-diff.vhd", ImageKind::Vhd, u"differencing vhd is not supported"},
        {"vdi-diff.vdi", ImageKind::Vdi, u"differencing or undo vdi is not supported"},
        {"vdi-extra.vdi", ImageKind::Vdi, u"invalid vdi header"},
        {"vdi-bs0.vdi", ImageKind::Vdi, u"invalid vdi header"},
        {"vdi-bs3000.vdi", ImageKind::Vdi, u"invalid vdi header"},
        {"vdi-map.vdi", ImageKind::Vdi, nullptr},
    };
    // Both sets of rows start with the image's file name. A differs row goes on with the first
    // sector, the number of sectors and the word zero or missing.
    const auto images = test::FixtureRows("disk", "patched.expected", "image");
    const auto differs = test::FixtureRows("disk", "patched.expected", "differs");
    const Bytes raw = ReadWholeFile(test::FixturePath("disk", "patched", "small.raw"));
    // A fixture of the wrong size stops the test here, before anything is compared with it.
    ASSERT_EQ(raw.size(), 64u << 20);

    std::size_t covered = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Adds up the rows that have a case, for the comparison after the loop. It works only
        // while no file is listed twice in the table; a case without a row adds nothing.
        for (const auto& row : images) covered += row[0] == c.file ? 1 : 0;
        test::RecordingMessages sink;
        const auto reader = BuildDiskReader({kImagePageId, c.kind, false, false, u"SPARSE"}, &sink);
        const bool opened = reader->Open(Utf8ToUtf16(test::FixturePath("disk", "patched", c.file)));
        if (c.message != nullptr) {
            EXPECT_FALSE(opened);
            EXPECT_EQ(sink.Texts(), std::vector<std::u16string>{c.message});
            // A refused image has no data to compare, but its row has been counted already.
            continue;
        }
        ASSERT_TRUE(opened);
        EXPECT_TRUE(sink.Texts().empty());
        EXPECT_EQ(reader->TotalSectors(), raw.size() / 512);

        Bytes want = raw;
        bool missing = false;
        for (const auto& row : differs) {
            if (row[0] != c.file) continue;
            // Once set it stays set: a single missing range is enough for the read of the whole
            // disk to fail.
            missing = missing || row[3] == "missing";
            // The rows count in sectors, the reader in bytes.
            const std::uint64_t from = Number(row[1]) * 512, count = Number(row[2]) * 512;
            std::fill(want.begin() + static_cast<std::ptrdiff_t>(from),
                      want.begin() + static_cast<std::ptrdiff_t>(from + count), 0);
            // "zero" is a block the image says is zeros: read whole; "missing" cannot be read.
            Bytes part(static_cast<std::size_t>(count), 0xCC);
            // Each range is also read alone, so its result cannot be hidden by another range of
            // the same image.
            EXPECT_EQ(reader->ReadAt(static_cast<std::int64_t>(from), part.data(), part.size()), row[3] == "zero");
            EXPECT_EQ(part, Bytes(part.size(), 0));
        }
        Bytes got(raw.size(), 0xCC);
        // The result is kept because the contents are checked either way: even a failed read must
        // deliver the good parts and zeros for the rest.
        const bool complete = reader->ReadAt(0, got.data(), got.size());
        EXPECT_TRUE(got == want);
        EXPECT_EQ(complete, !missing);
        EXPECT_EQ(reader->Image()->RefersPastEnd(), missing);
    }
    EXPECT_EQ(covered, images.size()) << "a patched image without a case here";
}

// qemu-img's images of the mbr disk cut short, as a copy stopped half way leaves them: each
// still opens, says it refers past its end, and reads the cut part as zeros with a failed read.
TEST(HostileImageTest, ImagesCutShortSayTheyReferPastTheirEnd) {
    struct Case {
        const char* file;
        ImageKind kind;
    };
    const Case cases[] = {
        {"monolithicSparse/disk.vmdk", ImageKind::Vmdk},
        {"dyn.vhd", ImageKind::Vhd},
        {"dyn.vdi", ImageKind::Vdi},
    };
    const test::TempFolder temp("cut");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes whole = ReadWholeFile(test::FixturePath("disk", "mbr", c.file));
        // The whole file goes through the same steps first. If that failed as well, a failure on
        // the cut file would say nothing about the cut.
        for (const bool cut : {false, true}) {
            SCOPED_TRACE(cut ? "cut" : "whole");
            // Three quarters of the file, as `head -c` would leave it.
            const Bytes kept(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut ? whole.size() / 4 * 3
                                                                                                 : whole.size()));
            // The two copies get different names, so neither overwrites the other, and both keep
            // the extension of their format.
            const std::string name = std::string(cut ? "cut-" : "whole-") + (c.kind == ImageKind::Vhd   ? "disk.vhd"
                                                                              : c.kind == ImageKind::Vdi ? "disk.vdi"
                                                                                                        : "disk.vmdk");
            const auto path = temp.Write(name, kept);
            test::RecordingMessages sink;
            const auto reader = BuildDiskReader({kImagePageId, c.kind, false, false, u"SPARSE"}, &sink);
            ASSERT_TRUE(reader->Open(Utf8ToUtf16(path.string())));
            EXPECT_EQ(reader->Image()->RefersPastEnd(), cut);
            // What the image stores, read run by run (the disk is mostly holes).
            bool complete = true;
            Bytes part;
            const auto size = static_cast<std::int64_t>(reader->TotalSectors() * 512);
            // The loop moves on by the length of each run, so it ends only because a run inside
            // the disk is never empty.
            for (std::int64_t at = 0; at < size;) {
                const DiskRun run = reader->RunAt(at, static_cast<std::uint64_t>(size - at));
                // An unreadable run counts as a loss without being read. Holes are passed over,
                // which leaves complete as it was.
                if (run.kind == DiskRun::Kind::Unreadable) complete = false;
                if (run.kind == DiskRun::Kind::Stored) {
                    part.resize(static_cast<std::size_t>(run.length));
                    // ReadAt stands to the left of && so that it is called even after an earlier
                    // failure; the other way round the remaining runs would be skipped.
                    complete = reader->ReadAt(at, part.data(), part.size()) && complete;
                }
                at += static_cast<std::int64_t>(run.length);
            }
            EXPECT_EQ(complete, !cut);
        }
    }
}

// Here the image is stream-optimised from the start, whereas the table further up only patches
// single header fields. Both ways must end in the same single message.
TEST(HostileImageTest, StreamOptimizedImagesAreRefused) {
    test::RecordingMessages sink;
    FileReadSeekVmdk reader(&sink);
    EXPECT_FALSE(reader.Open(Utf8ToUtf16(test::FixturePath("disk", "mbr", "streamOptimized/disk.vmdk"))));
    EXPECT_EQ(sink.Texts(), std::vector<std::u16string>{u"compressed vmdk file is not supported"});
}

}  // namespace
}  // namespace vanterra
