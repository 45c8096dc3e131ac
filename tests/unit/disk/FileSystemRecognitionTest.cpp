/*
 * Checks how one boot sector is matched to a file system and how the volume's size is worked out
 * from it. A table of sector builders feeds the classifier, and each result is compared by the
 * name of the matching row and by its size; a sector that matches nothing must give an empty name
 * and size 0. FAT is decided by its parameter block, NTFS and exFAT mainly by jump and name, and
 * HFS+ by its header. Two shorter tests cover views of other lengths and the rounding of sizes to
 * megabytes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/disk/FileSystemRecognition.h"
#include "tests/support/VolumeTestDisk.h"

namespace vanterra {
namespace {

using test::Sector;

// The sector is made by a function, so it is built only when its case runs. row is a view and owns
// no text, so it must point at something that outlives the case, as the string literals do.
struct ClassifyCase {
    const char* what;
    std::function<Sector()> make;
    std::u16string_view row;  // the name of the row that recognises it; empty for none
    // Counted in units of 512 bytes whatever the volume's own sector size: 1000 sectors of 4096
    // bytes are expected as 8000. It is 0 where nothing is recognised.
    std::uint64_t sectors;
};

// Works on its own copy and returns it, so a builder's result can be changed inside one
// expression. The value is stored low byte first, as FAT, NTFS and exFAT keep their fields.
Sector Patched(Sector s, std::size_t offset, std::uint64_t value, std::size_t width) {
    StoreLe(&s[offset], value, width);
    return s;
}

// Within each group the accepted sectors come first, followed by copies with one thing spoiled.
// The names start at byte 3, so text written at byte 7 leaves the first four letters alone: a
// check of only those would wrongly accept NTFSxxxx and EXFAX.
TEST(FileSystemRecognition, RecognisesEachVolumeByItsStructure) {
    // A FAT total of 100000 does not fit 16 bits (at most 65535), so it has to come from the
    // 32-bit field. 0xFFFFFFFF sectors must not turn negative on the way. For HFS+, 4096 * 1000 /
    // 512 = 8000, and the largest header gives 0xFFFFFFFF * 0xFFFFFFFF bytes, which fits an
    // unsigned 64-bit number but not a signed one.
    const ClassifyCase cases[] = {
        // FAT by structure, whatever the formatter wrote as OEM name and FAT size.
        {"FAT16 of 16 MiB as mkfs.fat writes it", [] { return test::FatBootSector(false, 32768); }, u"FAT16", 32768},
        {"FAT16 with MSDOS5.0 and FATSz16 200", [] { return test::FatBootSector(false, 204800, 512, 200, "MSDOS5.0"); },
         u"FAT16", 204800},
        {"FAT16 with FATSz16 128", [] { return test::FatBootSector(false, 65535, 512, 128); }, u"FAT16", 65535},
        {"FAT16 whose TotSec16 is 0 takes TotSec32", [] { return test::FatBootSector(false, 100000); }, u"FAT16", 100000},
        {"FAT32 of 64 MiB", [] { return test::FatBootSector(true, 131072); }, u"FAT32", 131072},
        {"FAT32 of 2 TiB (total above 2^31)", [] { return test::FatBootSector(true, 0xFFFFFFFF); }, u"FAT32", 0xFFFFFFFF},
        {"FAT32 with 4096-byte sectors", [] { return test::FatBootSector(true, 1000, 4096); }, u"FAT32", 8000},
        {"FAT with a near jump", [] { return Patched(test::FatBootSector(false, 32768), 0, 0xE9, 1); }, u"FAT16", 32768},
        {"FAT with one FAT", [] { return Patched(test::FatBootSector(false, 32768), 16, 1, 1); }, u"FAT16", 32768},
        {"FAT without a jump", [] { return Patched(test::FatBootSector(false, 32768), 0, 0, 1); }, u"", 0},
        {"FAT with 0 bytes per sector", [] { return Patched(test::FatBootSector(false, 32768), 11, 0, 2); }, u"", 0},
        {"FAT with 256 bytes per sector", [] { return Patched(test::FatBootSector(false, 32768), 11, 256, 2); }, u"", 0},
        {"FAT with 1536 bytes per sector", [] { return Patched(test::FatBootSector(false, 32768), 11, 1536, 2); }, u"", 0},
        {"FAT with 8192 bytes per sector", [] { return Patched(test::FatBootSector(false, 32768), 11, 8192, 2); }, u"", 0},
        {"FAT with 0 sectors per cluster", [] { return Patched(test::FatBootSector(false, 32768), 13, 0, 1); }, u"", 0},
        {"FAT with 3 sectors per cluster", [] { return Patched(test::FatBootSector(false, 32768), 13, 3, 1); }, u"", 0},
        {"FAT with no reserved sector", [] { return Patched(test::FatBootSector(false, 32768), 14, 0, 2); }, u"", 0},
        {"FAT with no FAT", [] { return Patched(test::FatBootSector(false, 32768), 16, 0, 1); }, u"", 0},
        {"FAT with three FATs", [] { return Patched(test::FatBootSector(false, 32768), 16, 3, 1); }, u"", 0},
        {"FAT without 55AA", [] { return Patched(test::FatBootSector(false, 32768), 510, 0, 2); }, u"", 0},
        // NTFS and exFAT by their names.
        {"NTFS", [] { return test::NtfsBootSector(40959); }, u"NTFS", 40959},
        {"NTFS of 2^40 sectors", [] { return test::NtfsBootSector(1ULL << 40); }, u"NTFS", 1ULL << 40},
        {"NTFS with total 0", [] { return test::NtfsBootSector(0); }, u"", 0},
        {"NTFS with 4096-byte sectors", [] { return Patched(test::NtfsBootSector(40959), 11, 4096, 2); }, u"", 0},
        {"NTFS named NTFSxxxx", [] { auto s = test::NtfsBootSector(40959); test::Text(s, 7, "xxxx"); return s; }, u"", 0},
        {"NTFS with another jump", [] { return Patched(test::NtfsBootSector(40959), 1, 0x3C, 1); }, u"", 0},
        {"exFAT", [] { return test::ExFatBootSector(20480); }, u"FAT64", 20480},
        {"exFAT below 1 MiB", [] { return test::ExFatBootSector(2047); }, u"FAT64", 2047},
        {"exFAT named EXFA only", [] { auto s = test::ExFatBootSector(20480); test::Text(s, 7, "X"); return s; }, u"", 0},
        {"exFAT without the jump", [] { return Patched(test::ExFatBootSector(20480), 0, 0, 1); }, u"", 0},
        // HFS+ header: block size times blocks.
        {"HFS+ header", [] { return test::HfsPlusHeader(4096, 1000); }, u"HFS+", 8000},
        {"HFS+ header of 2^64 - 2^33 + 1 bytes", [] { return test::HfsPlusHeader(0xFFFFFFFF, 0xFFFFFFFF); }, u"HFS+",
         (0xFFFFFFFFULL * 0xFFFFFFFFULL) / 512},
        {"HFSX header", [] { auto s = test::HfsPlusHeader(4096, 1000); s[1] = 'X'; return s; }, u"", 0},
        {"H+ without the zero", [] { auto s = test::HfsPlusHeader(4096, 1000); s[2] = 1; return s; }, u"", 0},
        {"zeros", [] { return Sector{}; }, u"", 0},
    };
    for (const ClassifyCase& c : cases) {
        const Sector s = c.make();
        // The view does not own the bytes, so s has to be a named variable that lives until the
        // call is done.
        const BootSectorClass found = ClassifyBootSector(ByteView(s.data(), s.size()));
        EXPECT_EQ(test::FoundName(found), c.row) << c.what;
        EXPECT_EQ(found.sectors, c.sectors) << c.what;
    }
}

TEST(FileSystemRecognition, LooksAtNoMoreThanTheSectorItIsGiven) {
    const Sector fat = test::FatBootSector(false, 32768);
    // Cut before the 55AA: not a FAT, and nothing past the view is read.
    EXPECT_EQ(ClassifyBootSector(ByteView(fat.data(), 510)).row, nullptr);
    // An empty view has no first byte to look at and must simply match nothing.
    EXPECT_EQ(ClassifyBootSector(ByteView()).row, nullptr);
    // A longer buffer: only its first sector counts.
    std::vector<std::uint8_t> two(1024);
    // This header would be recognised on its own. It goes into the second half of the buffer while
    // the first stays zero, so a search beyond the first 512 bytes would show up as a match.
    const Sector hfs = test::HfsPlusHeader(512, 4096);
    std::copy(hfs.begin(), hfs.end(), two.begin() + 512);
    EXPECT_EQ(ClassifyBootSector(ByteView(two.data(), two.size())).row, nullptr);
}

// One megabyte is 2048 sectors of 512 bytes, so 4095 sectors give 1 and 2047 give 0. A recognised
// volume can therefore have a size of 0 megabytes, and that figure cannot tell whether anything
// was found.
TEST(FileSystemRecognition, SizesInMegabytesAreTruncated) {
    const Sector fat = test::FatBootSector(false, 4095);
    EXPECT_EQ(ClassifyBootSector(ByteView(fat.data(), fat.size())).Megabytes(), 1u);
    const Sector ex = test::ExFatBootSector(2047);
    EXPECT_EQ(ClassifyBootSector(ByteView(ex.data(), ex.size())).Megabytes(), 0u);
}

}  // namespace
}  // namespace vanterra
