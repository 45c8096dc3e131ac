// The partition-search and volume-list pages' sizes and sectors, read from their texts.

#include "engine/disk/VolumeChoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Utf16.h"
#include "engine/disk/FileSystemRecognition.h"
#include "engine/disk/MemoryDiskReader.h"

namespace vanterra {
namespace {

// Megabyte texts are checked up to this limit: 9007199254740991 is 2^53 - 1, and times 2048 it
// gives 2^64 - 2048, which is this value less 2047.
constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

// A megabyte is 2048 sectors of 512 bytes, so 20480 becomes 41943040. Zero stands for every text
// that gives no usable size: empty, negative, too long to parse, or a product past 64 bits. A
// caller therefore can't tell a typed 0 from a bad text. Trailing blanks and a unit are ignored.
TEST(VolumeChoiceTest, MegabyteTextToSectors) {
    struct Case {
        std::u16string_view text;
        std::uint64_t sectors;
    } cases[] = {
        {u"20480", 41943040},
        {u"", 0},
        {u"0", 0},
        {u"1", 2048},
        {u"1234567890123456789012345", 0},  // 25 digits overflow the parse
        {u"-5", 0},
        {u"9007199254740991", kMaxU64 - 2047},  // the largest that fits
        {u"9007199254740992", 0},               // one more: beyond 64-bit sectors
        {u"100  MB", 204800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.text));
        EXPECT_EQ(MegabyteTextToSectors(c.text), c.sectors);
    }
}

// The shown megabytes are rounded down, so converting them back would lose the tail: 300 * 2048 is
// 614400, three sectors short of the real 614403. The exact count is therefore kept as long as the
// entered text equals the shown one, and any other text is converted by itself, as 299 gives
// 612352.
TEST(VolumeChoiceTest, UnchangedSizeKeepsTheExactSectors) {
    struct Case {
        const char* what;
        std::u16string_view text, shown;
        std::uint64_t exact, sectors;
    } cases[] = {
        {"unchanged: the tail of a disk that is no whole megabyte", u"300", u"300", 614403, 614403},
        {"changed by the user", u"299", u"300", 614403, 612352},
        {"emptied by the user", u"", u"300", 614403, 0},
        {"no information shown, size typed", u"100", u"", 0, 204800},
        {"nothing at all", u"", u"", 0, 0},
        {"20480 typed over a shown 20480 is the same text", u"20480", u"20480", 41943040, 41943040},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EnteredDiskSizeSectors(c.text, c.shown, c.exact), c.sectors);
    }
}

// The end is inclusive: start + megabytes * 2048 - 1, so 100 MB at 2048 ends at 2048 + 204800 - 1
// = 206847. An empty start counts as sector 0, while a size that is zero, empty, negative or
// unparsable gives an end of 0. With 2^52 - 1 megabytes at 2048 the end is exactly 2^63 - 1; a
// start of 4096 would pass that and gives 0 instead of wrapping.
TEST(VolumeChoiceTest, EndSectorFromRow) {
    struct Case {
        std::u16string_view size, start;
        std::int64_t end;
    } cases[] = {
        {u"100", u"2048", 206847},
        {u"100   MB", u"2048", 206847},
        {u"100  MB", u"", 204799},
        {u"0   MB", u"2048", 0},
        {u"", u"63", 0},
        {u"-4", u"63", 0},
        {u"1234567890123456789012345", u"2048", 0},
        {u"4503599627370495", u"2048", std::numeric_limits<std::int64_t>::max()},
        {u"4503599627370495", u"4096", 0},  // the end does not fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Utf16ToUtf8(c.size) << " at " << Utf16ToUtf8(c.start));
        EXPECT_EQ(EndSectorFromRow(c.size, c.start), c.end);
    }
}

