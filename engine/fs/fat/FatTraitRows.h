/*
 * Holds compile-time data only: the size lists feed the advanced rows, and each traits row points
 * at its advanced row by address. A row must therefore stand below whatever it reads. The FAT32
 * traits copy their shared fields from the FAT16 ones, so a change to such a field there reaches
 * both.
 */
#pragma once
// FAT16's and FAT32's rows: their traits and the advanced-options page's. Their parser's
// Traits() returns the traits of its flavour.

#include <cstdint>

#include "engine/fs/AdvancedOfferRow.h"
#include "engine/fs/ParserTraits.h"

namespace vanterra {

// Counted in sectors of 512 bytes: 4 gives clusters of 2048 bytes, 128 gives 65536.
// SetRebuildGeometry refuses a value that is not a power of two from 1 to 128, and the rebuild
// then fails.
inline constexpr std::int64_t kFat16SectorsPerCluster[] = {4, 8, 16, 2, 32, 64, 128};
inline constexpr std::int64_t kFat32SectorsPerCluster[] = {2, 4, 16, 32, 64, 8};
// Cluster sizes the lists above leave out, so that every volume mkfs.fat makes can be rebuilt.
inline constexpr std::int64_t kFat16SectorsPerClusterAdded[] = {1};
// 128 is added here because the FAT32 list ends at 64, while FAT16's already has it. With the
// additions both reach the same eight sizes, 1 to 128.
inline constexpr std::int64_t kFat32SectorsPerClusterAdded[] = {1, 128};

// Designated initialisers must follow the order in which AdvancedOfferRow declares its fields. The
// %d in the texts takes an integer, so an edited text has to keep it.
inline constexpr AdvancedOfferRow kFat16AdvancedRow{
    .candidateLabel = u"Total fat16 Entries Found:",
    .sectorsPerClusterLabelShown = true,
    .heapShown = false,
    .candidateItem = u"FAT_ENTRY:%d",
    .heapItem = u"",
    .sectorsPerCluster = kFat16SectorsPerCluster,
    .additions = kFat16SectorsPerClusterAdded,
    .bootValue = BootValueOffer::SectorsPerCluster,
    .offersBackupValue = false,
    .box = u"Number of FAT-ENTRY found = %d . Please select the choice from combo box and click Parse button to "
           u"proceed.",
    .emptyBox = u"",
    .status = u"Parsing done.Click Next to continue.",
    .statusOnlyWithCandidates = false,
    .endSteps = {AdvancedEndStep::EnableBackNext, AdvancedEndStep::Box, AdvancedEndStep::HideProgress,
                 AdvancedEndStep::Status},
    .noReaderNotice = u"",
};

// Differs from FAT16's row in having a text for an empty search, a status tied to candidates, and
// end steps that put the box and status before the buttons.
inline constexpr AdvancedOfferRow kFat32AdvancedRow{
    .candidateLabel = u"",
    .sectorsPerClusterLabelShown = true,
    .heapShown = false,
    .candidateItem = u"FAT32_ENTRY:%d",
    .heapItem = u"",
    .sectorsPerCluster = kFat32SectorsPerCluster,
    .additions = kFat32SectorsPerClusterAdded,
    .bootValue = BootValueOffer::SectorsPerCluster,
    .offersBackupValue = false,
    .box = u"Number of FAT32-ENTRY found = %d . Please select the choice from combo box and click Parse button to "
           u"proceed.",
    .emptyBox = u"NO FAT  FAT32-ENTRY found ..",
    .status = u"Parsing done.Click Next to continue.",
    .statusOnlyWithCandidates = true,
    .endSteps = {AdvancedEndStep::Box, AdvancedEndStep::Status, AdvancedEndStep::EnableBackNext,
                 AdvancedEndStep::HideProgress},
    .noReaderNotice = u"",
};

// Windows keeps no recycle bin on FAT16 volumes.
inline constexpr ParserTraits kFat16Traits{
    .selectedStatus = kPlainTraits.selectedStatus,
    .expansionList = ExpansionList::ClearWhenChildren,
    .childCheck = ChildCheck::Clear,
    .dumpedBox = DumpedBox::None,
    .modeRuns = {ModeRun::Standard, ModeRun::Rebuild, ModeRun::None},
    .search = kPlainTraits.search,
    .recycle = kPlainTraits.recycle,
    .advanced = &kFat16AdvancedRow,
    .saveSizeText = SaveSizeText::Kilobytes,
    .saveCount = kPlainTraits.saveCount,
};
// Evaluated by the compiler: a row that fails Complete() stops the build.
static_assert(kFat16Traits.Complete());

// FAT16's but for the recycle bin, whose short names come padded with blanks, and the page's row.
inline constexpr ParserTraits kFat32Traits{
    .selectedStatus = kFat16Traits.selectedStatus,
    .expansionList = kFat16Traits.expansionList,
    .childCheck = kFat16Traits.childCheck,
    .dumpedBox = kFat16Traits.dumpedBox,
    .modeRuns = kFat16Traits.modeRuns,
    .search = kFat16Traits.search,
    .recycle = RecycleRule{.runs = true, .compare = RecycleRule::Compare::TrailingBlanksIgnored},
    .advanced = &kFat32AdvancedRow,
    .saveSizeText = kFat16Traits.saveSizeText,
    .saveCount = kFat16Traits.saveCount,
};
// Checked separately because the recycle rule and advanced row are not FAT16's.
static_assert(kFat32Traits.Complete());

}  // namespace vanterra
