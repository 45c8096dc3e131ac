#pragma once
// A folder of its own under the system's temporary folder, for tests that write files: the name
// is unique within the machine (test runs share the temporary folder), and the folder goes with
// everything in it at the end, deep paths and read-only files included.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vanterra::test {

class TempFolder {
public:
    // `purpose` goes into the folder's name, to tell leftovers apart.
    explicit TempFolder(const std::string& purpose = "test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::wstring Wide() const { return m_path.wstring(); }

    // Writes `bytes` to `name` (which may hold sub-folders) and returns the file's path.
    std::filesystem::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    std::filesystem::path Write(const std::string& name, const std::string& text) const;

private:
    std::filesystem::path m_path;
};

}  // namespace vanterra::test
