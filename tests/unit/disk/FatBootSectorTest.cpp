/*
 * Checks which FAT parameter blocks are accepted and which byte offsets and sizes come out of an
 * accepted one. The sectors come from the shared test builder and are altered through small
 * helpers that work on copies, so a case is a good sector with a field or two changed. The first
 * test sends each sector through both the decoder and the volume classifier and expects the same
 * verdict from them. The second takes accepted sectors and follows the layout from the reserved
 * sectors over the FATs and the root directory to the data area.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/disk/FileSystemRecognition.h"
#include "engine/disk/FatBootSector.h"
#include "tests/support/VolumeTestDisk.h"

namespace vanterra {
namespace {

using test::Sector;

// The sector is taken by value, so calls can be nested: the 128 KiB cluster case sets sectors per
// cluster first and bytes per sector around it. offset + width must not pass the sector's end.
Sector Patched(Sector s, std::size_t offset, std::uint64_t value, std::size_t width) {
    StoreLe(&s[offset], value, width);
    return s;
}

// The OEM name starts at byte 3. Eight characters, as in the cases below, fill it exactly up to
// bytes per sector at byte 11; a longer text would overwrite that field.
Sector WithOem(Sector s, const char* oem) {
    test::Text(s, 3, oem);
    return s;
}

// The block is decided by its geometry: every formatter's OEM name passes, and each check
// refuses on its own. The classifier of the volume list decides through the same decoder.
TEST(FatBootSector, DecidesOnTheParameterBlockAlone) {
    // The table's lambdas capture these two by reference, so they must stay declared ahead of it
    // and live as long as it does.
    const auto fat16 = [] { return test::FatBootSector(false, 65535, 512, 64); };
    const auto fat32 = [] { return test::FatBootSector(true, 131072); };
    // The cluster limit is in bytes, not sectors: 128 * 512 = 65536 passes and 128 * 1024 = 131072
    // does not. 3000 and 6 fail as no powers of two, 256 and 8192 as powers outside 512 to 4096.
    // In the last row a single FAT of 0xFFFF = 65535 sectors already equals the whole volume.
    const struct {
        const char* what;
        std::function<Sector()> make;
        bool valid;
    } cases[] = {
        {"FAT16 by mkfs.fat", fat16, true},
        {"FAT16 by MSWIN4.1", [&] { return WithOem(fat16(), "MSWIN4.1"); }, true},
        {"FAT16 by MSDOS5.0", [&] { return WithOem(fat16(), "MSDOS5.0"); }, true},
        {"FAT32 by mkfs.fat", fat32, true},
        {"FAT32 by MSWIN4.1", [&] { return WithOem(fat32(), "MSWIN4.1"); }, true},
        {"4096-byte sectors", [] { return test::FatBootSector(true, 20000, 4096); }, true},
        {"0 bytes per sector", [&] { return Patched(fat16(), 11, 0, 2); }, false},
        {"3000 bytes per sector", [&] { return Patched(fat16(), 11, 3000, 2); }, false},
        {"256 bytes per sector", [&] { return Patched(fat16(), 11, 256, 2); }, false},
        {"8192 bytes per sector", [&] { return Patched(fat16(), 11, 8192, 2); }, false},
        {"0 sectors per cluster", [&] { return Patched(fat16(), 13, 0, 1); }, false},
        {"6 sectors per cluster", [&] { return Patched(fat16(), 13, 6, 1); }, false},
        {"128 sectors of 512 bytes (64 KiB clusters)", [&] { return Patched(fat32(), 13, 128, 1); }, true},
        {"128 sectors of 1024 bytes (128 KiB clusters)",
         [&] { return Patched(Patched(fat32(), 13, 128, 1), 11, 1024, 2); }, false},
        {"no reserved sector", [&] { return Patched(fat16(), 14, 0, 2); }, false},
        {"zero FATs", [&] { return Patched(fat16(), 16, 0, 1); }, false},
        {"three FATs", [&] { return Patched(fat16(), 16, 3, 1); }, false},
        {"one FAT", [&] { return Patched(fat16(), 16, 1, 1); }, true},
        {"no 55AA", [&] { return Patched(fat16(), 511, 0, 1); }, false},
        {"FAT16 without root entries", [&] { return Patched(fat16(), 17, 0, 2); }, false},
        {"FAT32 with a 32-bit FAT size of 0", [&] { return Patched(fat32(), 36, 0, 4); }, false},
        {"FAT32 root cluster 0", [&] { return Patched(fat32(), 44, 0, 4); }, false},
        {"FAT32 root cluster past the end", [&] { return Patched(fat32(), 44, 0x0FFFFFF0, 4); }, false},
        {"FATs larger than the volume", [&] { return Patched(fat16(), 22, 0xFFFF, 2); }, false},
    };
    for (const auto& c : cases) {
        const Sector s = c.make();
        const FatBootSector bpb = DecodeFatBootSector(ByteView(s.data(), s.size()));
        EXPECT_EQ(bpb.valid, c.valid) << c.what;
        // A null row means that no file system was recognised, which has to go together with an
        // invalid block.
        EXPECT_EQ(ClassifyBootSector(ByteView(s.data(), s.size())).row != nullptr, c.valid) << c.what;
    }
}

TEST(FatBootSector, DerivesTheLayoutInBytes) {
    // FAT16: 4 reserved sectors, two FATs of 64 sectors, 512 root entries, 4 sectors a cluster.
    const Sector s16 = test::FatBootSector(false, 65535, 512, 64);
    const FatBootSector b16 = DecodeFatBootSector(ByteView(s16.data(), s16.size()));
    // The numbers below mean nothing for a refused sector, so the test stops here if the block is
    // not valid.
    ASSERT_TRUE(b16.valid);
    EXPECT_FALSE(b16.fat32);
    EXPECT_EQ(b16.fatOffset, 4 * 512);
    EXPECT_EQ(b16.fatBytes, 64 * 512);
    EXPECT_EQ(b16.rootDirOffset, (4 + 128) * 512);
    EXPECT_EQ(b16.rootDirBytes, 512 * 32);
    EXPECT_EQ(b16.dataOffset, (4 + 128 + 32) * 512);
    EXPECT_EQ(b16.clusterBytes, 2048);
    // The 164 sectors are 4 reserved, 128 of FATs and 32 of root directory. 65371 / 4 is 16342.75,
    // and the incomplete last cluster is dropped, which leaves 16342.
    EXPECT_EQ(b16.dataClusters, (65535u - 164) / 4);
    EXPECT_FALSE(b16.IsFat12());

    // A root of 17 entries takes two whole sectors, and the data area begins behind them.
    const Sector odd = Patched(s16, 17, 17, 2);
    const FatBootSector bOdd = DecodeFatBootSector(ByteView(odd.data(), odd.size()));
    // 17 entries of 32 bytes are 544 bytes, rounded up to 1024.
    EXPECT_EQ(bOdd.rootDirBytes, 1024);
    EXPECT_EQ(bOdd.dataOffset, (4 + 128 + 2) * 512);

    // Below 4085 clusters the entries are 12-bit.
    const Sector s12 = test::FatBootSector(false, 16000, 512, 12);
    EXPECT_TRUE(DecodeFatBootSector(ByteView(s12.data(), s12.size())).IsFat12());

    const Sector s32 = test::FatBootSector(true, 131072);
    const FatBootSector b32 = DecodeFatBootSector(ByteView(s32.data(), s32.size()));
    ASSERT_TRUE(b32.valid);
    EXPECT_TRUE(b32.fat32);
    EXPECT_EQ(b32.rootCluster, 2u);
    // FAT32 keeps its root directory in ordinary clusters, so no fixed area lies between the FATs
    // and the data: the data begins at sector 32 + 256 = 288, or byte 147456.
    EXPECT_EQ(b32.rootDirBytes, 0);
    EXPECT_EQ(b32.dataOffset, (32 + 2 * 128) * 512);
    EXPECT_FALSE(b32.IsFat12());
}

}  // namespace
}  // namespace vanterra
