#pragma once
// ext2/3/4's rows for the name search and the recycle-bin pass; the advanced-options page does
// not serve it, so its Traits().advanced is null. Its parser's Traits() returns them.

#include "engine/fs/ParserTraits.h"

namespace vanterra {

inline constexpr SearchRule kExtSearchRule{SearchRule::PathTrim::BeforeFolderName, true, true, false, false, true};
inline constexpr RecycleRule kExtRecycleRule{false, RecycleRule::Compare::Exact};

}  // namespace vanterra
