#pragma once
// HFS+'s traits; the advanced-options page does not serve it. Its parser's Traits() returns them.

#include "engine/fs/ParserTraits.h"

namespace vanterra {

// Advanced mode runs the deep scan. The search tests file names as stored and trims a folder's
// name before it joins the path; HFS+ keeps no recycle bin.
inline constexpr ParserTraits kHfsTraits{
    .selectedStatus = u"HFS+ partition selected....",
    .expansionList = ExpansionList::ClearWhenChildren,
    .childCheck = ChildCheck::Clear,
    .dumpedBox = kPlainTraits.dumpedBox,
    .modeRuns = {ModeRun::Standard, ModeRun::Deep, ModeRun::Deep},
    .search = SearchRule{.trimFolderName = true},
    .recycle = kPlainTraits.recycle,
    .advanced = kPlainTraits.advanced,
    .saveSizeText = SaveSizeText::Kilobytes,
    .saveCount = SaveCount::AfterWriting,
};
static_assert(kHfsTraits.Complete());

}  // namespace vanterra
