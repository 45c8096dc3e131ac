/*
 * Locates test fixtures and reads them as bytes, text or rows. A lookup first takes the prepared
 * folder named by the environment. Without one, an archive is unpacked through a cache shared by
 * the whole process, while expected texts come straight from the source tree. Windows builds have
 * no unpacking, so there an archive lookup without a prepared folder throws. The byte and row
 * readers are built on these path and text lookups and pass their exceptions on.
 */
#include "tests/support/Fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

#ifndef VANTERRA_SOURCE_DIR
#error "VANTERRA_SOURCE_DIR must name the source tree (the build defines it)"
#endif

namespace vanterra::test {
namespace {

namespace fs = std::filesystem;

std::string PreparedRoot() {
    const char* root = std::getenv("VANTERRA_FIXTURES");
    return root != nullptr && *root != '\0' ? std::string(root) : std::string();
}

std::string SourceFixtures() { return std::string(VANTERRA_SOURCE_DIR) + "/tests/fixtures"; }

#ifndef _WIN32

// Inside single quotes the shell takes every character literally except the quote itself, so each
// quote closes the string, adds an escaped one and reopens it: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Archives unpacked by this process, and the temporary folder that holds them; the folder
// goes when the process ends normally.
class UnpackCache {
public:
    ~UnpackCache() {
        if (!root_.empty()) {
            // The error_code overload reports a failed removal without a filesystem exception,
            // which must not leave a destructor. An empty root_ means that no folder was made, so
            // there is nothing to remove.
            std::error_code ignored;
            fs::remove_all(root_, ignored);
        }
    }

    std::string Folder(const std::string& family, const std::string& archive) {
        // The lock is held through the unpacking too, so a second thread asking for the same
        // archive waits and then finds the finished folder instead of unpacking over it. It also
        // guards the first call of Root().
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string key = family + "/" + archive;
        auto found = folders_.find(key);
        if (found != folders_.end()) {
            return found->second;
        }
        const std::string source = SourceFixtures() + "/" + key + ".tar.xz";
        if (!fs::is_regular_file(source)) {
            throw std::runtime_error("no fixture archive " + source);
        }
        const std::string folder = Root() + "/" + key;
        fs::create_directories(folder);
        const std::string command =
            "xz -dc " + ShellQuote(source) + " | tar -xSf - -C " + ShellQuote(folder);
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("could not unpack " + source);
        }
        // Recorded only after the command succeeded, so an archive that failed is tried again on
        // the next request rather than handed out half unpacked.
        folders_.emplace(key, folder);
        return folder;
    }

private:
    std::string Root() {
        if (root_.empty()) {
            const char* tmp = std::getenv("TMPDIR");
            std::string pattern = (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
            pattern += "/vanterra-fixtures-XXXXXX";
            // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
            // root_ is set only once that worked, since the destructor deletes whatever it names.
            if (mkdtemp(pattern.data()) == nullptr) {
                throw std::runtime_error("cannot make a temporary folder for the fixtures");
            }
            root_ = pattern;
        }
        return root_;
    }

    std::mutex mutex_;
    std::string root_;
    std::map<std::string, std::string> folders_;
};

std::string UnpackedFolder(const std::string& family, const std::string& archive) {
    static UnpackCache cache;
    return cache.Folder(family, archive);
}

#else

std::string UnpackedFolder(const std::string&, const std::string&) {
    throw std::runtime_error(
        "VANTERRA_FIXTURES must name a folder unpacked by tests/fixtures/unpack.sh");
}

#endif

}  // namespace

std::string FixturePath(const std::string& family, const std::string& archive,
                        const std::string& file) {
    const std::string prepared = PreparedRoot();
    const std::string folder = prepared.empty() ? UnpackedFolder(family, archive)
                                                : prepared + "/" + family + "/" + archive;
    const std::string path = folder + "/" + file;
    // Checked for prepared and freshly unpacked folders alike, so a wrong name fails here with the
    // full path instead of later as an empty read.
    if (!fs::is_regular_file(fs::path(path))) {
        throw std::runtime_error("fixture " + family + "/" + archive + " holds no file " + file +
                                 " (looked for " + path + ")");
    }
    return path;
}

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
    // Opening at the end makes tellg give the file's size, which allows one allocation and one
    // read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const std::streamoff size = in.tellg();
    if (size <= 0) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    // A read that comes up short keeps just the bytes that arrived, not the zeros the vector was
    // filled with.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

std::vector<std::uint8_t> FixtureBytes(const std::string& family, const std::string& archive,
                                       const std::string& file) {
    return FileBytes(std::filesystem::path(FixturePath(family, archive, file)));
}

std::string FixtureText(const std::string& family, const std::string& name) {
    const std::string prepared = PreparedRoot();
    const std::string path =
        (prepared.empty() ? SourceFixtures() : prepared) + "/" + family + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read fixture text " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::vector<std::string>> FixtureRows(const std::string& family,
                                                  const std::string& name,
                                                  const std::string& kind) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(FixtureText(family, name));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            const std::size_t tab = line.find('\t', start);
            // Without a further tab the count is npos, which takes the rest of the line. Empty
            // fields are kept: "a\t\tb" gives "a", "" and "b".
            fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
            if (tab == std::string::npos) {
                break;
            }
            start = tab + 1;
        }
        // front() is valid even for a blank line, because the loop above pushes at least one field
        // before it ends.
        if (fields.front() == kind) {
            fields.erase(fields.begin());
            rows.push_back(std::move(fields));
        }
    }
    return rows;
}

std::string MarkerSector(std::uint64_t sector) {
    std::string bytes;
    bytes.reserve(512);
    for (unsigned record = 0; record < 32; ++record) {
        // Sixteen characters and the terminating null, which append leaves out: sector 63, record
        // 5 gives "VT0000000063:05\n". The width holds for sectors up to 9999999999.
        char text[17];
        std::snprintf(text, sizeof text, "VT%010llu:%02u\n",
                      static_cast<unsigned long long>(sector), record);
        bytes.append(text, 16);
    }
    return bytes;
}

}  // namespace vanterra::test
