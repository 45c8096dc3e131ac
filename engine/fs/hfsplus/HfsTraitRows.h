#pragma once
// HFS+'s rows for the name search and the recycle-bin pass; the advanced-options page does not
// serve it, so its Traits().advanced is null. Its parser's Traits() returns them.

#include "engine/fs/ParserTraits.h"

namespace vanterra {

inline constexpr SearchRule kHfsSearchRule{SearchRule::PathTrim::BeforeFolderName, true, true, false, false, true};
inline constexpr RecycleRule kHfsRecycleRule{false, RecycleRule::Compare::Exact};

}  // namespace vanterra
