/*
 * Checks a folder tree on disk against the rows a fixture expects. ExpectSavedRows gathers the
 * expected paths, lists the real ones with PathsUnder, compares the two sets both ways, and then
 * checks hash and modification time for each file row. ExpectSavedTreeAsExpected runs this for one
 * fixture and also makes sure that the fixture covers its special cases.
 */
#include "tests/support/SavedTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#endif

#include "tests/support/Fixture.h"
#include "tools/engine-probe/Sha256.h"

namespace vanterra::test {
namespace fs = std::filesystem;

fs::path LongPath(fs::path path) {
#ifdef _WIN32
    // The prefix lifts Windows' usual 260-character limit but also switches off path clean-up, so
    // slashes must already be backslashes and the path must be absolute.
    return fs::path(L"\\\\?\\" + path.make_preferred().wstring());
#else
    return path;
#endif
}

std::vector<std::pair<fs::path, bool>> FolderListing(const fs::path& folder) {
    std::vector<std::pair<fs::path, bool>> names;
#ifdef _WIN32
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((LongPath(folder) / L"*").c_str(), &found);
    // A folder that cannot be opened gives an empty list here, whereas directory_iterator in the
    // other branch throws.
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back({fs::path(name), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(search, &found));
    FindClose(search);
#else
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back({entry.path().filename(), entry.is_directory()});
#endif
    return names;
}

std::set<std::string> PathsUnder(const fs::path& folder) {
    std::set<std::string> paths;
    std::vector<std::pair<fs::path, std::string>> stack{{folder, ""}};
    while (!stack.empty()) {
        // Copied, not referenced, because pop_back destroys the element.
        const auto [path, relative] = stack.back();
        stack.pop_back();
        for (const auto& [name, isFolder] : FolderListing(path)) {
            const std::string inside = relative + name.string();
            paths.insert(inside);
            // Relative paths are joined with "/" on every platform, so they compare equal to the
            // fixture's.
            if (isFolder) stack.push_back({path / name, inside + "/"});
        }
    }
    return paths;
}

std::string Sha256Of(const fs::path& path) {
    std::ifstream in(LongPath(path), std::ios::binary);
    probe::Sha256 sha;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // gcount() matters for the last, short read: 70000 bytes arrive as 65536 and then 4464. A
        // file that cannot be opened skips the loop and yields the hash of no bytes.
        sha.Update(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    return sha.FinalHex();
}

FileTime ModificationTicks(const fs::path& path) {
#ifdef _WIN32
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // 0 stands for a time that could not be read, in both branches.
    if (!GetFileAttributesExW(LongPath(path).c_str(), GetFileExInfoStandard, &data)) return 0;
    return static_cast<FileTime>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
#else
    std::error_code error;
    const auto written = fs::last_write_time(path, error);
    if (error) return 0;
    const auto since1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::file_clock::to_sys(written).time_since_epoch());
    // Nanoseconds become 100 ns ticks, and the constant moves the starting point from 1970 to that
    // of FileTime.
    return static_cast<FileTime>(since1970.count() / 100 + kUnixEpochSeconds * 10'000'000);
#endif
}

std::vector<SavedRow> SavedRows(const std::string& family, const std::string& expected) {
    std::vector<SavedRow> rows;
    // Rows without exactly five fields are skipped. The time is the fourth field in the file but
    // the last member of SavedRow, hence the order.
    for (const auto& f : FixtureRows(family, expected, "saved"))
        if (f.size() == 5) rows.push_back({f[0], f[1], f[2], f[4], std::stoull(f[3])});
    return rows;
}

void ExpectSavedRows(const fs::path& out, const std::string& family, const std::string& expected,
                     const std::function<bool(const SavedRow&)>& include, std::int64_t zoneSeconds) {
    std::set<std::string> expectedPaths;
    // For a folder row, include sees only the first two fields filled in, so a filter must not
    // rely on the others.
    for (const auto& row : FixtureRows(family, expected, "folder"))
        if (!include || include(SavedRow{row.at(0), row.at(1), "", "", 0})) expectedPaths.insert(row.at(1));
    auto rows = SavedRows(family, expected);
    if (include) std::erase_if(rows, [&](const SavedRow& row) { return !include(row); });
    // Without this, a filter that matches nothing would let the test pass unchecked.
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) expectedPaths.insert(row.path);
    const std::set<std::string> foundPaths = PathsUnder(out);
    for (const auto& path : expectedPaths) EXPECT_TRUE(foundPaths.count(path)) << "missing: " << path;
    for (const auto& path : foundPaths) EXPECT_TRUE(expectedPaths.count(path)) << "not expected: " << path;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        // The rows are UTF-8, which a plain string is not taken as on Windows.
        const fs::path path = out / fs::path(std::u8string(row.path.begin(), row.path.end()));
        // Already reported as missing above; hashing it would only add two more failures.
        if (!foundPaths.count(row.path)) continue;
        EXPECT_EQ(Sha256Of(path), row.sha256);
        // With zoneSeconds 3600, the file must be dated one hour before the fixture's time.
        EXPECT_EQ(ModificationTicks(path),
                  row.mtime - static_cast<FileTime>(zoneSeconds * static_cast<std::int64_t>(kTicksPerSecond)));
    }
}

void ExpectSavedTreeAsExpected(const fs::path& out) {
    ExpectSavedRows(out, "ntfs-e2e", "e2e.expected");
    bool deletedSeen = false, longPathSeen = false;
    // Guards the fixture itself: without a deleted file and a path over 260 bytes, the check above
    // would pass without having tried either.
    for (const auto& row : SavedRows()) {
        deletedSeen |= row.state == "deleted";
        // As the user sees it on Windows: out\Deep\...\leaf.txt.
        longPathSeen |= ("out/" + row.path).size() > 260;
    }
    EXPECT_TRUE(deletedSeen);
    EXPECT_TRUE(longPathSeen);
}

}  // namespace vanterra::test
