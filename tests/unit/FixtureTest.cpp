/*
 * Checks the test data the other tests rest on: marker sectors, the rows of basic.expected and the
 * two disk images unpacked from it, one raw and one sparse VMDK. Small readers take bytes straight
 * from the files, so the images are judged without a disk reader from the engine. The sectors
 * named by the marker rows drive both image tests: the raw file is read at sector times 512, the
 * VMDK at the offset found through its grain tables. A marker row thus has to be right before
 * either image test means anything.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/Fixture.h"

namespace vanterra::test {
namespace {

constexpr std::uint64_t kSector = 512;

// Returns exactly the bytes asked for or throws, so a missing file or an offset past the end can't
// pass as zeros.
std::string ReadAt(const std::string& path, std::uint64_t offset, std::size_t length) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::string bytes(length, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(length));
    if (static_cast<std::size_t>(in.gcount()) != length) {
        throw std::runtime_error("short read of " + path);
    }
    return bytes;
}

std::uint64_t FileSize(const std::string& path) {
    // Opening at the end makes tellg the size. If the open fails tellg is -1, which turns into the
    // largest 64-bit value and matches no listed size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return static_cast<std::uint64_t>(in.tellg());
}

template <typename T>
T LittleEndian(const std::string& bytes, std::size_t at) {
    T value = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) {
        // Goes from the highest byte down; the unsigned char cast keeps bytes from 0x80 up from
        // sign-extending. Bytes 00 40 00 00 give 0x4000, or 16384.
        value = static_cast<T>((value << 8) | static_cast<unsigned char>(bytes[at + i]));
    }
    return value;
}

std::vector<std::uint64_t> Markers() {
    std::vector<std::uint64_t> sectors;
    for (const auto& row : FixtureRows("basic", "basic.expected", "marker")) {
        sectors.push_back(std::stoull(row.at(0)));
    }
    return sectors;
}

// Maps a disk sector through a hosted sparse extent's primary grain directory; 0 when the
// grain is not stored.
std::uint64_t SparseSectorOffset(const std::string& path, std::uint64_t sector) {
    const std::string header = ReadAt(path, 0, kSector);
    const auto grain = LittleEndian<std::uint64_t>(header, 20);
    const auto entriesPerTable = LittleEndian<std::uint32_t>(header, 44);
    const auto directory = LittleEndian<std::uint64_t>(header, 56);
    // With 128-sector grains and 512-entry tables, sector 16383 lies in grain 127: directory entry
    // 0, table entry 127 at byte 508, and sector 127 within the grain.
    const std::uint64_t grainIndex = sector / grain;
    const std::string tableEntry =
        ReadAt(path, directory * kSector + grainIndex / entriesPerTable * 4, 4);
    const auto table = LittleEndian<std::uint32_t>(tableEntry, 0);
    if (table == 0) {
        return 0;
    }
    const std::string grainEntry =
        ReadAt(path, std::uint64_t{table} * kSector + grainIndex % entriesPerTable * 4, 4);
    const auto stored = LittleEndian<std::uint32_t>(grainEntry, 0);
    // Entry 0 means unallocated and 1 a zeroed grain, so neither points at data. Offset 0 can
    // stand for both because the header lies there.
    return stored < 2 ? 0 : (stored + sector % grain) * kSector;
}

TEST(Fixture, MarkerSectorIsSixteenByteRecords) {
    const std::string marker = MarkerSector(4194303);
    ASSERT_EQ(marker.size(), 512u);
    EXPECT_EQ(marker.substr(0, 16), "VT0004194303:00\n");
    // 32 records of 16 bytes fill the sector, so the last, number 31, starts at 496.
    EXPECT_EQ(marker.substr(496, 16), "VT0004194303:31\n");
    EXPECT_NE(MarkerSector(4194304), marker);
}

TEST(Fixture, ExpectedRowsSplitAtTabs) {
    const auto images = FixtureRows("basic", "basic.expected", "image");
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].at(0), "basic.raw");
    EXPECT_EQ(images[1].at(0), "basic.vmdk");
    for (const auto& image : images) {
        ASSERT_EQ(image.size(), 5u);
        EXPECT_EQ(image[2], "16384");
        EXPECT_EQ(image[3].size(), 64u);
        EXPECT_EQ(image[3], images[0][3]) << image[0] << " holds another disk";
    }
    EXPECT_EQ(Markers(), (std::vector<std::uint64_t>{0, 1, 8192, 16383}));
    EXPECT_TRUE(FixtureRows("basic", "basic.expected", "no-such-kind").empty());
}

TEST(Fixture, UnpacksFilesOfTheListedSizes) {
    const auto files = FixtureRows("basic", "basic.expected", "file");
    ASSERT_EQ(files.size(), 2u);
    for (const auto& file : files) {
        EXPECT_EQ(FileSize(FixturePath("basic", "basic", file.at(0))), std::stoull(file.at(1)))
            << file[0];
    }
}

TEST(Fixture, RawDiskHoldsMarkersAndZerosElsewhere) {
    const std::string raw = FixturePath("basic", "basic", "basic.raw");
    ASSERT_EQ(FileSize(raw), 16384 * kSector);
    for (std::uint64_t sector : Markers()) {
        EXPECT_EQ(ReadAt(raw, sector * kSector, kSector), MarkerSector(sector)) << sector;
    }
    const std::string zeros(kSector, '\0');
    // Neighbours of the markers, where data shifted by one sector would show.
    for (std::uint64_t sector : {2u, 8191u, 8193u, 16382u}) {
        EXPECT_EQ(ReadAt(raw, sector * kSector, kSector), zeros) << sector;
    }
}

TEST(Fixture, SparseVmdkStoresTheMarkerGrains) {
    const std::string vmdk = FixturePath("basic", "basic", "basic.vmdk");
    const std::string header = ReadAt(vmdk, 0, kSector);
    ASSERT_EQ(header.substr(0, 4), "KDMV");
    EXPECT_EQ(LittleEndian<std::uint64_t>(header, 12), 16384u);
    for (std::uint64_t sector : Markers()) {
        const std::uint64_t offset = SparseSectorOffset(vmdk, sector);
        ASSERT_NE(offset, 0u) << "grain of sector " << sector << " is not stored";
        EXPECT_EQ(ReadAt(vmdk, offset, kSector), MarkerSector(sector)) << sector;
    }
    EXPECT_EQ(SparseSectorOffset(vmdk, 4096), 0u) << "a zero grain was stored";
}

TEST(Fixture, MissingFixtureThrows) {
    EXPECT_THROW(FixturePath("basic", "basic", "no-such-file"), std::runtime_error);
    EXPECT_THROW(FixtureText("basic", "no-such.expected"), std::runtime_error);
}

}  // namespace
}  // namespace vanterra::test
