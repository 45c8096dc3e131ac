#pragma once
// Saving a folder of a scanned volume as Save does: the selected folder's files go straight
// into the output folder and its sub-folders become sub-folders there, children in link
// order, walked with an explicit stack so every entry is visited once whatever the links
// say. Names pass through the one sanitiser and the collision rule before the output folder
// sees them.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/OutputFolder.h"
#include "engine/fs/EntriesView.h"

namespace vanterra {

struct SavedFile {
    enum class Outcome { Ok, Skipped, Failed };
    std::int64_t key = 0;
    std::u16string source;   // path from the selected folder, joined by "/"
    std::u16string written;  // path the output folder made ("" when nothing was written)
    std::uint64_t bytes = 0;
    std::uint64_t zeroBytes = 0;
    Outcome outcome = Outcome::Ok;
};

// Files under `folder` (kNoEntryKey: the top level), counted as the save will meet them,
// "$BadClus" included.
std::int64_t CountNtfsFiles(const EntriesView& view, std::int64_t folder);

// `folder` kNoEntryKey saves the top level. `sourcePrefix` starts every source path (e.g.
// "ROOT/"). `onFile` is told of each file before it is written (the page's progress).
std::vector<SavedFile> SaveNtfsFolder(const EntriesView& view, std::int64_t folder, OutputFolder& output,
                                      const std::u16string& outputPath, const std::u16string& sourcePrefix,
                                      const std::function<void(std::int64_t counter, const SavedFile&)>& onFile = {});

// One file, as a double-click saves it.
SavedFile SaveNtfsFile(const EntriesView& view, std::int64_t key, OutputFolder& output, const std::u16string& outputPath,
                       const std::u16string& sourcePath);

}  // namespace vanterra
