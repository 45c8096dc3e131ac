#pragma once
// Saving a folder of a scanned volume as Save does, whatever the file system: the selected
// folder's files go straight into the output folder and its sub-folders become sub-folders
// there, children in link order, walked with an explicit stack so every entry is visited once
// whatever the links say. Names pass through the one sanitiser and the collision rule before
// the output folder sees them. What differs between file systems (the name a file is saved
// under, entries that are counted but not written, entries that are neither files nor
// folders) the view answers.

#include <cstdint>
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
    std::uint64_t missingBytes = 0;
    bool overwritten = false;  // a deleted file whose start another file holds: nothing of it written
    Outcome outcome = Outcome::Ok;
    // Failed because the output disk had no room left.
    bool diskFull = false;

    // Not written, written with parts that could not be read, shorter than the entry's size, or
    // overwritten.
    bool Incomplete() const {
        return outcome == Outcome::Failed ||
               (outcome == Outcome::Ok && (zeroBytes > 0 || missingBytes > 0 || overwritten));
    }
};

// Told of each file of a save, on the thread that saves (the page's progress line).
class SaveProgress {
public:
    virtual ~SaveProgress() = default;
    // `counter` is the save's file counter as the file is met: the files before it, and this
    // one too unless the view counts a file after writing it (CountedAfterWriting).
    virtual void BeforeFile(std::int64_t counter, const SavedFile& file) = 0;
    virtual void AfterFile(const SavedFile& file) = 0;
};

// Files under `folder` (kNoEntryKey: the top level), counted as the save will meet them, files
// that are counted but not written included.
std::int64_t CountFiles(const EntriesView& view, std::int64_t folder);

// `folder` kNoEntryKey saves the top level. `sourcePrefix` starts every source path (e.g.
// "ROOT/"). `progress` may be null. With `writers` above 1 (and no progress, which is told file
// by file) the walk names every file and makes every folder first, then that many threads
// write the files: the view's Extract and the output folder must allow it. The names, the
// results and their order are the same as with one writer.
std::vector<SavedFile> SaveFolder(const EntriesView& view, std::int64_t folder, OutputFolder& output,
                                  const std::u16string& outputPath, const std::u16string& sourcePrefix,
                                  SaveProgress* progress = nullptr, unsigned writers = 1);

// As SaveFolder with one writer, keeping nothing per file written: each file's result goes
// only to `progress` (AfterFile), so a save of millions of files costs no more memory than
// the deepest folder's names. Returns the number of files met.
std::int64_t SaveFolderFileByFile(const EntriesView& view, std::int64_t folder, OutputFolder& output,
                                  const std::u16string& outputPath, const std::u16string& sourcePrefix,
                                  SaveProgress& progress);

// One file, as a double-click saves it.
SavedFile SaveFile(const EntriesView& view, std::int64_t key, OutputFolder& output, const std::u16string& outputPath,
                   const std::u16string& sourcePath);

// What the report of files not written whole needs of a save, whatever its size: the count
// and the first paths.
class IncompleteFiles {
public:
    explicit IncompleteFiles(std::size_t reportedPaths) : m_reportedPaths(reportedPaths) {}
    void Add(const SavedFile& file);
    // `lead`, the count, then the first `reportedPaths` paths (relative to the saved folder,
    // with `separator`), one a line, an overwritten file's marked so, and "..." when there
    // are more. Empty when every file was written whole.
    std::u16string Text(char16_t separator, std::u16string_view lead = u"") const;

private:
    std::size_t m_reportedPaths;
    std::int64_t m_count = 0;
    std::vector<std::u16string> m_paths;
    std::vector<bool> m_overwritten;
};


}  // namespace vanterra
