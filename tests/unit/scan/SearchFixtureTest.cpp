// The name search on volumes real tools made, one per file system: for each pattern, the hits
// are the files whose name matches as grep -iE matched sleuthkit's listing, and the empty
// top-level folders that match; an invalid pattern and an empty one end as the page ends them.
// A row runs once the registry makes a parser for its name.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/base/Utf16.h"
#include "engine/disk/MemoryDiskReader.h"
#include "engine/fs/ParserRegistry.h"
#include "engine/scan/NameSearch.h"
#include "tests/support/Fixture.h"
#include "tests/support/RecordingHits.h"

namespace vanterra {
namespace {

struct SearchRow {
    const char16_t* fileSystem;
    const char* archive;
    const char* image;
};

const SearchRow kRows[] = {
    {u"ntfs", "ntfs", "ntfs.img"},   {u"fat16", "fat16", "fat16.img"}, {u"fat32", "fat32", "fat32.img"},
    {u"exFat", "exfat", "exfat.img"}, {u"extX", "ext4", "ext4.img"},   {u"HFS+", "hfs", "hfs.img"},
};

std::vector<SearchRow> RowsWithParsers() {
    std::vector<SearchRow> rows;
    for (const SearchRow& row : kRows)
        if (MakeParser(row.fileSystem)) rows.push_back(row);
    return rows;
}

std::string RowName(const testing::TestParamInfo<SearchRow>& row) { return row.param.archive; }

// sleuthkit shows the lost first letter of a deleted FAT name as "_": such a name matches
// whatever the parser puts there.
bool SameHit(const std::string& expected, const std::string& found) {
    if (expected == found) return true;
    const std::size_t name = expected.rfind('\\') + 1;
    return expected.size() == found.size() && expected.compare(0, name, found, 0, name) == 0 &&
           expected[name] == '_' && expected.compare(name + 1, std::string::npos, found, name + 1) == 0;
}

class SearchFixture : public testing::TestWithParam<SearchRow> {};

TEST_P(SearchFixture, HitsAsSleuthkitAndGrepGiveThem) {
    const SearchRow& row = GetParam();
    std::unique_ptr<VolumeParser> parser = MakeParser(row.fileSystem);
    ASSERT_NE(parser, nullptr);
    std::vector<std::uint8_t> bytes = test::FixtureBytes("search", row.archive, row.image);
    const auto sectors = static_cast<std::int64_t>(bytes.size() / 512);
    MemoryDiskReader reader(std::move(bytes));
    parser->m_pReader = &reader;
    parser->m_volumeInfo = VolumeInfo(row.fileSystem, 0, VolumeInfo::kSizeTextFound, sectors / 2048, 0);
    parser->m_volumeInfo.m_nTotalSectors = static_cast<std::uint64_t>(sectors);
    ASSERT_EQ(parser->Scan(ScanMode::Standard, &reader, u"ROOT").result, ScanResult::Done);

    std::map<std::string, std::vector<std::string>> expected;
    for (const auto& hit : test::FixtureRows("search", std::string(row.archive) + ".expected", "hit"))
        expected[hit.at(0)].push_back(hit.at(1));
    ASSERT_FALSE(expected["txt"].empty());
    for (const std::string pattern : {"txt", "\\.txt$", "jpg|png", "^read"}) {
        SCOPED_TRACE(pattern);
        test::RecordingHits hits;
        Job job;
        EXPECT_EQ(SearchNames(*parser, u"ROOT", Utf8ToUtf16(pattern), job, hits), SearchEnd::Finished);
        std::vector<std::string> want = expected[pattern];
        std::vector<std::string> found = hits.paths;
        ASSERT_EQ(found.size(), want.size()) << testing::PrintToString(found);
        for (const std::string& w : want) {
            const auto match = std::find_if(found.begin(), found.end(), [&](const std::string& f) { return SameHit(w, f); });
            ASSERT_NE(match, found.end()) << w;
            found.erase(match);
        }
    }
    for (const auto& [pattern, end] : {std::pair<const char16_t*, SearchEnd>{u"[", SearchEnd::InvalidPattern},
                                       {u"", SearchEnd::Finished}}) {
        test::RecordingHits hits;
        Job job;
        EXPECT_EQ(SearchNames(*parser, u"ROOT", pattern, job, hits), end);
        EXPECT_TRUE(hits.paths.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SearchFixture, testing::ValuesIn(RowsWithParsers()), RowName);

}  // namespace
}  // namespace vanterra
