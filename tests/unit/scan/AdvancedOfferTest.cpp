// What the advanced-options page offers after a candidate search, for every file system's row:
// items, the sectors-per-cluster list with the boot sector's value where it is sound, the box
// and status texts, and the count the search is bounded by.

#include "engine/scan/AdvancedOffer.h"

#include <gtest/gtest.h>

#include "engine/base/Utf16.h"
#include "engine/fs/exfat/ExFatTraitRows.h"
#include "engine/fs/fat/FatTraitRows.h"
#include "engine/fs/ntfs/NtfsTraitRows.h"
#include "engine/fs/ntfs/ntfs.h"

namespace vanterra {
namespace {

using Values = std::vector<std::int64_t>;

// Puts the two lists in the order BuildOffer is given them, candidates at 0 and heaps at 1. The
// heap list is pushed even when it is empty, so a row without heaps is tested with an empty second
// list, not a missing one. A default BootGeometry stands for a boot sector that gives no value.
CandidateResult Result(Values candidates, BootGeometry boot = {}, Values heaps = {}, BootGeometry backup = {}) {
    CandidateResult r;
    r.lists.push_back({u"candidates", std::move(candidates)});
    r.lists.push_back({u"heaps", std::move(heaps)});
    r.boot = boot;
    r.backupBoot = backup;
    return r;
}

// Keeps the order of the items, so a comparison checks each number in a text against the item's
// place.
std::vector<std::u16string> Texts(const std::vector<OfferItem>& items) {
    std::vector<std::u16string> texts;
    for (const OfferItem& item : items) texts.push_back(item.text);
    return texts;
}

// A sound boot value goes in front of the row's own list and is not taken out of it, so FAT16 with
// 64 gives 64, 4, 8, 16, 2, 32, 64, 128, 1. 6 is no power of two and 256 is past the row's largest
// item, so neither is added. The exFAT backup's shift goes behind the four leading defaults
// instead: 8, 9, 10, 11, then 6. A geometry whose flag is false adds nothing, whatever its value.
TEST(AdvancedOfferTest, SectorsPerClusterListsByRowAndBootSector) {
    struct Case {
        const char* what;
        const AdvancedOfferRow& row;
        BootGeometry boot;
        BootGeometry backup;
        Values expected;
    } cases[] = {
        {"fat16 boot 64 first, repeated later", kFat16AdvancedRow, {true, 64}, {},
         {64, 4, 8, 16, 2, 32, 64, 128, 1}},
        {"fat16 boot 1 is a sound cluster size", kFat16AdvancedRow, {true, 1}, {}, {1, 4, 8, 16, 2, 32, 64, 128, 1}},
        {"fat16 boot 6 is damaged", kFat16AdvancedRow, {true, 6}, {}, {4, 8, 16, 2, 32, 64, 128, 1}},
        {"fat16 boot 256 is past the largest", kFat16AdvancedRow, {true, 256}, {}, {4, 8, 16, 2, 32, 64, 128, 1}},
        {"fat16 refused boot sector", kFat16AdvancedRow, {false, 8}, {}, {4, 8, 16, 2, 32, 64, 128, 1}},
        {"fat32 boot 2", kFat32AdvancedRow, {true, 2}, {}, {2, 2, 4, 16, 32, 64, 8, 1, 128}},
        {"fat32 no boot", kFat32AdvancedRow, {}, {}, {2, 4, 16, 32, 64, 8, 1, 128}},
        {"exfat shift 3", kExFatAdvancedRow, {true, 3}, {},
         {3, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15, 16}},
        {"exfat shift 200 never", kExFatAdvancedRow, {true, 200}, {},
         {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15, 16}},
        {"exfat backup shift after 8-11", kExFatAdvancedRow, {}, {true, 6},
         {8, 9, 10, 11, 6, 0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15, 16}},
        {"exfat damaged backup shift", kExFatAdvancedRow, {}, {true, 40},
         {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15, 16}},
        {"ntfs ignores the boot value", kNtfsAdvancedRow, {true, 1}, {}, {8, 4, 2, 16, 32, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AdvancedOffer offer = BuildOffer(Result({4096}, c.boot, {}, c.backup), c.row);
        EXPECT_EQ(offer.sectorsPerCluster, c.expected);
        // The selection is a position, not a value: 0 means the boot sector's 64 in the first case
        // and the row's own 8 for NTFS.
        EXPECT_EQ(offer.sectorsPerClusterSelection, 0);
    }
}

TEST(AdvancedOfferTest, CandidateItemsBoxesAndStatus) {
    // Twelve MFT copies: every one listed, in order, whatever the count asked for.
    Values twelve;
    // The offsets step by 1024, so the last is 16384 + 11 * 1024 = 27648. An item keeps its offset
    // as the value and takes its number from its place, 0 to 11.
    for (int i = 0; i < 12; ++i) twelve.push_back(16384 + i * 1024);
    const AdvancedOffer ntfsOffer = BuildOffer(Result(twelve), kNtfsAdvancedRow);
    ASSERT_EQ(ntfsOffer.candidates.size(), 12u);
    EXPECT_EQ(ntfsOffer.candidates[0], (OfferItem{u"MFT_ENTRY:0", 16384}));
    EXPECT_EQ(ntfsOffer.candidates[11], (OfferItem{u"MFT_ENTRY:11", 16384 + 11 * 1024}));
    EXPECT_EQ(ntfsOffer.candidateSelection, 0);
    EXPECT_EQ(ntfsOffer.box, u"Number of MFT-ENTRY found = 12 . Please select the choice from combo box and click "
                             u"Parse button to proceed.");
    EXPECT_EQ(ntfsOffer.status, u"Parsing done.Click next to continue.");
    EXPECT_EQ(ntfsOffer.candidateLabel, u"");
    EXPECT_TRUE(ntfsOffer.sectorsPerClusterLabelShown);
    EXPECT_FALSE(ntfsOffer.heapShown);
    EXPECT_TRUE(ntfsOffer.heaps.empty());

    // FAT32 without candidates: its own box, the status kept, the list still offered.
    const AdvancedOffer none = BuildOffer(Result({}), kFat32AdvancedRow);
    EXPECT_TRUE(none.candidates.empty());
    // Position 0 would name an item the empty list does not have, so no selection is -1.
    EXPECT_EQ(none.candidateSelection, -1);
    EXPECT_EQ(none.box, u"NO FAT  FAT32-ENTRY found ..");
    // Unset is not the same as empty: an empty string would be a new text to show.
    EXPECT_FALSE(none.status.has_value());
    EXPECT_EQ(none.sectorsPerCluster, (Values{2, 4, 16, 32, 64, 8, 1, 128}));
    EXPECT_EQ(none.endSteps[0], AdvancedEndStep::Box);

    // FAT16 without candidates shows its count box with 0.
    const AdvancedOffer fat16 = BuildOffer(Result({}), kFat16AdvancedRow);
    EXPECT_EQ(fat16.box, u"Number of FAT-ENTRY found = 0 . Please select the choice from combo box and click Parse "
                         u"button to proceed.");
    EXPECT_EQ(fat16.status, u"Parsing done.Click Next to continue.");
    EXPECT_EQ(fat16.candidateLabel, u"Total fat16 Entries Found:");

    // With two hits FAT32 sets the status it left unset above, so that choice depends on the count
    // and not on the row alone.
    const AdvancedOffer fat32 = BuildOffer(Result({16384, 342016}), kFat32AdvancedRow);
    EXPECT_EQ(Texts(fat32.candidates), (std::vector<std::u16string>{u"FAT32_ENTRY:0", u"FAT32_ENTRY:1"}));
    EXPECT_EQ(fat32.status, u"Parsing done.Click Next to continue.");
}

TEST(AdvancedOfferTest, ExFatHeapList) {
    // The heap list is the parser's own, as the rebuild reads it: the boot sector's heap is the
    // parser's to place, never added here.
    struct Case {
        const char* what;
        BootGeometry boot;
        Values heaps;
    } cases[] = {
        {"the boot heap in the first place", {true, 8}, {2097152, 10752}},
        {"a refused boot sector", {false, 8}, {4608, 10752}},
        {"nothing found, nothing offered", {true, 8}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sound shift of 8 in two of the cases must leave the heaps as they are: two stay two,
        // and none stays none.
        const AdvancedOffer offer = BuildOffer(Result({1048576}, c.boot, c.heaps), kExFatAdvancedRow);
        Values offsets;
        for (const OfferItem& item : offer.heaps) offsets.push_back(item.offset);
        EXPECT_EQ(offsets, c.heaps);
        EXPECT_EQ(offer.heapSelection, c.heaps.empty() ? -1 : 0);
        // Calling back() on an empty vector is undefined, so the last text is read only where
        // there is one. Numbers start at 0: two heaps end with HEAP_OFFSET_ENTRY:1.
        if (!offer.heaps.empty()) {
            EXPECT_EQ(offer.heaps.back().text, u"HEAP_OFFSET_ENTRY:" + Utf8ToUtf16(std::to_string(offsets.size() - 1)));
        }
        EXPECT_EQ(offer.box, u"Number of FAT64-ENTRY found = 1 and Number of HeapOffset-ENTRY found =  " +
                                 Utf8ToUtf16(std::to_string(c.heaps.size())) +
                                 u"  . Please select the choice from ( Entry and Heap ) Combobox and click Parse "
                                 u"button to proceed.");
        EXPECT_TRUE(offer.heapShown);
        EXPECT_FALSE(offer.sectorsPerClusterLabelShown);
        EXPECT_EQ(offer.candidates.front().text, u"FAT64_ENTRY:0");
    }
}

TEST(AdvancedOfferTest, MaxFileSystemsFromCountText) {
    struct Case {
        std::u16string_view text;
        std::int32_t expected;
    } cases[] = {
        {u"0", 3}, {u"abc", 3}, {u"", 3}, {u"-4", 3}, {u"99999999999", 256}, {u"99999999999999999999999", 256},
        {u"1", 1}, {u"3", 3},   {u"12", 12}, {u"256", 256}, {u"257", 256}, {u" 7 files", 7},
    };
    // Text without a number, and numbers below 1, give the default of 3; numbers above 256 give
    // 256. Leading blanks are skipped and reading ends at the first character that is no digit, so
    // " 7 files" gives 7. The two long numbers exceed 32 and 64 bits and must end at 256 too, not
    // wrap to a small or negative count.
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.text));
        EXPECT_EQ(MaxFileSystemsFromText(c.text), c.expected);
    }
}

// The row NTFS's parser returns is the one the page is built from.
TEST(AdvancedOfferTest, NtfsTraitsNameItsRow) {
    const ntfs parser;
    ASSERT_TRUE(parser.Traits().advanced.has_value());
    // Compares addresses, not contents: a copy of the row with equal values would fail here.
    EXPECT_EQ(*parser.Traits().advanced, &kNtfsAdvancedRow);
}

}  // namespace
}  // namespace vanterra
