// The road's disk of the fat fixtures, read as the program reads it: the partition table gives
// each volume its `holds` row names, at its start, and the volume's bytes through the VMDK
// reader are the named archive's image, byte for byte. The tests of that archive then stand
// for the volume on the disk.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/Fixture.h"
#include "tests/support/FixtureVolume.h"

namespace vanterra {
namespace {

TEST(FatFixtures, TheRoadDiskHoldsTheArchivesVolumes) {
    const auto holds = test::FixtureRows("fat", "fat-disk.expected", "holds");
    ASSERT_EQ(holds.size(), 3u);
    for (const auto& row : holds) {
        SCOPED_TRACE(row.at(1));
        const std::int64_t start = std::stoll(row.at(0));
        const test::FixtureVolume disk("fat", "fat-disk", "fat-disk.vmdk", start);
        ASSERT_TRUE(disk.reader);
        ASSERT_EQ(disk.volume.m_nStartSector, start) << "the partition table has no volume there";
        EXPECT_EQ(disk.volume.m_strFileSystem, row.at(1).starts_with("fat16") ? u"FAT16" : u"FAT32");

        const std::vector<std::uint8_t> image = test::FixtureBytes("fat", row.at(1), row.at(1) + ".img");
        ASSERT_FALSE(image.empty());
        std::vector<std::uint8_t> volume(image.size());
        disk.reader->m_nVolumeBase = start * 512;
        ASSERT_TRUE(disk.reader->ReadAt(0, volume.data(), volume.size()));
        EXPECT_TRUE(volume == image) << "the volume differs from " << row.at(1) << ".img";
    }
}

}  // namespace
}  // namespace vanterra
