// The whole road through the engine on the ntfs-e2e fixture (tools/fixtures/ntfs_e2e.sh): the
// VMDK through the reader the image page builds, the partition table, the NTFS parser in
// Standard mode, then the folder saves and the one-file save the scan page makes, written
// by the system's output folder into a temporary folder and compared with e2e.expected,
// whose names, bytes and times come from the source tree and sleuthkit, not from this code.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#ifdef _WIN32
#include <windows.h>
#endif

#include "engine/base/FileTime.h"
#include "engine/base/LocalTime.h"
#include "engine/base/OutputFolder.h"
#include "engine/base/StatusSink.h"
#include "engine/base/Utf16.h"
#include "engine/disk/BuildDiskReader.h"
#include "engine/disk/Partition.h"
#include "engine/disk/VolumeSink.h"
#include "engine/fs/ParserChoice.h"
#include "engine/fs/ntfs.h"
#include "engine/scan/NtfsScanOrders.h"
#include "engine/scan/SaveWalk.h"
#include "tests/support/Fixture.h"
#include "tests/unit/fs/FsFakes.h"
#include "tools/engine-probe/Sha256.h"

namespace vanterra {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kVolumeStart = 2048;
// The order the road saves in; the one-file save goes into the last folder chosen.
const char16_t* const kSavedFolders[] = {u"Docs", u"Names", u"Deep", u"Comp"};

struct SavedRow {
    std::string top, path, sha256, state;
    FileTime mtime = 0;
};

std::vector<SavedRow> SavedRows() {
    std::vector<SavedRow> rows;
    for (const auto& f : test::FixtureRows("ntfs-e2e", "e2e.expected", "saved"))
        if (f.size() == 5) rows.push_back({f[0], f[1], f[2], f[4], std::stoull(f[3])});
    return rows;
}

class Volumes final : public VolumeSink {
public:
    void AppendVolume(const VolumeInfo& v, bool) override { found.push_back(v); }
    std::vector<VolumeInfo> found;
};

class NoStatus final : public StatusSink {
public:
    void SetStatus(std::u16string_view) override {}
};

// The fixture's disk, opened as the image page's choice of a single sparse VMDK opens it,
// with the NTFS volume the partition table gives at sector 2048.
struct Disk {
    std::unique_ptr<readWriteInterface> reader;
    VolumeInfo volume;

    Disk() {
        reader = BuildDiskReader({kImagePageId, ImageKind::Vmdk, false, false, u"SPARSE"}, nullptr);
        const std::string path = test::FixturePath("ntfs-e2e", "e2e", "ntfs-e2e.vmdk");
        if (!reader || !reader->Open(Utf8ToUtf16(path))) {
            reader.reset();
            return;
        }
        Volumes volumes;
        NoStatus status;
        Partition finder;
        finder.m_pOwnerPage = &volumes;
        finder.m_pStatusWnd = &status;
        if (finder.ReadPartitionTable(*reader) != 0) return;
        for (const auto& v : volumes.found)
            if (v.m_nStartSector == kVolumeStart) volume = v;
    }

