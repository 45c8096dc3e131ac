/*
 * Checks a volume record that carries its size in two forms: a text in megabytes, written from a
 * format when the record is built, and an exact sector count that may be zero for unknown. The
 * megabytes are read back from the text, so the text must survive the round trip. The size in
 * bytes prefers the sector count and turns to the text when that count is zero or too large.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/disk/VolumeInfo.h"

namespace vanterra {
namespace {

// The formats differ in the blanks before the unit, three for primary and logical and two for
// found, and the bare one has no unit. Each text must also read back as the number that was
// written.
TEST(VolumeInfo, WritesTheSizeTextsWithTheirBlanks) {
    struct Case {
        std::u16string_view format;
        std::int64_t megabytes;
        std::u16string_view text;
    };
    const Case cases[] = {
        {VolumeInfo::kSizeTextPrimary, 6123, u"6123   MB"},
        {VolumeInfo::kSizeTextLogical, 16, u"16   MB"},
        {VolumeInfo::kSizeTextFound, 100, u"100  MB"},
        {VolumeInfo::kSizeTextBare, 32, u"32"},
        // Sizes beyond 32 bits are written in full, whatever the format's length modifier.
        {VolumeInfo::kSizeTextLogical, 536870912LL * 1024, u"549755813888   MB"},
        {VolumeInfo::kSizeTextPrimary, 0, u"0   MB"},
    };
    for (const Case& c : cases) {
        const VolumeInfo v(u"NTFS", 3, c.format, c.megabytes, 2048);
        EXPECT_EQ(v.m_strSize, c.text);
        EXPECT_EQ(v.SizeInMegabytes(), c.megabytes);
        EXPECT_EQ(v.m_strVolumeNumber, u"3");
        EXPECT_EQ(v.m_strFileSystem, u"NTFS");
        EXPECT_TRUE(v.m_strLabel.empty());
        EXPECT_EQ(v.m_nStartSector, 2048);
    }
}

// Leading blanks are skipped and reading stops after the digits. A text without a number gives 0,
// but one too large is clamped to INT64_MAX instead.
TEST(VolumeInfo, ReadsTheLeadingNumberOfAnySizeText) {
    struct Case {
        std::u16string_view size;
        std::int64_t megabytes;
    };
    // Custom volumes and older records carry texts the finder never writes.
    const Case cases[] = {
        {u"", 0}, {u"  MB", 0}, {u" 42  MB", 42}, {u"7", 7}, {u"99999999999999999999 MB", INT64_MAX},
    };
    for (const Case& c : cases) {
        VolumeInfo v;
        v.m_strSize = c.size;
        EXPECT_EQ(v.SizeInMegabytes(), c.megabytes);
    }
}

// A copy shares nothing with its source, and a difference in the start sector alone makes two
// records unequal.
TEST(VolumeInfo, IsAPlainValue) {
    const VolumeInfo empty;
    EXPECT_TRUE(empty.m_strFileSystem.empty() && empty.m_strLabel.empty() && empty.m_strVolumeNumber.empty() &&
                empty.m_strSize.empty());
    VolumeInfo a(u"FAT32", 0, VolumeInfo::kSizeTextFound, 50, 45056);
    VolumeInfo b = a;
    EXPECT_EQ(a, b);
    b.m_nStartSector = 1;
    EXPECT_NE(a, b);
    a = b;
    EXPECT_EQ(a.m_nStartSector, 1);
}

// The largest text that fits is 2^43 - 1 megabytes; one more makes 2^63 bytes, past a signed
// 64-bit result, and gives 0. Negative sizes give 0 too. The first case is 64 * 2048 + 1 sectors,
// whose last sector the text can't express.
TEST(VolumeInfo, SizeInBytesTakesTheExactLengthElseTheSizeText) {
    constexpr std::int64_t kMiB = 1048576;
    struct Case {
        const char* what;
        std::uint64_t sectors;
        std::u16string_view size;
        std::int64_t bytes;
    } cases[] = {
        {"the exact length wins over the rounded text", 131073, u"64  MB", 131073LL * 512},
        {"one sector", 1, u"", 512},
        {"no length: the megabytes of the text", 0, u"100  MB", 100 * kMiB},
        {"past 2 GiB", 0, u"5000 MB", 5000 * kMiB},
        {"past 4 TiB", 0, u"6123456   MB", 6123456 * kMiB},
        {"a bare number", 0, u"32", 32 * kMiB},
        {"the largest that fits", 0, u"8796093022207 MB", (8796093022207LL) * kMiB},
        {"bytes past 64 bits", 0, u"8796093022208 MB", 0},
        {"megabytes past 64 bits", 0, u"99999999999999999999 MB", 0},
        {"negative", 0, u"-5 MB", 0},
        {"empty", 0, u"", 0},
        {"no number", 0, u"  MB", 0},
        {"a length past 64-bit bytes falls back to the text", UINT64_MAX, u"7", 7 * kMiB},
    };
    for (const Case& c : cases) {
        VolumeInfo v;
        v.m_nTotalSectors = c.sectors;
        v.m_strSize = c.size;
        EXPECT_EQ(VolumeSizeBytes(v), c.bytes) << c.what;
    }
    const VolumeInfo found(u"NTFS", 0, VolumeInfo::kSizeTextLogical, 63, 2048, 129024);
    EXPECT_EQ(found.m_nTotalSectors, 129024u);
    EXPECT_EQ(VolumeSizeBytes(found), 129024LL * 512);
    // Leaving out the last constructor argument means no exact length, so the size rests on the
    // text.
    EXPECT_EQ(VolumeInfo(u"NTFS", 0, VolumeInfo::kSizeTextLogical, 63, 2048).m_nTotalSectors, 0u);
}

}  // namespace
}  // namespace vanterra
