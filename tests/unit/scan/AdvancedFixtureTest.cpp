// Advanced mode on volumes real tools made and damaged: the candidate search finds the copies
// the expected file places, the offer lists them, and the rebuild from the chosen one lists what
// sleuthkit listed on the intact volume. A row runs once the registry makes a parser for its
// name: the rows of file systems still without one wait in the table.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/base/Utf16.h"
#include "engine/disk/BuildDiskReader.h"
#include "engine/fs/ParserRegistry.h"
#include "engine/fs/exfat/Fat64Class.h"
#include "engine/scan/AdvancedOffer.h"
#include "engine/scan/ForEachEntry.h"
#include "tests/support/Fixture.h"
#include "tests/support/RecordingSinks.h"

namespace vanterra {
namespace {

struct AdvancedRow {
    const char16_t* fileSystem;
    const char* archive;
    // The choice: candidate position, sectors per cluster (or shift), heap position, formatted.
    AdvancedChoice choice;
    // Which copies of the expected file the candidates must hold, in order.
    std::vector<std::string> copies;
    // The status the search starts with, where it has one.
    const char16_t* searchStatus = nullptr;
};

const AdvancedRow kRows[] = {
    {u"ntfs", "adv-ntfs-zeroboot", {0, 8, -1, false}, {"mft"}},
    {u"ntfs", "adv-ntfs-reformat", {1, 64, -1, false}, {"new-mft", "old-mft", "old-mirror"}},
    {u"fat16", "adv-fat16-zeroboot", {0, 8, -1, false}, {"fat0", "fat1"}, u"Finding Fat entries...."},
    // FAT entries 0 and 1 as each formatter writes them: mkfs.fat, mformat (entry 0's high bits
    // set) and busybox's mkdosfs (entry 1 all ones).
    {u"fat32", "adv-fat32-zeroboot", {0, 2, -1, false}, {"fat0", "fat1"}},
    {u"fat32", "adv-fat32-mformat", {0, 2, -1, false}, {"fat0", "fat1"}},
    {u"fat32", "adv-fat32-mkdosfs", {0, 1, -1, false}, {"fat0", "fat1"}},
    // No boot sector: the heap is the backup boot sector's, offered behind the search's two.
    {u"exFat", "adv-exfat-zeroboot", {0, 8, 2, false}, {"fat"}, u"Finding Fat64 entries...."},
    // The search finds no heap and the backup is gone: the boot sector's heap is offered alone,
    // and the rebuild takes it from the same list.
    {u"exFat", "adv-exfat-nobackup", {0, std::nullopt, 0, false}, {"fat"}},
    // No FAT is left: the entry sets in the heap are read all the same.
    {u"exFat", "adv-exfat-nofat", {-1, std::nullopt, 0, false}, {}},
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
    ForEachEntryPath(view, std::string(), [&](std::int64_t key, const std::string& parent) {
        const std::string path = parent + Utf16ToUtf8(view.Name(key));
        if (!view.IsDeleted(key)) out.insert(path);
        return path + "/";
    });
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
    test::RecordingStatus status;
    parser->m_pStatusWnd = &status;
    const CandidateResult found = parser->FindCandidates(reader.get(), 3);
    if (row.searchStatus) {
        ASSERT_FALSE(status.Texts().empty());
        EXPECT_EQ(status.Texts().front(), row.searchStatus);
    }
    const AdvancedOffer offer = BuildOffer(found, **parser->Traits().advanced);
    std::vector<std::int64_t> offered;
    for (const OfferItem& item : offer.candidates) offered.push_back(item.offset);
    // The copies in their order; a search may find more than it was asked for.
    ASSERT_GE(offered.size(), copies.size());
    EXPECT_EQ(std::vector<std::int64_t>(offered.begin(), offered.begin() + static_cast<long>(copies.size())), copies);
    if (offer.heapShown) {
        // The heap list the page shows is the one the rebuild reads, and the chosen heap is the
        // volume's.
        std::vector<std::int64_t> heaps;
        for (const OfferItem& item : offer.heaps) heaps.push_back(item.offset);
        ASSERT_EQ(found.lists.size(), 2u);
        EXPECT_EQ(heaps, found.lists[1].offsets);
        ASSERT_LT(row.choice.heap, static_cast<std::int64_t>(heaps.size()));
        const auto heap = test::FixtureRows("advanced", expected, "copy");
        const auto volumeHeap = std::find_if(heap.begin(), heap.end(), [](const auto& r) { return r.at(1) == "heap"; });
        ASSERT_NE(volumeHeap, heap.end());
        EXPECT_EQ(heaps[static_cast<std::size_t>(row.choice.heap)], std::stoll(volumeHeap->at(0)));
    }

    ASSERT_EQ(parser->Rebuild(row.choice, u"ROOT").result, ScanResult::Done);
    const std::set<std::string> listed = Listed(*parser);
    for (const auto& r : test::FixtureRows("advanced", expected, "entry")) {
        if (r.at(1) != "0" || r.back().starts_with("$")) continue;
        EXPECT_EQ(listed.count(r.back()), 1u) << r.back();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, AdvancedFixture, testing::ValuesIn(RowsWithParsers()), RowName);

struct OpenedVolume {
    std::unique_ptr<readWriteInterface> reader;
    std::unique_ptr<VolumeParser> parser;
};

OpenedVolume Open(const char16_t* fileSystem, const std::string& archive) {
    OpenedVolume v;
    v.parser = MakeParser(fileSystem);
    v.reader = BuildDiskReader({kImagePageId, ImageKind::Vmdk, false, false, u"SPARSE"}, nullptr);
    if (!v.parser || !v.reader || !v.reader->Open(Utf8ToUtf16(test::FixturePath("advanced", archive, archive + ".vmdk"))))
        return {};
    const auto sectors = static_cast<std::int64_t>(v.reader->TotalSectors()) - 4096;
    v.parser->m_pReader = v.reader.get();
    v.parser->m_volumeInfo = VolumeInfo(fileSystem, 0, VolumeInfo::kSizeTextFound, sectors / 2048, 2048);
    v.parser->m_volumeInfo.m_nTotalSectors = static_cast<std::uint64_t>(sectors);
    return v;
}

// A fresh exFAT volume holds no file entry set: the rebuild says it found nothing, and never
// calls its empty tree complete.
TEST(AdvancedFixtureEnd, ARebuildThatFindsNothingSaysSo) {
    OpenedVolume v = Open(u"exFat", "adv-exfat-empty");
    ASSERT_TRUE(v.parser);
    const CandidateResult found = v.parser->FindCandidates(v.reader.get(), 3);
    ASSERT_FALSE(found.lists.at(0).offsets.empty());
    ASSERT_FALSE(found.lists.at(1).offsets.empty());
    const ScanOutcome outcome = v.parser->Rebuild({0, std::nullopt, 0, false}, u"ROOT");
    EXPECT_EQ(outcome.result, ScanResult::Failed);
    EXPECT_EQ(outcome.reason, kNothingRebuiltText);
    EXPECT_EQ(outcome.steps, ScanOutcome::NothingRebuilt().steps);
    EXPECT_TRUE(v.parser->TopLevelKeys().empty());
}

// An item of the shift list means its own value, 0 included; the volume's own (here the backup
// boot sector's 8) is the choice of none.
TEST(AdvancedFixtureEnd, ExFatShiftItemsMeanTheirOwnValue) {
    OpenedVolume v = Open(u"exFat", "adv-exfat-zeroboot");
    ASSERT_TRUE(v.parser);
    auto* exfat = dynamic_cast<Fat64Class*>(v.parser.get());
    ASSERT_NE(exfat, nullptr);
    v.parser->FindCandidates(v.reader.get(), 3);
    const struct {
        std::optional<std::int64_t> shift;
        std::int64_t clusterBytes;
    } cases[] = {{0, 512}, {std::nullopt, 131072}, {3, 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clusterBytes);
        v.parser->Rebuild({0, c.shift, 2, false}, u"ROOT");
        EXPECT_EQ(exfat->m_nClusterSize, c.clusterBytes);
    }
}

}  // namespace
}  // namespace vanterra
