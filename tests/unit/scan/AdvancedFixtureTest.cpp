// Advanced mode on volumes real tools made and damaged: the candidate search finds the copies
// the expected file places, the offer lists them, and the rebuild from the chosen one lists what
// sleuthkit listed on the intact volume. A row runs once the registry makes a parser for its
// name: the rows of file systems still without one wait in the table.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/base/Utf16.h"
#include "engine/disk/BuildDiskReader.h"
#include "engine/fs/ParserRegistry.h"
#include "engine/scan/AdvancedOffer.h"
#include "tests/support/Fixture.h"

namespace vanterra {
namespace {

struct AdvancedRow {
    const char16_t* fileSystem;
    const char* archive;
    // The choice: candidate position, sectors per cluster (or shift), heap position, formatted.
    AdvancedChoice choice;
    // Which copies of the expected file the candidates must hold, in order.
    std::vector<std::string> copies;
};

const AdvancedRow kRows[] = {
    {u"ntfs", "adv-ntfs-zeroboot", {0, 8, -1, false}, {"mft"}},
    {u"ntfs", "adv-ntfs-reformat", {1, 64, -1, false}, {"new-mft", "old-mft", "old-mirror"}},
    {u"fat16", "adv-fat16-zeroboot", {0, 8, -1, false}, {"fat0", "fat1"}},
    {u"fat32", "adv-fat32-zeroboot", {0, 2, -1, false}, {"fat0", "fat1"}},
    // No boot sector: the heap is the backup boot sector's, offered behind the search's two.
    {u"exFat", "adv-exfat-zeroboot", {0, 8, 2, false}, {"fat"}},
};

// The rows whose file system the registry reads today.
std::vector<AdvancedRow> RowsWithParsers() {
    std::vector<AdvancedRow> rows;
    for (const AdvancedRow& row : kRows)
        if (MakeParser(row.fileSystem)) rows.push_back(row);
    return rows;
}

std::string RowName(const testing::TestParamInfo<AdvancedRow>& row) {
    std::string name = row.param.archive;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

std::set<std::string> Listed(const EntriesView& view) {
    std::set<std::string> out;
    std::vector<std::pair<std::int64_t, std::string>> stack;
    for (const std::int64_t k : view.TopLevelKeys()) stack.push_back({k, ""});
    std::set<std::int64_t> seen;
    while (!stack.empty()) {
        auto [key, prefix] = stack.back();
        stack.pop_back();
        if (!seen.insert(key).second) continue;
        const std::string path = prefix + Utf16ToUtf8(view.Name(key));
        if (!view.IsDeleted(key)) out.insert(path);
        for (const std::int64_t c : view.Children(key)) stack.push_back({c, path + "/"});
    }
    return out;
}

class AdvancedFixture : public testing::TestWithParam<AdvancedRow> {};

TEST_P(AdvancedFixture, CandidatesOfferAndRebuild) {
    const AdvancedRow& row = GetParam();
    std::unique_ptr<VolumeParser> parser = MakeParser(row.fileSystem);
    ASSERT_NE(parser, nullptr);
    auto reader = BuildDiskReader({kImagePageId, ImageKind::Vmdk, false, false, u"SPARSE"}, nullptr);
    ASSERT_TRUE(reader && reader->Open(Utf8ToUtf16(test::FixturePath("advanced", row.archive, std::string(row.archive) + ".vmdk"))));
    const auto sectors = static_cast<std::int64_t>(reader->TotalSectors()) - 4096;
    parser->m_pReader = reader.get();
    parser->m_volumeInfo = VolumeInfo(row.fileSystem, 0, VolumeInfo::kSizeTextFound, sectors / 2048, 2048);
    parser->m_volumeInfo.m_nTotalSectors = static_cast<std::uint64_t>(sectors);

    const std::string expected = std::string(row.archive) + ".expected";
    std::vector<std::int64_t> copies;
    for (const std::string& what : row.copies)
        for (const auto& r : test::FixtureRows("advanced", expected, "copy"))
            if (r.at(1) == what) copies.push_back(std::stoll(r.at(0)));
    ASSERT_EQ(copies.size(), row.copies.size());

    ASSERT_TRUE(parser->Traits().advanced && *parser->Traits().advanced);
    const CandidateResult found = parser->FindCandidates(reader.get(), 3);
    const AdvancedOffer offer = BuildOffer(found, **parser->Traits().advanced);
    std::vector<std::int64_t> offered;
    for (const OfferItem& item : offer.candidates) offered.push_back(item.offset);
    // The copies in their order; a search may find more than it was asked for.
    ASSERT_GE(offered.size(), copies.size());
    EXPECT_EQ(std::vector<std::int64_t>(offered.begin(), offered.begin() + static_cast<long>(copies.size())), copies);

    ASSERT_EQ(parser->Rebuild(row.choice, u"ROOT").result, ScanResult::Done);
    const std::set<std::string> listed = Listed(*parser);
    for (const auto& r : test::FixtureRows("advanced", expected, "entry")) {
        if (r.at(1) != "0" || r.back().starts_with("$")) continue;
        EXPECT_EQ(listed.count(r.back()), 1u) << r.back();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, AdvancedFixture, testing::ValuesIn(RowsWithParsers()), RowName);

}  // namespace
}  // namespace vanterra
