// The HFS+ parser on volumes xorriso made (tests/fixtures/hfsplus), patched into the shapes
// the deep scan is for: every entry sleuthkit lists, at its path, with its bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "engine/base/ByteSource.h"
#include "engine/base/Utf16.h"
#include "engine/disk/MemoryDiskReader.h"
#include "engine/fs/hfsplus/HFSP.h"
#include "engine/scan/SaveWalk.h"
#include "engine/scan/ForEachEntry.h"
#include "tests/support/Fixture.h"
#include "tests/support/FsFakes.h"

namespace vanterra {
namespace {

// Scans one fixture while being built, so a test only reads the results. The parser holds a bare
// pointer to the reader; the reader is declared first and therefore destroyed after the parser.
struct Scanned {
    std::unique_ptr<MemoryDiskReader> reader;
    HFSP parser;
    ScanOutcome outcome;
    std::map<std::string, std::int64_t> byPath;  // folders end in "/"

    Scanned(const char* archive, ScanMode mode) {
        std::vector<std::uint8_t> bytes = test::FixtureBytes("hfsplus", archive, std::string(archive) + ".img");
        // Taken before the move, which leaves the vector without its bytes.
        const std::size_t size = bytes.size();
        reader = std::make_unique<MemoryDiskReader>(std::move(bytes));
        parser.m_pReader = reader.get();
        parser.m_volumeInfo.m_nTotalSectors = size / 512;
        // With UTC as local time the date texts do not depend on the machine's time zone.
        parser.SetLocalTime(std::make_unique<test::UtcTime>());
        outcome = parser.Scan(mode, reader.get(), u"ROOT");
        // The string returned for an entry comes back as the parent of its children. Top entries
        // get an empty parent, so "deep" returns "deep/" and its child "a" becomes "deep/a".
        ForEachEntryPath(parser, std::string(), [&](std::int64_t key, const std::string& parent) {
            const std::string path = parent + Utf16ToUtf8(parser.Name(key));
            // The slash keeps a folder apart from a file in the map. If two entries share a path,
            // the later key replaces the earlier.
            byPath[path + (parser.IsFolder(key) ? "/" : "")] = key;
            return path + "/";
        });
    }
};

struct Row {
    bool folder;
    std::int64_t size;
    std::string md5;
};

std::map<std::string, Row> Rows(const char* expected) {
    std::map<std::string, Row> rows;
    // Columns used: 2 is the kind ("d" for a folder), 3 the size, 4 the MD5 and 5 the path. Folder
    // rows need a number as size too, because stoll throws without one.
    for (const auto& f : test::FixtureRows("hfsplus", expected, "entry"))
        rows[f[5] + (f[2] == "d" ? "/" : "")] = {f[2] == "d", std::stoll(f[3]), f[4]};
    return rows;
}

// The entries found are exactly the rows (paths prefixed by `under`), with their bytes.
void ExpectListed(const Scanned& s, const std::map<std::string, Row>& rows, bool checkBytes = true) {
    // Collects the row paths so that the last loop can check the other direction: an entry without
    // a row fails just as a row without an entry does.
    std::set<std::string> expected;
    for (const auto& [path, row] : rows) {
        expected.insert(path);
        const auto it = s.byPath.find(path);
        if (it == s.byPath.end()) {
            ADD_FAILURE() << "not listed: " << path;
            // A missing path has no key to check, but the remaining rows are still compared.
            continue;
        }
        EXPECT_EQ(s.parser.IsFolder(it->second), row.folder) << path;
        // For folders only the kind is compared, never size or bytes.
        if (row.folder || !checkBytes) continue;
        EXPECT_EQ(s.parser.Size(it->second), row.size) << path;
        EXPECT_EQ(test::ExtractedMd5(s.parser, it->second), row.md5) << path;
    }
    for (const auto& [path, key] : s.byPath) EXPECT_EQ(expected.count(path), 1u) << "listed, not expected: " << path;
}

// Blocks of 2048 and 512 bytes, a catalog in two extents, a file whose last extents are in
// the extents-overflow tree.
TEST(HfsFixture, StandardListsWhatSleuthkitLists) {
    for (const char* archive : {"hfs", "hfs512", "hfs-dates", "hfs-deleted", "hfs-fragcat", "hfs-overflow"}) {
        SCOPED_TRACE(archive);
        // Each archive is held against its own list, not against that of the undamaged volume.
        const Scanned s(archive, ScanMode::Standard);
        EXPECT_EQ(s.outcome.result, ScanResult::Done);
        ExpectListed(s, Rows((std::string(archive) + ".expected").c_str()));
    }
}

TEST(HfsFixture, AFileCutWhereItsOverflowRecordIsMissingIsReportedPartial) {
    // The undamaged volume supplies the bytes the cut file is compared with.
    const Scanned whole("hfs", ScanMode::Standard);
    test::MemoryOutputFolder out;
    ASSERT_TRUE(whole.parser.Extract(whole.byPath.at("big3m.bin"), out, u"o", u"").ok);
    const std::vector<std::uint8_t> source = out.files.begin()->second.bytes;
    // The record keeps 8 extents of 146 blocks of 2048 bytes.
    const std::size_t kept = 8 * 146 * 2048;
    for (const ScanMode mode : {ScanMode::Standard, ScanMode::Deep}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const Scanned cut("hfs-overflow-cut", mode);
        test::MemoryOutputFolder cutOut;
        const DumpResult r = cut.parser.Extract(cut.byPath.at("big3m.bin"), cutOut, u"o", u"");
        const std::vector<std::uint8_t>& bytes = cutOut.files.begin()->second.bytes;
        // The sizes must agree before the ranges below are compared. The cut file keeps its full
        // length: true bytes up to the kept mark, then zeros, and the result counts those zeros.
        ASSERT_EQ(bytes.size(), source.size());
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + kept, source.begin()));
        EXPECT_TRUE(std::all_of(bytes.begin() + kept, bytes.end(), [](std::uint8_t b) { return b == 0; }));
        EXPECT_EQ(r.zeroBytes, source.size() - kept);
    }
}