// The size text is the inclusive range in whole megabytes: (206847 - 2048 + 1) / 2048 is 100. A
// range whose end is not above its start gives size 0 but still moves the start. The chosen item
// is mapped to the spelling the record uses, so FAT32 becomes fat32 and EXTX becomes extX; an
// empty or unknown item keeps the old name. The return value is true just for RAW.
TEST(VolumeChoiceTest, CustomSettingsChangeTheRecord) {
    struct Case {
        const char* what;
        CustomSettings settings;
        std::u16string fileSystem, size;
        std::int64_t start;
        bool raw;
    } cases[] = {
        {"a 100 MB range", {u"2048", u"206847", u""}, u"ntfs", u"100", 2048, false},
        {"end equal to start", {u"2048", u"2048", u""}, u"ntfs", u"0", 2048, false},
        {"end below start", {u"2048", u"100", u""}, u"ntfs", u"0", 2048, false},
        {"0..0", {u"0", u"0", u""}, u"ntfs", u"0", 0, false},
        {"empty edits", {u"", u"", u""}, u"ntfs", u"0", 0, false},
        {"treated as FAT32", {u"63", u"204862", u"FAT32"}, u"fat32", u"100", 63, false},
        {"treated as EXTX", {u"63", u"204862", u"EXTX"}, u"extX", u"100", 63, false},
        {"treated as HFS+", {u"63", u"204862", u"HFS+"}, u"HFS+", u"100", 63, false},
        {"treated as NTFS, case ignored", {u"63", u"204862", u"ntfs"}, u"ntfs", u"100", 63, false},
        {"treated as FAT16", {u"63", u"204862", u"FAT16"}, u"fat16", u"100", 63, false},
        {"treated as FAT64", {u"63", u"204862", u"FAT64"}, u"fat64", u"100", 63, false},
        {"treated as RAW", {u"63", u"204862", u"RAW"}, u"RAW", u"100", 63, true},
        {"an unknown item leaves the name", {u"63", u"204862", u"ZFS"}, u"ntfs", u"100", 63, false},
        {"25 digits", {u"1234567890123456789012345", u"1234567890123456789012345", u""}, u"ntfs", u"0", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record begins with 500 MB at sector 4096, values no case expects, so a field that
        // was left untouched shows up as a failure.
        VolumeInfo record(u"ntfs", 1, VolumeInfo::kSizeTextPrimary, 500, 4096);
        EXPECT_EQ(ApplyCustomSettings(record, c.settings), c.raw);
        EXPECT_EQ(record.m_strFileSystem, c.fileSystem);
        EXPECT_EQ(record.m_strSize, c.size);
        EXPECT_EQ(record.m_nStartSector, c.start);
        // The volume number is not part of the custom settings and has to survive them.
        EXPECT_EQ(record.m_strVolumeNumber, u"1");
    }
}

// Equal items are neighbours in a sorted list, so finding no adjacent pair proves there are no
// duplicates. Each offered item must also resolve through TreatFileSystemAs, or choosing it would
// leave the record's file system unchanged. Recognition rows with an empty item are not offered
// and are skipped.
TEST(VolumeChoiceTest, TheTreatAsListIsEveryRecognisedFileSystemAndRawSorted) {
    const std::vector<std::u16string_view> items = TreatFileSystemAsItems();
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end()));
    EXPECT_EQ(std::adjacent_find(items.begin(), items.end()), items.end());
    EXPECT_NE(std::find(items.begin(), items.end(), kRawFileSystemName), items.end());
    for (const std::u16string_view item : items) EXPECT_TRUE(TreatFileSystemAs(item).has_value());
    for (const RecognitionRow& row : RecognitionRows()) {
        if (row.treatAsItem.empty()) continue;
        EXPECT_NE(std::find(items.begin(), items.end(), row.treatAsItem), items.end());
    }
}

// The exact length matters because the text rounds: 2048 to 206848 is 204801 sectors, yet still
// reads as 100 MB. An end equal to the start counts as no range, giving 0 rather than 1. The range
// from 0 to 2^63 - 1 holds 2^63 sectors, one more than a signed 64-bit count can hold, so the
// length is unsigned.
TEST(VolumeChoiceTest, ACustomRangeIsAnExactLengthUntilTheRowIsRestored) {
    struct Case {
        CustomSettings settings;
        std::uint64_t sectors;
    } cases[] = {
        {{u"2048", u"206847", u""}, 204800},
        {{u"2048", u"206848", u"RAW"}, 204801},  // one sector more than the 100 MB the text shows
        {{u"2048", u"2048", u""}, 0},
        {{u"2048", u"100", u""}, 0},
        {{u"-5", u"100", u""}, 0},
        {{u"", u"", u""}, 0},
        {{u"0", u"9223372036854775807", u""}, 9223372036854775808ULL},
    };
    for (const Case& c : cases) {
        // The last argument is an exact length of 1024000 sectors, 500 * 2048, so the expected
        // zeros prove that an invalid range clears an earlier length.
        VolumeInfo record(u"ntfs", 1, VolumeInfo::kSizeTextPrimary, 500, 4096, 1024000);
        ApplyCustomSettings(record, c.settings);
        EXPECT_EQ(record.m_nTotalSectors, c.sectors) << Utf16ToUtf8(c.settings.m_strEndSector);
        RestoreFromRow(record, u"1", u"ntfs", u"500   MB", u"4096");
        // Restoring must clear the length, because a nonzero one takes precedence over the text
        // and the size would stay that of the custom range. At zero the size comes from the row's
        // 500 MB again.
        EXPECT_EQ(record.m_nTotalSectors, 0u);
        EXPECT_EQ(VolumeSizeBytes(record), 500LL * 1048576);
    }
}

