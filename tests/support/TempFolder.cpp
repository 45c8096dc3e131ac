/*
 * Creates a uniquely named folder, fills it with files on request and deletes it when the object
 * is destroyed. The text Write goes through the byte Write, and the destructor hands the stored
 * path to RemoveTree. That has a Windows form and one for other platforms, and neither reports a
 * failed deletion.
 */
#include "tests/support/TempFolder.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>

#ifdef _WIN32
#include <windows.h>
#endif

#include "tests/support/SavedTree.h"

namespace vanterra::test {

TempFolder::TempFolder(const std::string& purpose) {
    static std::atomic<int> counter{0};
    // A random number drawn once per process, not a process id; it keeps concurrent runs apart,
    // while the counter separates folders within one run.
    static const unsigned process = std::random_device{}();
    m_path = std::filesystem::temp_directory_path() /
             ("vanterra-" + purpose + "-" + std::to_string(process) + "-" +
              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
              std::to_string(counter++));
    std::filesystem::create_directories(m_path);
}

namespace {

#ifdef _WIN32
// The C runtime's calls behind std::filesystem take no path over 260 characters, so deep trees
// go through the system calls.
void RemoveTree(const std::filesystem::path& folder) {
    for (const auto& [name, isFolder] : FolderListing(folder)) {
        const std::filesystem::path child = folder / name;
        if (isFolder) {
            RemoveTree(child);
            continue;
        }
        const std::wstring path = LongPath(child).wstring();
        // DeleteFileW refuses a read-only file, so the attribute is cleared first.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
    }
    // RemoveDirectoryW takes only an empty folder, so this must follow the loop.
    RemoveDirectoryW(LongPath(folder).wstring().c_str());
}
#else
void RemoveTree(const std::filesystem::path& folder) {
    std::error_code ignored;
    // A test may leave the folder read-only.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    // The error_code overload keeps filesystem errors from throwing out of the destructor.
    std::filesystem::remove_all(folder, ignored);
}
#endif

}  // namespace

TempFolder::~TempFolder() { RemoveTree(m_path); }

std::filesystem::path TempFolder::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::filesystem::path path = m_path / name;
    std::filesystem::create_directories(path.parent_path());
    // Binary mode stops Windows from turning "\n" into "\r\n".
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::filesystem::path TempFolder::Write(const std::string& name, const std::string& text) const {
    return Write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace vanterra::test
