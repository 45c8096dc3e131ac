#pragma once
// ext2/3/4's traits; the advanced-options page does not serve it. Its parser's Traits() returns
// them.

#include "engine/fs/ParserTraits.h"

namespace vanterra {

inline constexpr ParserTraits kExtTraits{
    .selectedStatus = kPlainTraits.selectedStatus,
    .expansionList = kPlainTraits.expansionList,
    .childCheck = ChildCheck::Clear,
    .dumpedBox = kPlainTraits.dumpedBox,
    .modeRuns = kPlainTraits.modeRuns,
    .search = SearchRule{.trimFolderName = true},
    .recycle = kPlainTraits.recycle,
    .advanced = kPlainTraits.advanced,
    .saveSizeText = SaveSizeText::Kilobytes,
    .saveCount = SaveCount::AfterWriting,
};
static_assert(kExtTraits.Complete());

}  // namespace vanterra
