// The image page's readings: a sparse VMDK's header and embedded descriptor, a VHD footer and
// a VDI header.

#include "engine/disk/ImageInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Utf16.h"
#include "tests/support/Fixture.h"

namespace vanterra {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores the value least significant byte first: 0x0102 with a width of 4 becomes 02 01 00 00. The
// index is not checked, so the vector must already reach `at + width`.
void PutLe(Bytes& bytes, std::size_t at, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The defaults describe a usable image: 41943040 sectors of 512 bytes are 20 GiB, and the
// descriptor fills sectors 1 to 20, right behind the header. A case names just the fields it
// changes, and designated initializers must keep the order of these declarations.
struct SparseShape {
    std::uint64_t capacity = 41943040;
    std::uint64_t descriptorOffset = 1;
    std::uint64_t descriptorSize = 20;
    bool magic = true;
    std::uint64_t fileSize = 0;  // 0: up to the end of the descriptor area or of the text
};

// A sparse extent header followed by `text` at the descriptor's place; the file ends with the
// descriptor area (or with the text when that is longer).
Bytes SparseVmdk(const std::string& text, const SparseShape& shape = {}) {
    // One limit for two things: on sector numbers it keeps the products with 512 below from
    // wrapping, and on bytes it keeps the buffer at 16 MiB or less.
    constexpr std::uint64_t kLargest = 1u << 24;
    std::uint64_t size = 512;
    if (shape.descriptorOffset < kLargest && shape.descriptorSize < kLargest) {
        size = std::max(size, (shape.descriptorOffset + shape.descriptorSize) * 512);
        size = std::max<std::uint64_t>(size, shape.descriptorOffset * 512 + text.size());
    }
    // An explicit size wins, so a header can promise more than the file holds: a descriptor of 100
    // sectors would end at byte 51712, but a size of 512 + 50 * 512 ends the file at 26112.
    if (shape.fileSize != 0) size = shape.fileSize;
    // With descriptorOffset at 1 << 20 the computed size is over 512 MiB. The cap leaves 16 MiB,
    // so the descriptor's place at byte 536870912 really lies past the end.
    Bytes bytes(static_cast<std::size_t>(std::min(size, kLargest)));
    PutLe(bytes, 0, shape.magic ? 0x564D444B : 0x12345678, 4);
    PutLe(bytes, 4, 1, 4);
    PutLe(bytes, 8, 3, 4);
    // The header is packed: the eight-byte fields stand at 12, 20, 28 and 36 without padding,
    // which is why they are stored by offset and not through a plain struct.
    PutLe(bytes, 12, shape.capacity, 8);
    PutLe(bytes, 20, 128, 8);
    PutLe(bytes, 28, shape.descriptorOffset, 8);
    PutLe(bytes, 36, shape.descriptorSize, 8);
    PutLe(bytes, 44, 512, 4);
    // The first test keeps the product from wrapping, the second keeps the copy inside the buffer.
    // Text that does not fit is left out without an error, and the header still points at its
    // place.
    if (shape.descriptorOffset < (1u << 24) && shape.descriptorOffset * 512 + text.size() <= bytes.size())
        std::memcpy(bytes.data() + shape.descriptorOffset * 512, text.data(), text.size());
    return bytes;
}

// `head` stands before the CID line because the version text is read up to there. The geometry
// stays 2080/16/63 whatever the extents add up to, so a cylinder count computed from the size
// would show.
std::string Descriptor(const std::string& extents, const std::string& head = "version=1\n") {
    return "# Disk DescriptorFile\n" + head +
           "CID=5654524d\nparentCID=ffffffff\ncreateType=\"monolithicSparse\"\n\n# Extent description\n" + extents +
           "\n# The Disk Data Base\n#DDB\n\nddb.virtualHWVersion = \"4\"\nddb.geometry.cylinders = \"2080\"\n"
           "ddb.geometry.heads = \"16\"\nddb.geometry.sectors = \"63\"\nddb.adapterType = \"ide\"\n";
}

std::string Lines(int count, std::uint64_t sectors) {
    std::string lines;
    for (int i = 0; i < count; ++i) lines += "RW " + std::to_string(sectors) + " SPARSE \"disk.vmdk\"\n";
    return lines;
}

// A file that claims to be far larger than the bytes it holds: what follows them reads as zeros.
class HugeFile final : public ByteSource {
public:
    HugeFile(Bytes head, std::uint64_t size) : m_head(std::move(head)), m_size(size) {}
    std::uint64_t Size() const override { return m_size; }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override {
        // Has to come before the subtraction below, which would wrap for an offset past the end.
        if (offset >= m_size) return 0;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_size - offset));
        auto* out = static_cast<std::uint8_t*>(buffer);
        // The zeros behind m_head also end the descriptor's text, as the unused rest of a real
        // descriptor area would.
        for (std::size_t i = 0; i < n; ++i) out[i] = offset + i < m_head.size() ? m_head[offset + i] : 0;
        return n;
    }

private:
    Bytes m_head;
    std::uint64_t m_size;
};