TEST(HfsFixture, TheSaveCountsAFileOnceItIsWritten) {
    const Scanned s("hfs", ScanMode::Standard);
    // Notes the number given before each file and counts the calls made after one, so the two can
    // be compared once the save is over.
    struct Counters final : SaveProgress {
        std::vector<std::int64_t> before;
        std::int64_t after = 0;
        void BeforeFile(std::int64_t n, const SavedFile&) override { before.push_back(n); }
        void AfterFile(const SavedFile&) override { ++after; }
    } counters;
    test::MemoryOutputFolder out;
    const std::int64_t files = SaveFolderFileByFile(s.parser, kNoEntryKey, out, u"/out", u"ROOT/", counters);
    // With a single file the announced number would be 0 whether or not files were counted, so
    // more than one is needed.
    ASSERT_GT(files, 1);
    ASSERT_EQ(counters.after, files);
    // Each file is announced with the files written before it: 0 for the first.
    for (std::size_t i = 0; i < counters.before.size(); ++i) EXPECT_EQ(counters.before[i], static_cast<std::int64_t>(i));
}

TEST(HfsFixture, DeepFindsWhatTheDamageHides) {
    // Every deep scan below is held against the list of the undamaged volume, whatever the archive
    // has lost.
    const std::map<std::string, Row> all = Rows("hfs.expected");
    // The result is the one the standard scan must give; the deep scan must end as Done in each
    // case.
    struct Case {
        const char* archive;
        ScanResult standard;
    } cases[] = {
        {"hfs-deleted", ScanResult::Done},   // old.txt's records live only in a freed copy
        {"hfs-overflow", ScanResult::Done},  // an extents leaf is not a catalog leaf
        {"hfs-fragcat", ScanResult::Done},
        {"hfs-nocathdr", ScanResult::Failed},
        {"hfs-nohdr", ScanResult::NotThisFileSystem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        EXPECT_EQ(Scanned(c.archive, ScanMode::Standard).outcome.result, c.standard);
        const Scanned deep(c.archive, ScanMode::Deep);
        EXPECT_EQ(deep.outcome.result, ScanResult::Done);
        // Sizes and bytes are compared only where the standard scan also succeeds. For
        // hfs-nocathdr and hfs-nohdr the check stops at paths and kinds.
        ExpectListed(deep, all, c.standard == ScanResult::Done);
    }
}

TEST(HfsFixture, FilesOfALostFolderHangUnderOrphanEntry) {
    const Scanned standard("hfs-lostfolder", ScanMode::Standard);
    // Splits the list of the whole volume in two. Rows outside the lost folder keep their paths,
    // and rows inside it move: "deep/a/b/c/x" would become "ORPHAN_ENTRY/x".
    std::map<std::string, Row> rows = Rows("hfs.expected");
    std::map<std::string, Row> outside, moved;
    for (const auto& [path, row] : rows) {
        const std::string lost = "deep/a/b/c/";
        // The lost folder itself is expected in neither scan, so its row is dropped.
        if (path == lost) continue;
        if (path.rfind(lost, 0) == 0)
            moved["ORPHAN_ENTRY/" + path.substr(lost.size())] = row;
        else
            outside[path] = row;
    }
    // The standard scan must not show the lost folder's contents anywhere, as an entry without a
    // row is a failure.
    ExpectListed(standard, outside, false);
    // The folder that gathers the orphans is listed as an entry itself, so it needs a row of its
    // own.
    moved["ORPHAN_ENTRY/"] = {true, 0, "-"};
    moved.insert(outside.begin(), outside.end());
    ExpectListed(Scanned("hfs-lostfolder", ScanMode::Deep), moved, false);
}

TEST(HfsFixture, DatesAreEachTheirOwn) {
    const Scanned s("hfs-dates", ScanMode::Standard);
    const std::int64_t key = s.byPath.at("old.txt");
    const EntryColumnTexts texts = s.parser.GetTimesText(key);
    EXPECT_EQ(texts.modificationTime, u"01/26/1999  07:38 AM");
    // Dates that differ from each other would expose a parser that reads one field for two
    // columns.
    EXPECT_NE(texts.creationTime, texts.modificationTime);
    EXPECT_NE(texts.accessTime, texts.modificationTime);
    test::MemoryOutputFolder out;
    ASSERT_TRUE(s.parser.Extract(key, out, u"o", u"").ok);
    // The file's content time, not its attribute time, is its last write.
    FileTime expected = 0;
    // The sum is 917336289 seconds, which is 26 January 1999, 07:38:09 UTC, the same minute as the
    // text checked above.
    ASSERT_TRUE(UnixSecondsToFileTime(925974489 - 100 * 86400 + 1800, expected));
    EXPECT_EQ(out.files.begin()->second.times.modification, expected);
}

// The boot-sector scan of disk/scan finds its HFS+ volume twice: at its start, and where its
// alternate header lies (the scan without skipping). The second must read as nothing.
TEST(HfsFixture, AVolumeListedAtItsAlternateHeaderGivesNothingFalse) {
    auto source = OpenReadOnlyFile(Utf8ToUtf16(test::FixturePath("disk", "scan", "scan.raw")));
    ASSERT_TRUE(source);
    // The reader takes over the opened file and serves all the cases, so it is declared outside
    // the loop and outlives each parser.
    MemoryDiskReader reader{std::shared_ptr<const ByteSource>(std::move(source))};
    // Starts are sector numbers, the second 2696 sectors after the first. There the standard scan
    // fails, while the deep scan finishes with an empty list.
    struct Case {
        std::int64_t start;
        ScanMode mode;
        ScanResult result;
        std::vector<std::u16string> top;
    } cases[] = {
        {432128, ScanMode::Standard, ScanResult::Done, {u"lines.txt", u"readme.txt"}},
        {432128, ScanMode::Deep, ScanResult::Done, {u"lines.txt", u"readme.txt"}},
        {434824, ScanMode::Standard, ScanResult::Failed, {}},
        {434824, ScanMode::Deep, ScanResult::Done, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " mode " << static_cast<int>(c.mode));
        // A new parser for each case, so that no entries of the scan before it remain.
        HFSP parser;
        parser.m_pReader = &reader;
        // As the scan lists them: one megabyte from the found sector.
        parser.m_volumeInfo = VolumeInfo(u"HFS+", 0, VolumeInfo::kSizeTextFound, 1, c.start);
        EXPECT_EQ(parser.Scan(c.mode, &reader, u"ROOT").result, c.result);
        std::vector<std::u16string> top;
        for (const std::int64_t key : parser.TopLevelKeys()) top.push_back(parser.Name(key));
        // The order of the top entries is compared too, not only their names.
        EXPECT_EQ(top, c.top);
    }
}

}  // namespace
}  // namespace vanterra
