#pragma once
// The names recycled entries had before Windows moved them to the recycle bin. Each "$R..."
// entry in the bin's folder, or in one of its per-user sub-folders, has an index file of the
// same name beginning "$I", which holds the former path; the pass reads each index file in
// memory and gives the "$R" entries their former names in the parser's own records, so the
// tree, the list, the search and the save all show them. Whether the pass runs, and how names
// compare, is the parser's RecycleRule.

#include <map>
#include <string>

#include "engine/fs/EntriesView.h"
#include "engine/fs/ParserTraits.h"
#include "engine/fs/VolumeParser.h"

namespace vanterra {

// "$I" name -> former name, ordered by plain character comparison.
using RecycleNameMap = std::map<std::u16string, std::u16string>;

// Renames through `view` (the parser's own: a forwarding view renames nothing). Returns the
// pairs of the last folder read.
RecycleNameMap RestoreRecycleBinNames(EntriesView& view, const RecycleRule& rule);

// Under the parser's own rule; nothing when the rule says the pass does not run.
RecycleNameMap RestoreRecycleBinNames(VolumeParser& parser);

}  // namespace vanterra