    std::unique_ptr<ntfs> Scan(bool deep) const {
        auto parser = std::make_unique<ntfs>();
        parser->m_pReader = reader.get();
        parser->m_volumeInfo = volume;
        parser->SetLocalTime(std::make_unique<test::UtcTime>());
        if (deep)
            RunNtfsDeep(*parser, reader.get(), u"ROOT");
        else
            RunNtfsStandard(*parser, reader.get(), u"ROOT");
        return parser;
    }
};

std::int64_t ChildNamed(const EntriesView& view, const std::vector<std::int64_t>& keys, std::u16string_view name) {
    for (const std::int64_t key : keys)
        if (view.Name(key) == name) return key;
    return kNoEntryKey;
}

// A fresh folder under the system's temporary folder, removed at the end.
struct TempFolder {
    fs::path top;
    TempFolder() {
        top = fs::temp_directory_path() /
              ("vanterra-road-" + std::to_string(std::random_device{}()) + "-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(top);
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(top, ignored);
    }
};

// Paths of more than 260 characters, as the Deep folder makes, need the extended form on
// Windows.
fs::path Long(fs::path path) {
#ifdef _WIN32
    return fs::path(L"\\\\?\\" + path.make_preferred().wstring());
#else
    return path;
#endif
}

// The names in `folder`, each with whether it is a folder. The C runtime's directory
// listing behind std::filesystem on Windows takes no path over 260 characters.
std::vector<std::pair<fs::path, bool>> Listing(const fs::path& folder) {
    std::vector<std::pair<fs::path, bool>> names;
#ifdef _WIN32
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((Long(folder) / L"*").c_str(), &found);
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

// Every folder and file under `folder`, relative to it, with "/" between names.
std::set<std::string> PathsUnder(const fs::path& folder) {
    std::set<std::string> paths;
    std::vector<std::pair<fs::path, std::string>> stack{{folder, ""}};
    while (!stack.empty()) {
        const auto [path, relative] = stack.back();
        stack.pop_back();
        for (const auto& [name, isFolder] : Listing(path)) {
            const std::string inside = relative + name.string();
            paths.insert(inside);
            if (isFolder) stack.push_back({path / name, inside + "/"});
        }
    }
    return paths;
}

std::string Sha256Of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    probe::Sha256 sha;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        sha.Update(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    return sha.FinalHex();
}

#ifdef _WIN32
// The C runtime's stat behind std::filesystem keeps whole seconds only.
FileTime ModificationTicks(const fs::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(Long(path).c_str(), GetFileExInfoStandard, &data)) return 0;
    return static_cast<FileTime>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
}
#else
FileTime ModificationTicks(const fs::path& path) {
    const auto since1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::file_clock::to_sys(fs::last_write_time(path)).time_since_epoch());
    return static_cast<FileTime>(since1970.count() / 100 + kUnixEpochSeconds * 10'000'000);
}
#endif

TEST(NtfsRoad, SavesWhatTheSourceTreeAndSleuthkitSay) {
    const Disk disk;
    ASSERT_TRUE(disk.reader) << "the fixture VMDK does not open";
    ASSERT_EQ(disk.volume.m_nStartSector, kVolumeStart) << "no volume at sector 2048";
    ASSERT_EQ(ChooseParser(disk.volume.m_strFileSystem), ParserKind::Ntfs) << Utf16ToUtf8(disk.volume.m_strFileSystem);
    const auto parser = disk.Scan(false);
    const EntriesView& view = *parser;
    const auto top = view.TopLevelKeys();

    const TempFolder temp;
    const fs::path out = temp.top / "out";
    const auto output = SystemOutputFolder();
    std::vector<SavedFile> files;
    fs::path lastChosen;
    for (const char16_t* folder : kSavedFolders) {
        SCOPED_TRACE(Utf16ToUtf8(folder));
        const std::int64_t key = ChildNamed(view, top, folder);
        ASSERT_NE(key, kNoEntryKey);
        lastChosen = out / fs::path(std::u16string(folder));
        fs::create_directories(lastChosen);
        const auto saved = SaveNtfsFolder(view, key, *output, lastChosen.u16string(), u"ROOT/" + std::u16string(folder) + u"/");
        EXPECT_EQ(static_cast<std::int64_t>(saved.size()), CountNtfsFiles(view, key));
        files.insert(files.end(), saved.begin(), saved.end());
    }
    const std::int64_t small = ChildNamed(view, view.Children(ChildNamed(view, top, u"Docs")), u"small.txt");
    ASSERT_NE(small, kNoEntryKey);
    files.push_back(SaveNtfsFile(view, small, *output, lastChosen.u16string(), u"ROOT/Docs/small.txt"));
    for (const SavedFile& f : files) {
        EXPECT_EQ(f.outcome, SavedFile::Outcome::Ok) << Utf16ToUtf8(f.source);
        EXPECT_EQ(f.zeroBytes, 0u) << Utf16ToUtf8(f.source);
    }

    // Exactly the expected files and folders, nothing beside out/, no stream file.
    std::set<std::string> expectedPaths;
    for (const auto& row : test::FixtureRows("ntfs-e2e", "e2e.expected", "folder")) expectedPaths.insert(row.at(1));
    const auto rows = SavedRows();
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) expectedPaths.insert(row.path);
    for (const auto& entry : fs::directory_iterator(temp.top)) EXPECT_EQ(entry.path(), out);
    const std::set<std::string> foundPaths = PathsUnder(out);
    for (const auto& path : expectedPaths) EXPECT_TRUE(foundPaths.count(path)) << "missing: " << path;
    for (const auto& path : foundPaths) EXPECT_TRUE(expectedPaths.count(path)) << "not expected: " << path;

