// The whole road through the engine on the ntfs-e2e fixture (tools/fixtures/ntfs_e2e.sh): the
// VMDK through the reader the image page builds, the partition table, the NTFS parser in
// Standard mode, then the folder saves and the one-file save the scan page makes, written
// by the system's output folder into a temporary folder and compared with e2e.expected,
// whose names, bytes and times come from the source tree and sleuthkit, not from this code.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "engine/base/FileTime.h"
#include "engine/base/LocalTime.h"
#include "engine/base/OutputFolder.h"
#include "engine/base/Utf16.h"
#include "engine/fs/ParserRegistry.h"
#include "engine/fs/ntfs/ntfs.h"
#include "engine/scan/SaveWalk.h"
#include "tests/support/Fixture.h"
#include "tests/support/FixtureVolume.h"
#include "tests/support/SavedTree.h"
#include "tests/support/TempFolder.h"
#include "tests/support/FsFakes.h"

namespace vanterra {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kVolumeStart = 2048;
// The order the road saves in; the one-file save goes into the last folder chosen.
const char16_t* const kSavedFolders[] = {u"Docs", u"Names", u"Deep", u"Comp"};

// The fixture's disk with the NTFS volume the partition table gives at sector 2048.
struct Disk : test::FixtureVolume {
    Disk() : FixtureVolume("ntfs-e2e", "e2e", "ntfs-e2e.vmdk", kVolumeStart) {}

    std::unique_ptr<ntfs> Scan(bool deep) const {
        auto parser = FixtureVolume::Scan(deep ? ScanMode::Deep : ScanMode::Standard, [](VolumeParser& p) {
            if (auto* n = dynamic_cast<ntfs*>(&p)) n->SetLocalTime(std::make_unique<test::UtcTime>());
        });
        if (!dynamic_cast<ntfs*>(parser.get())) return nullptr;
        return std::unique_ptr<ntfs>(static_cast<ntfs*>(parser.release()));
    }
};

std::int64_t ChildNamed(const EntriesView& view, const std::vector<std::int64_t>& keys, std::u16string_view name) {
    for (const std::int64_t key : keys)
        if (view.Name(key) == name) return key;
    return kNoEntryKey;
}

TEST(NtfsRoad, SavesWhatTheSourceTreeAndSleuthkitSay) {
    const Disk disk;
    ASSERT_TRUE(disk.reader) << "the fixture VMDK does not open";
    ASSERT_EQ(disk.volume.m_nStartSector, kVolumeStart) << "no volume at sector 2048";
    ASSERT_TRUE(dynamic_cast<ntfs*>(MakeParser(disk.volume.m_strFileSystem).get())) << Utf16ToUtf8(disk.volume.m_strFileSystem);
    const auto parser = disk.Scan(false);
    const EntriesView& view = *parser;
    const auto top = view.TopLevelKeys();

    const test::TempFolder temp("road");
    const fs::path out = temp.Path() / "out";
    const auto output = SystemOutputFolder();
    std::vector<SavedFile> files;
    fs::path lastChosen;
    for (const char16_t* folder : kSavedFolders) {
        SCOPED_TRACE(Utf16ToUtf8(folder));
        const std::int64_t key = ChildNamed(view, top, folder);
        ASSERT_NE(key, kNoEntryKey);
        lastChosen = out / fs::path(std::u16string(folder));
        fs::create_directories(lastChosen);
        const auto saved = SaveFolder(view, key, *output, lastChosen.u16string(), u"ROOT/" + std::u16string(folder) + u"/");
        EXPECT_EQ(static_cast<std::int64_t>(saved.size()), CountFiles(view, key));
        files.insert(files.end(), saved.begin(), saved.end());
    }
    const std::int64_t small = ChildNamed(view, view.Children(ChildNamed(view, top, u"Docs")), u"small.txt");
    ASSERT_NE(small, kNoEntryKey);
    files.push_back(SaveFile(view, small, *output, lastChosen.u16string(), u"ROOT/Docs/small.txt"));
    for (const SavedFile& f : files) {
        EXPECT_EQ(f.outcome, SavedFile::Outcome::Ok) << Utf16ToUtf8(f.source);
        EXPECT_EQ(f.zeroBytes, 0u) << Utf16ToUtf8(f.source);
    }

    // Exactly the expected files and folders, nothing beside out/, no stream file.
    for (const auto& entry : fs::directory_iterator(temp.Path())) EXPECT_EQ(entry.path(), out);
    test::ExpectSavedTreeAsExpected(out);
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
class KolkataTime final : public test::FixedOffsetTime {
public:
    KolkataTime() : FixedOffsetTime(19800) {}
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
        const DumpResult r = parser->Extract(k, memory, u"o", u"f");
        ASSERT_TRUE(r.ok);
        const auto& bytes = memory.files.begin()->second.bytes;
        bodies[parser->IsDeleted(k) ? "deleted" : "live"] = std::string(bytes.begin(), bytes.end());
    }
    EXPECT_EQ(bodies["live"], "live body\n");
    EXPECT_EQ(bodies["deleted"], "deleted body\n");
}

}  // namespace
}  // namespace vanterra
