// The exFAT boot sector's decoder on its own: the checks of its geometry before anyone trusts
// it, beside the volume finder's test by name, and the fields the parser uses.
#include <gtest/gtest.h>

#include <functional>

#include "engine/disk/ExFatBootSector.h"
#include "engine/disk/FileSystemRecognition.h"
#include "tests/unit/fs/exfat/ExFatImageBuilder.h"

namespace vanterra {
namespace {

using test::ExFatImageBuilder;

// Runs each patch against its own default image, compares the decoder's verdict with the table,
// then shows the same bytes to the volume classifier. A row changes only the fields it names, so a
// wrong verdict points straight at them.
TEST(ExFatBootSector, ChecksTheGeometryBeforeAnyoneTrustsIt) {
    struct Case {
        const char* what;
        std::function<void(std::uint8_t*)> patch;
        bool passes;
    };
    // Bytes 108 and 109 hold the sector and cluster shifts, and their sum gives the cluster size:
    // 12 + 13 = 25, or 32 MiB, passes, while 9 + 17 = 26 does not. The 32 MiB row also moves the
    // root to cluster 2, because cluster 4 would begin 64 MiB into the heap of a volume that is
    // only 8192 * 4096 bytes = 32 MiB long. In the last row 2^51 sectors of 2^12 bytes make 2^63
    // bytes, one more than a signed 64-bit size can hold.
    const Case cases[] = {
        {"as formatted", [](std::uint8_t*) {}, true},
        {"another name", [](std::uint8_t* b) { b[3] = 'N'; }, false},
        {"sector shift 8", [](std::uint8_t* b) { b[108] = 8; }, false},
        {"sector shift 13", [](std::uint8_t* b) { b[108] = 13; }, false},
        {"4096-byte sectors, cluster shift 13 (32 MiB)", [](std::uint8_t* b) { b[108] = 12, b[109] = 13, b[96] = 2; }, true},
        {"4096-byte sectors, cluster shift 30", [](std::uint8_t* b) { b[108] = 12, b[109] = 30; }, false},
        {"4096-byte sectors, cluster shift 0", [](std::uint8_t* b) { b[108] = 12, b[109] = 0; }, true},
        {"512-byte sectors, cluster shift 17", [](std::uint8_t* b) { b[109] = 17; }, false},
        {"FAT past the volume", [](std::uint8_t* b) { StoreLe(b + 80, 8192, 4); }, false},
        {"FAT at 0", [](std::uint8_t* b) { StoreLe(b + 80, 0, 4); }, false},
        {"heap past the volume", [](std::uint8_t* b) { StoreLe(b + 88, 9000, 4); }, false},
        {"root cluster 1", [](std::uint8_t* b) { StoreLe(b + 96, 1, 4); }, false},
        {"root cluster past the count", [](std::uint8_t* b) { StoreLe(b + 96, 994, 4); }, false},
        {"root cluster past the volume's end", [](std::uint8_t* b) { StoreLe(b + 92, 0xFFFFFFF0, 4), StoreLe(b + 96, 5000, 4); }, false},
        {"volume length 0", [](std::uint8_t* b) { StoreLe(b + 72, 0, 8); }, false},
        {"volume length 2^63", [](std::uint8_t* b) { StoreLe(b + 72, std::uint64_t{1} << 63, 8); }, false},
        {"4096-byte sectors, 2^51 of them", [](std::uint8_t* b) { b[108] = 12, StoreLe(b + 72, std::uint64_t{1} << 51, 8); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExFatImageBuilder image;
        // The patch has to go in before the decode, and the new image in each pass keeps one row's
        // damage out of the next.
        c.patch(image.Boot());
        const ExFatBootSector boot = DecodeExFatBootSector(ByteView(image.Boot(), 512));
        EXPECT_EQ(boot.Check(), c.passes);
        // The volume finder goes by the name alone, as it always has.
        const BootSectorClass found = ClassifyBootSector(ByteView(image.Boot(), 512));
        // The null test comes first because an unrecognised sector has no row to name. The right
        // side is boot.named, not c.passes, so a sector with a good name and broken geometry is
        // still expected as FAT64.
        EXPECT_EQ(found.row != nullptr && found.row->name == u"FAT64", boot.named);
    }
}

TEST(ExFatBootSector, DecodesTheFieldsTheParserUses) {
    ExFatImageBuilder image;
    const ExFatBootSector boot = DecodeExFatBootSector(ByteView(image.Boot(), 512));
    EXPECT_EQ(boot.FatBytes(), 65536);
    // Sector 256 of 512 bytes. Clusters are numbered from 2, so root cluster 4 lies at 131072 + 2
    // * 4096 = 139264.
    EXPECT_EQ(boot.HeapBytes(), 131072);
    EXPECT_EQ(boot.ClusterSize(), 4096);
    EXPECT_EQ(boot.firstClusterOfRootDirectory, 4u);
    EXPECT_EQ(boot.clusterCount, image.ClusterCount());
    EXPECT_EQ(boot.VolumeBytes(), std::int64_t{4} << 20);
}

}  // namespace
}  // namespace vanterra
