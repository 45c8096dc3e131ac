// Recycle bins that real tools filled: after a scan and the pass, every "$R" entry shows the name
// its manifest gives, the search finds the former names, and a save of the bin writes the files
// under them with their bytes. A row runs once the registry makes a parser for its name.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/base/Utf16.h"
#include "engine/disk/MemoryDiskReader.h"
#include "engine/fs/ParserRegistry.h"
#include "engine/scan/ForEachEntry.h"
#include "engine/scan/NameSearch.h"
#include "engine/scan/RecycleBinNames.h"
#include "engine/scan/SaveWalk.h"
#include "tests/support/Fixture.h"
#include "tests/support/RecordingHits.h"
#include "tests/support/SavedTree.h"
#include "tests/support/TempFolder.h"

namespace vanterra {
namespace {

namespace fs = std::filesystem;

struct RecycleRow {
    const char16_t* fileSystem;
    const char* archive;
    const char* image;
    const char* bin;  // the bin's name as the parser shows it (FAT: the short name's parts run together)
};

const RecycleRow kRows[] = {
    {u"ntfs", "ntfs", "ntfs.img", "$RECYCLE.BIN"},
    {u"fat32", "fat32", "fat32.img", "$RECYCLEBIN"},
    {u"exFat", "exfat", "exfat.img", "$Recycle.Bin"},
};

struct Scanned {
    std::unique_ptr<readWriteInterface> reader;
    std::unique_ptr<VolumeParser> parser;
};

Scanned Scan(const RecycleRow& row) {
    Scanned s;
    s.parser = MakeParser(row.fileSystem);
    if (!s.parser) return s;
    std::vector<std::uint8_t> bytes = test::FixtureBytes("recycle", row.archive, row.image);
    const auto sectors = static_cast<std::int64_t>(bytes.size() / 512);
    s.reader = std::make_unique<MemoryDiskReader>(std::move(bytes));
    s.parser->m_pReader = s.reader.get();
    s.parser->m_volumeInfo = VolumeInfo(row.fileSystem, 0, VolumeInfo::kSizeTextFound, sectors / 2048, 0);
    s.parser->m_volumeInfo.m_nTotalSectors = static_cast<std::uint64_t>(sectors);
    EXPECT_EQ(s.parser->Scan(ScanMode::Standard, s.reader.get(), u"ROOT").result, ScanResult::Done);
    return s;
}

// path ("a/b/c" from the top level) -> key, names as the view gives them now.
std::map<std::string, std::int64_t> Paths(const EntriesView& view) {
    std::map<std::string, std::int64_t> out;
    ForEachEntryPath(view, std::string(), [&](std::int64_t key, const std::string& parent) {
        const std::string path = parent + Utf16ToUtf8(view.Name(key));
        out.emplace(path, key);
        return path + "/";
    });
    return out;
}

std::string Parent(const std::string& path) { return path.substr(0, path.rfind('/')); }

// A manifest path (the bin as the tool that wrote it named it) with the bin as the parser shows it.
std::string InBin(const std::string& path, const char* bin) { return bin + path.substr(path.find('/')); }

class RecycleFixture : public testing::TestWithParam<RecycleRow> {};

TEST_P(RecycleFixture, FormerNamesShownSearchedAndSaved) {
    const RecycleRow& row = GetParam();
    Scanned s = Scan(row);
    ASSERT_NE(s.parser, nullptr);
    auto manifest = test::FixtureRows("recycle", std::string(row.archive) + ".expected", "recycle");
    ASSERT_FALSE(manifest.empty());
    for (auto& m : manifest) m.at(0) = InBin(m.at(0), row.bin);

    // Before the pass the volume shows what it stores.
    const auto stored = Paths(*s.parser);
    for (const auto& m : manifest) EXPECT_EQ(stored.count(m.at(0)), 1u) << m.at(0);

    const RecycleNameMap last = RestoreRecycleBinNames(*s.parser);
    EXPECT_FALSE(last.empty());
    const auto shown = Paths(*s.parser);
    for (const auto& m : manifest) {
        SCOPED_TRACE(m.at(0));
        EXPECT_EQ(shown.count(Parent(m.at(0)) + "/" + m.at(1)), 1u);
    }

    // The search tests the former names: both copies of the report.
    test::RecordingHits hits;
    Job job;
    EXPECT_EQ(SearchNames(*s.parser, u"ROOT", u"^report", job, hits), SearchEnd::Finished);
    // In the volume's link order, which differs between file systems.
    std::sort(hits.paths.begin(), hits.paths.end());
    EXPECT_EQ(hits.paths, (std::vector<std::string>{"ROOT\\" + std::string(row.bin) + "\\S-1-5-21-1001\\report.txt",
                                                    "ROOT\\" + std::string(row.bin) + "\\S-1-5-21-1002\\report.txt"}));

    // The bin saved: each recycled file under its shown name, with its bytes.
    const auto bin = shown.find(row.bin);
    ASSERT_NE(bin, shown.end());
    const test::TempFolder temp("recycle-save");
    const auto output = SystemOutputFolder();
    SaveFolder(*s.parser, bin->second, *output, temp.Path().u16string(), u"");
    for (const auto& m : manifest) {
        SCOPED_TRACE(m.at(0));
        std::string relative = Parent(m.at(0)).substr(std::string(row.bin).size());
        if (!relative.empty()) relative = relative.substr(1) + "/";
        const fs::path written = temp.Path() / fs::u8path(relative + m.at(1));
        if (m.at(2) == "-") {
            EXPECT_TRUE(fs::is_directory(written));
            continue;
        }
        ASSERT_TRUE(fs::is_regular_file(written));
        EXPECT_EQ(test::Sha256Of(written), m.at(2));
    }
}

std::vector<RecycleRow> RowsWithParsers() {
    std::vector<RecycleRow> rows;
    for (const RecycleRow& row : kRows)
        if (MakeParser(row.fileSystem)) rows.push_back(row);
    return rows;
}

std::string RowName(const testing::TestParamInfo<RecycleRow>& row) { return Utf16ToUtf8(row.param.fileSystem); }

INSTANTIATE_TEST_SUITE_P(Rows, RecycleFixture, testing::ValuesIn(RowsWithParsers()), RowName);

}  // namespace
}  // namespace vanterra