// Marker values that the images in these tests do not yield, so a failed read that still wrote one
// of these fields is noticed.
ImageInfoTexts Untouched() {
    ImageInfoTexts info;
    info.m_strVersion = u"old version";
    info.m_strSize = u"777";
    info.m_nExactSectors = 777;
    return info;
}

TEST(ImageInfoTest, QemuImageOfTwentyGigabytes) {
    ImageInfoTexts info;
    ASSERT_TRUE(ReadVmdkInfo(Utf8ToUtf16(test::FixturePath("parts", "info", "q20g.vmdk")), info));
    EXPECT_EQ(info.m_strVersion, u"1\n");
    // 41943040 sectors divided by 16 * 63 give 41610 with 160 left over, so the geometry cannot
    // give back the exact length; m_nExactSectors can.
    EXPECT_EQ(info.m_strCylinders, u"41610");
    EXPECT_EQ(info.m_strHeads, u"16");
    EXPECT_EQ(info.m_strSectors, u"63");
    EXPECT_EQ(info.m_strSize, u"20480");
    EXPECT_EQ(info.m_nExactSectors, 41943040u);
}

TEST(ImageInfoTest, SumsExtentsOverTheWholeDescriptorIn64Bits) {
    // `size` counts megabytes of 2048 sectors, rounded down: 614403 sectors give 300 with 3 left
    // over, while `sectors` keeps all of them.
    struct Case {
        const char* what;
        std::string text;
        std::u16string size;
        std::uint64_t sectors;
    } cases[] = {
        {"two lines of 2097152 sectors", Descriptor(Lines(2, 2097152)), u"2048", 4194304},
        // 2^33 sectors: a 32-bit sum gives 0.
        {"four TiB in four lines", Descriptor(Lines(4, 2147483648u)), u"4194304", 8589934592u},
        {"a size that is no whole number of megabytes", Descriptor(Lines(1, 614403)), u"300", 614403},
        {"extent lines past character 512",
         Descriptor(Lines(30, 2097152), "version=1\n" + std::string(600, '#') + "\n"), u"30720", 62914560},
        {"no extent lines", Descriptor(""), u"0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The header's capacity of 2^40 sectors fits none of the cases, so a size taken from the
        // header instead of the extent lines would fail.
        const Bytes file = SparseVmdk(c.text, {.capacity = 1ull << 40});
        ImageInfoTexts info;
        ASSERT_TRUE(ReadVmdkInfo(MemoryByteSource(file), info));
        EXPECT_EQ(info.m_strSize, c.size);
        EXPECT_EQ(info.m_nExactSectors, c.sectors);
        EXPECT_EQ(info.m_strCylinders, u"2080");
    }
}

TEST(ImageInfoTest, ThreeTerabyteHeader) {
    ImageInfoTexts info;
    ASSERT_TRUE(ReadVmdkInfo(Utf8ToUtf16(test::FixturePath("parts", "info", "t3.vmdk")), info));
    EXPECT_EQ(info.m_strSize, u"3145728");
    // More than 2^32 sectors: a 32-bit count would keep 2147483648 of them.
    EXPECT_EQ(info.m_nExactSectors, 6442450944u);
    EXPECT_EQ(info.m_strCylinders, u"6391320");
}

// qemu-img writes a disk of 2 TiB or more as one extent line whose count needs more than 32
// bits; the shared descriptor parser still refuses such a line, so the size reads as 0.
TEST(ImageInfoTest, FourTerabyteHeaderInOneLine) {
    ImageInfoTexts info;
    ASSERT_TRUE(ReadVmdkInfo(Utf8ToUtf16(test::FixturePath("parts", "info", "t4.vmdk")), info));
    EXPECT_EQ(info.m_strSize, u"4194304");
    EXPECT_EQ(info.m_nExactSectors, 8589934592u);
}

TEST(ImageInfoTest, VersionRunsUpToCid) {
    struct Case {
        const char* what;
        std::string head;
        std::u16string version;
    } cases[] = {
        {"an encoding line", "version=1\nencoding=\"UTF-8\"\n", u"1\nencoding=\"UTF-8\"\n"},
        {"CR LF", "version=3\r\n", u"3\r\n"},
        {"no version", "", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageInfoTexts info;
        // The temporary bytes live until the end of the full expression, so they outlast the call
        // whether or not the source copies them.
        ASSERT_TRUE(ReadVmdkInfo(MemoryByteSource(SparseVmdk(Descriptor(Lines(1, 2048), c.head))), info));
        // A descriptor without a version line is still read: the text is empty and the other
        // fields are filled.
        EXPECT_EQ(info.m_strVersion, c.version);
        EXPECT_EQ(info.m_strHeads, u"16");
    }
}

TEST(ImageInfoTest, UntrustedHeaderGivesNoInformation) {
    const std::string good = Descriptor(Lines(1, 41943040));
    // The descriptor area holds no zero byte; right behind it lies a descriptor that a read
    // past the area would take.
    std::string unterminated(20 * 512, '#');
    // Replaces 16 characters with 16, so the text before the append stays 10240 bytes long and
    // fills the 20 sectors exactly.
    unterminated.replace(0, 16, "version=1\nCID=1\n");
    unterminated += good;

    // Each case spoils one thing about a descriptor or the header that points to it. A capacity of
    // 2^62 sectors, for example, is 2^71 bytes and cannot be held in 64 bits.
    struct Case {
        const char* what;
        std::string text;
        SparseShape shape;
    } cases[] = {
        {"no sparse magic", good, {.magic = false}},
        {"descriptor offset 0", good, {.descriptorOffset = 0}},
        {"descriptor size 0", good, {.descriptorSize = 0}},
        {"descriptor beyond the capacity", good, {.capacity = 20, .descriptorOffset = 21}},
        {"descriptor as large as the capacity", good, {.capacity = 20, .descriptorSize = 20}},
        {"descriptor beyond the file's end", good, {.descriptorOffset = 1u << 20}},
        {"descriptor running past the file's end", good, {.descriptorSize = 100, .fileSize = 512 + 50 * 512}},
        {"capacity 2^62", good, {.capacity = 1ull << 62}},
        {"capacity 2^64 - 1", good, {.capacity = std::numeric_limits<std::uint64_t>::max()}},
        {"no createType", "version=1\nCID=1\n# Extent description\nRW 8 SPARSE \"x\"\n", {}},
        {"createType at the very start", "createType=\"monolithicSparse\"\nRW 8 SPARSE \"x\"\n", {}},
        {"createType with nothing after it", "version=1\ncreateType=\"", {}},
        {"descriptor without a zero byte", unterminated, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageInfoTexts info = Untouched();
        EXPECT_FALSE(ReadVmdkInfo(MemoryByteSource(SparseVmdk(c.text, c.shape)), info));
        EXPECT_EQ(info.m_strVersion, u"old version");
        EXPECT_EQ(info.m_strSize, u"777");
        EXPECT_EQ(info.m_nExactSectors, 777u);
    }
}

TEST(ImageInfoTest, HugeDescriptorIsNeverAllocated) {
    // Inside the capacity and inside the (claimed) file: only the size cap stands between
    // these values and an allocation of terabytes.
    const std::uint64_t sectors[] = {2049, 1ull << 20, 1ull << 40};
    for (const std::uint64_t size : sectors) {
        SCOPED_TRACE(size);
        Bytes head = SparseVmdk(Descriptor(Lines(1, 2048)));
        // 2^50 sectors are 2^59 bytes, inside the 2^60 claimed for the file. The largest
        // descriptor tried ends near sector 2^40, so neither bound refuses it.
        PutLe(head, 12, 1ull << 50, 8);
        PutLe(head, 36, size, 8);
        ImageInfoTexts info = Untouched();
        EXPECT_FALSE(ReadVmdkInfo(HugeFile(head, 1ull << 60), info));
        EXPECT_EQ(info.m_strSize, u"777");
    }
    // The largest descriptor taken: 1 MiB.
    Bytes head = SparseVmdk(Descriptor(Lines(1, 2048)));
    // 2048 sectors are the last size accepted and 2049, the first value above, is refused. The
    // descriptor ends before sector 2049, well inside the 2097152 sectors of the claimed 1 GiB.
    PutLe(head, 36, 2048, 8);
    ImageInfoTexts info;
    EXPECT_TRUE(ReadVmdkInfo(HugeFile(head, 1ull << 30), info));
    EXPECT_EQ(info.m_strSize, u"1");
}

TEST(ImageInfoTest, MissingFileGivesNoInformation) {
    ImageInfoTexts info = Untouched();
    EXPECT_FALSE(ReadVmdkInfo(std::u16string(u"/nonexistent/vanterra/none.vmdk"), info));
    EXPECT_EQ(info.m_strSize, u"777");
}

TEST(ImageInfoTest, VhdAndVdiOfTheDisk) {
    ImageInfoTexts vhd;
    ASSERT_EQ(ReadVhdInfo(Utf8ToUtf16(test::FixturePath("parts", "disk", "parts.vhd")), vhd), ImageInfoResult::Read);
    // The version is the header's 32-bit number in decimal: 0x00010000 gives 65536, and the VDI's
    // 0x00010001 below gives 65537.
    EXPECT_EQ(vhd.m_strVersion, u"65536");
    EXPECT_EQ(vhd.m_strSize, u"300 MB");
    EXPECT_FALSE(vhd.m_strCylinders.empty());
    EXPECT_NE(vhd.m_strHeads, u"0");

    ImageInfoTexts vdi;
    ASSERT_EQ(ReadVdiInfo(Utf8ToUtf16(test::FixturePath("parts", "disk", "parts.vdi")), vdi), ImageInfoResult::Read);
    EXPECT_EQ(vdi.m_strVersion, u"65537");
    EXPECT_EQ(vdi.m_strSize, u"300 MB");

    const std::u16string vmdk = Utf8ToUtf16(test::FixturePath("parts", "disk", "parts.vmdk"));
    ImageInfoTexts info = Untouched();
    // A file that opens but holds no VHD footer is told apart from one that cannot be opened. Both
    // calls share `info`, so the last check covers the two of them.
    EXPECT_EQ(ReadVhdInfo(vmdk, info), ImageInfoResult::NotFound);
    EXPECT_EQ(ReadVhdInfo(std::u16string(u"/nonexistent/vanterra/none.vhd"), info), ImageInfoResult::NotOpened);
    EXPECT_EQ(info.m_strVersion, u"old version");
}

TEST(ImageInfoTest, FixedVhdIsReadFromItsFooter) {
    // A fixed VHD starts with the disk itself; its only footer is the last sector.
    Bytes file(8 * 512 + 512);
    file[510] = 0x55;
    file[511] = 0xAA;
    // The pointer stays valid because `file` is not resized after this; the same bytes are wiped
    // through it later.
    std::uint8_t* footer = file.data() + 8 * 512;
    std::memcpy(footer, "conectix", 8);
    // VHD fields are big-endian, the reverse of PutLe: be(56, 130, 2) writes 00 82.
    const auto be = [&](std::size_t at, std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i)
            footer[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
    };
    be(12, 0x00010000, 4);
    // The footer claims 4 MiB while the file holds 4096 bytes of disk, so the expected "4 MB" can
    // come from the footer alone, not from the file's length.
    be(40, 4ull << 20, 8);
    be(48, 4ull << 20, 8);
    // 130 * 16 * 63 sectors are far more than 4 MiB. The mismatch shows that the geometry is
    // copied from the footer and not worked out from the size.
    be(56, 130, 2);
    footer[58] = 16;
    footer[59] = 63;
    be(60, 2, 4);

    ImageInfoTexts info;
    ASSERT_EQ(ReadVhdInfo(MemoryByteSource(file), info), ImageInfoResult::Read);
    EXPECT_EQ(info.m_strVersion, u"65536");
    EXPECT_EQ(info.m_strCylinders, u"130");
    EXPECT_EQ(info.m_strHeads, u"16");
    EXPECT_EQ(info.m_strSectors, u"63");
    EXPECT_EQ(info.m_strSize, u"4 MB");

    std::memset(footer, 0, 512);
    info = Untouched();
    EXPECT_EQ(ReadVhdInfo(MemoryByteSource(file), info), ImageInfoResult::NotFound);
    EXPECT_EQ(info.m_strVersion, u"old version");
    // An empty source counts as opened but without a footer, so the result is NotFound and not
    // NotOpened.
    EXPECT_EQ(ReadVhdInfo(MemoryByteSource(Bytes{}), info), ImageInfoResult::NotFound);
}

}  // namespace
}  // namespace vanterra
