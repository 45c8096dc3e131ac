#pragma once
// NTFS's rows: its traits and the advanced-options page's. Its parser's Traits() returns the first.

#include <cstdint>

#include "engine/fs/AdvancedOfferRow.h"
#include "engine/fs/ParserTraits.h"

namespace vanterra {

inline constexpr std::int64_t kNtfsSectorsPerCluster[] = {8, 4, 2, 16, 32, 64};

// The MFT copies; the boot sector's cluster size is not offered (a copy is looked for because
// the boot sector is not trusted).
inline constexpr AdvancedOfferRow kNtfsAdvancedRow{
    .candidateLabel = u"",
    .sectorsPerClusterLabelShown = true,
    .heapShown = false,
    .candidateItem = u"MFT_ENTRY:%d",
    .heapItem = u"",
    .sectorsPerCluster = kNtfsSectorsPerCluster,
    .additions = {},
    .bootValue = BootValueOffer::Ignored,
    .offersBackupValue = false,
    .box = u"Number of MFT-ENTRY found = %d . Please select the choice from combo box and click Parse button to "
           u"proceed.",
    .emptyBox = u"",
    .status = u"Parsing done.Click next to continue.",
    .statusOnlyWithCandidates = false,
    .endSteps = {AdvancedEndStep::EnableBackNext, AdvancedEndStep::Box, AdvancedEndStep::HideProgress,
                 AdvancedEndStep::Status},
    .noReaderNotice = u"Please Restart the program to rebegin necessary initialisation...",
};

inline constexpr ParserTraits kNtfsTraits{
    .selectedStatus = u"ntfs partition selected....",
    .expansionList = kPlainTraits.expansionList,
    .childCheck = kPlainTraits.childCheck,
    .dumpedBox = DumpedBox::None,
    .modeRuns = {ModeRun::Standard, ModeRun::Rebuild, ModeRun::Deep},
    // The folder path loses its trailing blanks before every entry, "." is never entered, and
    // the MFT's own record is no name to find at the top.
    .search = SearchRule{.pathTrim = SearchRule::PathTrim::BeforeEachEntry,
                         .entersDotFolder = false,
                         .stopTestFirst = false,
                         .topKeyZeroUntested = true},
    .recycle = RecycleRule{.runs = true, .compare = RecycleRule::Compare::Exact},
    .advanced = &kNtfsAdvancedRow,
    .saveSizeText = kPlainTraits.saveSizeText,
    .saveCount = kPlainTraits.saveCount,
};
static_assert(kNtfsTraits.Complete());

}  // namespace vanterra