// Applying custom settings overwrites the record in place, so going back depends on the row's
// texts to rebuild number, file system, size and start.
TEST(VolumeChoiceTest, RestoreFromRowUndoesACustomNext) {
    const VolumeInfo found(u"fat32", 1, VolumeInfo::kSizeTextPrimary, 50, 206848);
    VolumeInfo record = found;
    ASSERT_TRUE(ApplyCustomSettings(record, {u"2048", u"206847", u"RAW"}));

    // The row still shows what was found.
    RestoreFromRow(record, u"1", u"fat32", found.m_strSize, u"206848");
    EXPECT_EQ(record.m_strVolumeNumber, u"1");
    EXPECT_EQ(record.m_strFileSystem, u"fat32");
    EXPECT_EQ(record.m_strSize, u"50");
    EXPECT_EQ(record.m_nStartSector, 206848);
    // The restored text is the bare 50, while the found one still carries its unit, so the two are
    // compared by their megabytes and not as strings.
    EXPECT_EQ(record.SizeInMegabytes(), found.SizeInMegabytes());

    struct Case {
        std::u16string_view row, size;
    } sizes[] = {{u"100   MB", u"100"}, {u"  7 MB MB ", u"7"}, {u"42", u"42"}, {u"", u""}, {u"MB", u""}};
    // Blanks and the unit are stripped from the row's size, even when the unit is repeated, and a
    // row without a number leaves an empty text rather than a 0.
    for (const Case& c : sizes) {
        RestoreFromRow(record, u"0", u"ntfs", c.row, u"63");
        EXPECT_EQ(record.m_strSize, c.size) << Utf16ToUtf8(c.row);
    }
}

// A record is kept, by its index, when its start is exactly one above that of the record just
// before it in the list. In 0, 1, 2, 10 that holds for indexes 1 and 2. The first record has no
// predecessor and is never kept, and order matters: 64 followed by 63 keeps nothing.
TEST(VolumeChoiceTest, FilterEntriesKeepsTheSectorAfterItsPredecessor) {
    const auto volumes = [](std::vector<std::int64_t> starts) {
        std::vector<VolumeInfo> list;
        for (const std::int64_t start : starts) list.emplace_back(u"ntfs", 0, VolumeInfo::kSizeTextFound, 1, start);
        return list;
    };
    // Adding one to this start would overflow, and a wrapped sum would equal the minimum that
    // follows it in the last case and wrongly keep that record.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* what;
        std::vector<std::int64_t> starts;
        std::vector<std::size_t> kept;
    } cases[] = {
        {"63, 64, 2048 keeps only 64", {63, 64, 2048}, {1}},
        {"a run of neighbours", {0, 1, 2, 10}, {1, 2}},
        {"descending order keeps nothing", {64, 63}, {}},
        {"one record", {64}, {}},
        {"no record", {}, {}},
        {"the largest start does not wrap", {kMax, std::numeric_limits<std::int64_t>::min()}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FilterEntries(volumes(c.starts)), c.kept);
    }
}

// The sign runs against the number: a delta of -1 raises the sector and 1 lowers it. No value
// means nothing is to be written, which is the answer below 0, above 2^63 - 1 and for a step of 2.
// Empty and unparsable texts count as 0, so stepping up from them writes 1.
TEST(VolumeChoiceTest, UpDownStep) {
    struct Case {
        std::u16string_view text;
        int delta;
        std::optional<std::u16string> written;
    } cases[] = {
        {u"2048", -1, u"2049"},
        {u"2048", 1, u"2047"},
        {u"1", 1, u"0"},
        {u"0", 1, std::nullopt},
        {u"", -1, u"1"},
        {u"9223372036854775807", -1, std::nullopt},
        {u"1234567890123456789012345", -1, u"1"},
        {u"5", 2, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Utf16ToUtf8(c.text) << " by " << c.delta);
        EXPECT_EQ(StepSectorText(c.text, c.delta), c.written);
    }
}

// A partition table whose volumes reach past the disk reads as damage, as a cut or
// misnamed image gives it; volumes inside the disk, to its last sector, do not.
TEST(VolumeChoiceTest, VolumesPastTheDiskShowDamage) {
    // The disk has 4096 sectors of 512 bytes, numbered 0 to 4095.
    const MemoryDiskReader reader(std::vector<std::uint8_t>(4096 * 512));
    struct Case {
        const char* what;
        std::int64_t start;
        std::uint64_t sectors;
        bool damage;
    };
    // A volume may end exactly at the disk's end: 2048 + 2048 is 4096 and passes, while 2049
    // sectors from there reach 4097 and count as damage.
    const Case cases[] = {
        {"to the last sector", 2048, 2048, false},
        {"one sector past the end", 2048, 2049, true},
        {"starting past the end", 5000, 1, true},
        {"a negative start", -1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This volume ends at sector 2062, well within the disk, so the result depends on the
        // second volume alone and shows that one bad entry is enough.
        const VolumeInfo inside(u"NTFS", 0, VolumeInfo::kSizeTextPrimary, 1, 63, 2000);
        const VolumeInfo volume(u"NTFS", 1, VolumeInfo::kSizeTextPrimary, 1, c.start, c.sectors);
        EXPECT_EQ(ImageShowsDamage(reader, {inside, volume}, 4096), c.damage);
    }
    // An empty list is no evidence of damage.
    EXPECT_FALSE(ImageShowsDamage(reader, {}, 4096));
}

}  // namespace
}  // namespace vanterra