    bool deletedSeen = false, longPathSeen = false;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        const fs::path path = out / fs::path(row.path);
        ASSERT_TRUE(fs::is_regular_file(Long(path)));
        EXPECT_EQ(Sha256Of(Long(path)), row.sha256);
        EXPECT_EQ(ModificationTicks(path), row.mtime);
        deletedSeen |= row.state == "deleted";
        // As the user sees it on Windows: out\Deep\...\leaf.txt.
        longPathSeen |= ("out/" + row.path).size() > 260;
    }
    EXPECT_TRUE(deletedSeen);
    EXPECT_TRUE(longPathSeen);
}

TEST(NtfsRoad, TopLevelIsSleuthkitsRootInRecordOrder) {
    const Disk disk;
    ASSERT_TRUE(disk.reader);
    const auto parser = disk.Scan(false);
    std::vector<std::string> expected, found;
    for (const auto& row : test::FixtureRows("ntfs-e2e", "e2e.expected", "root"))
        expected.push_back(row.at(1) + (row.at(2) == "deleted" ? " (deleted)" : ""));
    for (const std::int64_t key : parser->TopLevelKeys())
        found.push_back(Utf16ToUtf8(parser->Name(key)) + (parser->IsDeleted(key) ? " (deleted)" : ""));
    // The parser's own folder for records it cannot place comes last, as sleuthkit's does.
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.back(), "ORPHAN_ENTRY");
    found.pop_back();
    EXPECT_EQ(found, expected);
}

// Asia/Kolkata, which keeps UTC+5:30 all year.
class KolkataTime final : public LocalTime {
public:
    bool ToLocal(FileTime utc, CivilTime& local) const override {
        return FileTimeToCivil(utc + 19800 * kTicksPerSecond, local);
    }
};

TEST(NtfsRoad, DocsRowsAsTheListShowsThem) {
    const Disk disk;
    ASSERT_TRUE(disk.reader);
    const auto parser = disk.Scan(false);
    parser->SetLocalTime(std::make_unique<KolkataTime>());
    const auto docs = parser->Children(ChildNamed(*parser, parser->TopLevelKeys(), u"Docs"));
    std::vector<std::string> rows;
    for (const std::int64_t key : docs)
        rows.push_back(Utf16ToUtf8(parser->Name(key)) + (parser->IsDeleted(key) ? " (deleted)" : ""));
    // Record order; the deleted copy after the live one that replaced it.
    const std::vector<std::string> expected = {"ads.txt", "frag.bin", "small.txt", "sparse.bin", "Big",
                                               "Nested",  "dup.txt",  "dup.txt (deleted)"};
    EXPECT_EQ(rows, expected);
    const std::int64_t small = ChildNamed(*parser, docs, u"small.txt");
    ASSERT_NE(small, kNoEntryKey);
    EXPECT_EQ(parser->GetTimesText(small).modificationTime, u"03/04/2021  04:36 PM");
}

TEST(NtfsRoad, DeepModeFindsBothCopiesOfDup) {
    const Disk disk;
    ASSERT_TRUE(disk.reader);
    const auto parser = disk.Scan(true);
    std::map<std::string, std::string> bodies;  // "live"/"deleted" -> bytes
    std::set<std::int64_t> seen;
    std::vector<std::int64_t> stack = parser->TopLevelKeys();
    while (!stack.empty()) {
        const std::int64_t k = stack.back();
        stack.pop_back();
        if (!seen.insert(k).second) continue;
        for (const std::int64_t child : parser->Children(k)) stack.push_back(child);
        if (parser->Name(k) != u"dup.txt") continue;
        test::MemoryOutputFolder memory;
        const DumpResult r = parser->DumpFile(k, memory, u"o", u"f");
        ASSERT_TRUE(r.ok);
        const auto& bytes = memory.files.begin()->second.bytes;
        bodies[parser->IsDeleted(k) ? "deleted" : "live"] = std::string(bytes.begin(), bytes.end());
    }
    EXPECT_EQ(bodies["live"], "live body\n");
    EXPECT_EQ(bodies["deleted"], "deleted body\n");
}

}  // namespace
}  // namespace vanterra
