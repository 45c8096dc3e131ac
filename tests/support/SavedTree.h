#pragma once
// Reading back what a save wrote, on every platform, and checking it against the ntfs-e2e
// fixture's expected rows. Windows needs the extended path form for the deep folders, and
// its C runtime's stat and directory listing take neither long paths nor the sub-second part
// of file times, so the Windows side goes through the system calls.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/FileTime.h"

namespace vanterra::test {

// The path in the form that takes more than 260 characters on Windows (unchanged elsewhere).
std::filesystem::path LongPath(std::filesystem::path path);

// The names in `folder`, each with whether it is a folder.
std::vector<std::pair<std::filesystem::path, bool>> FolderListing(const std::filesystem::path& folder);

// Every folder and file under `folder`, relative to it, with "/" between names.
std::set<std::string> PathsUnder(const std::filesystem::path& folder);

std::string Sha256Of(const std::filesystem::path& path);
// The file's modification time in 100-ns ticks since 1601, 0 when it cannot be read.
FileTime ModificationTicks(const std::filesystem::path& path);

// The rows "saved TOP PATH SHA256 MTIME live|deleted" of an expected file (by default the
// ntfs-e2e fixture's).
struct SavedRow {
    std::string top, path, sha256, state;
    FileTime mtime = 0;
};
std::vector<SavedRow> SavedRows(const std::string& family = "ntfs-e2e", const std::string& expected = "e2e.expected");

// Checks (with EXPECT) that `out` holds exactly the folders ("folder TOP PATH" rows) and files
// ("saved" rows) the expected file lists, with their bytes and modification times.
// `include` picks the rows that apply (all of them when empty; a folder row is asked as a
// SavedRow with its top and path only). `zoneSeconds` is the offset
// from UTC of the zone the save ran in, for file systems whose rows hold the stored local clock
// read as UTC (the FAT family): a file's time is then that clock less the offset.
void ExpectSavedRows(const std::filesystem::path& out, const std::string& family, const std::string& expected,
                     const std::function<bool(const SavedRow&)>& include = {}, std::int64_t zoneSeconds = 0);

// The same for ntfs-e2e, and that the deleted file and the path of more than 260 characters
// are among them.
void ExpectSavedTreeAsExpected(const std::filesystem::path& out);

}  // namespace vanterra::test
