// The exFAT parser on volumes made by mkfs.exfat and filled through exfat-fuse
// (tools/fixtures/make-exfat.sh), against the files the script wrote: every live file with its
// size and bytes, the deleted ones as they were, the times, and the rebuild on the formatted,
// packed and bootless variants.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "engine/base/Utf16.h"
#include "tests/support/Fixture.h"
#include "tests/support/Md5.h"
#include "tests/unit/fs/exfat/ExFatVolume.h"

namespace vanterra {
namespace {

using Volume = test::ExFatVolume;

std::vector<std::uint8_t> LoadImage(const std::string& archive) {
    return test::FixtureBytes("exfat", archive, archive + ".img");
}

struct Written {
    std::int64_t size;
    std::string md5;
};

// "source" rows: the live files; "deleted" rows: the files deleted afterwards.
std::map<std::u16string, Written> Rows(const std::string& kind) {
    std::map<std::u16string, Written> rows;
    for (const auto& f : test::FixtureRows("exfat", "exfat.expected", kind))
        if (f.size() >= 3) rows[Utf8ToUtf16(f[2])] = {std::stoll(f[0]), f[1]};
    return rows;
}

std::string Md5Of(const Volume& v, std::int64_t key) { return test::Md5::Of(v.Extracted(key)); }

// Names and sizes of every file and folder, wherever the tree puts them.
std::multiset<std::pair<std::u16string, std::int64_t>> NamesAndSizes(const Volume& v) {
    std::multiset<std::pair<std::u16string, std::int64_t>> out;
    for (const auto& [path, key] : v.Listing())
        if (!v.parser.m_entries.Has(key, EntryTable::kPseudo)) out.insert({v.parser.Name(key), v.parser.Size(key)});
    return out;
}

TEST(ExFatFixture, StandardListsEveryFileWithItsBytes) {
    Volume v(LoadImage("exfat"));
    v.Standard();
    ASSERT_EQ(v.outcome.result, ScanResult::Done);
    for (const auto& [path, written] : Rows("source")) {
        SCOPED_TRACE(Utf16ToUtf8(path));
        const std::int64_t key = v.Find(path);
        ASSERT_NE(key, kNoEntryKey);
        EXPECT_FALSE(v.parser.IsDeleted(key));
        EXPECT_EQ(v.parser.Size(key), written.size);
        EXPECT_EQ(Md5Of(v, key), written.md5);
    }
    // The three clusters of the root, the NoFatChain folder, the chained one.
    std::map<std::u16string, int> counts;
    for (const auto& [path, key] : v.Listing()) {
        const auto slash = path.find(u'/');
        counts[slash == std::u16string::npos || slash + 1 == path.size() ? u"" : path.substr(0, slash)]++;
    }
    EXPECT_EQ(counts[u"Dir2"], 150);
    EXPECT_EQ(counts[u"Dir1"], 80 + 3);  // and sub/ with keep.bin and keep2.bin
    // Dir1, Dir2, olddir; readme, a5000, empty; 60 root files; frag, fragdel; three long names;
    // GONE.BIN and deleted_long_name_file.dat.
    EXPECT_EQ(v.parser.TopLevelKeys().size(), 3u + 3 + 60 + 2 + 3 + 2);
}

TEST(ExFatFixture, DeletedFilesAndFolderAreRedAndWhole) {
    Volume v(LoadImage("exfat"));
    v.Standard();
    for (const auto& [path, written] : Rows("deleted")) {
        SCOPED_TRACE(Utf16ToUtf8(path));
        const std::int64_t key = v.Find(path);
        ASSERT_NE(key, kNoEntryKey);
        EXPECT_TRUE(v.parser.IsDeleted(key));
        EXPECT_EQ(v.parser.Size(key), written.size);
        EXPECT_EQ(Md5Of(v, key), written.md5);
    }
    const std::int64_t olddir = v.Find(u"olddir/");
    ASSERT_NE(olddir, kNoEntryKey);
    EXPECT_TRUE(v.parser.IsDeleted(olddir));
    int red = 0;
    for (const test::TreeCall& call : v.tree.calls) red += call.what == "insert" && call.red ? 1 : 0;
    EXPECT_EQ(red, 4);  // GONE.BIN, deleted_long_name_file.dat, fragdel.bin, olddir
}

TEST(ExFatFixture, TimesAreTheStoredUtcClockInAnyZone) {
    for (const int zone : {0, 330, -480}) {
        SCOPED_TRACE(zone);
        Volume v(LoadImage("exfat"), zone);
        v.Standard();
        const std::int64_t readme = v.Find(u"readme.txt");
        FileTime expected = 0;
        ASSERT_TRUE(CivilToFileTime(CivilTime{1999, 5, 6, 7, 8, 8}, expected));
        EXPECT_EQ(v.parser.GetFileTimes(readme).modification, expected);
        EXPECT_EQ(v.parser.GetTimesText(readme).modificationTime, u"05/06/1999  07:08 AM");
        test::MemoryOutputFolder out;
        v.parser.Extract(readme, out, u"o", u"");
        ASSERT_EQ(out.files.size(), 1u);
        EXPECT_EQ(out.files.begin()->second.times.modification, expected);
    }
}

// The rebuild as the Advanced road runs it: the candidates, then the rebuild from a choice.
struct Rebuilt {
    Volume v;
    CandidateResult found;
    ScanOutcome outcome;
    Rebuilt(const std::string& archive, std::int64_t heap, std::int64_t shift = 3, int maximum = 3)
        : v(LoadImage(archive)) {
        found = v.parser.FindCandidates(v.reader.get(), maximum);
        outcome = v.parser.Rebuild(AdvancedChoice{0, shift, heap}, u"ROOT");
    }
};

TEST(ExFatFixture, TheRebuildGivesTheIntactListing) {
    Volume intact(LoadImage("exfat"));
    intact.Standard();
    const auto expected = NamesAndSizes(intact);
    struct Case {
        const char* archive;
        std::int64_t heap;  // the position of the heap in the candidates
        std::int64_t heapOffset;
    };
    for (const Case& c : {Case{"exfat-noboot", 2, 2097152}, Case{"exfat-packed", 0, 2093056}}) {
        SCOPED_TRACE(c.archive);
        Rebuilt r(c.archive, c.heap);
        ASSERT_EQ(r.found.lists.size(), 2u);
        EXPECT_EQ(r.found.lists[0].offsets, (std::vector<std::int64_t>{1048576}));
        EXPECT_LE(r.found.lists[1].offsets.size(), 5u);
        EXPECT_EQ(r.found.lists[1].offsets.at(static_cast<std::size_t>(c.heap)), c.heapOffset);
        EXPECT_EQ(r.outcome.result, ScanResult::Done);
        EXPECT_EQ(NamesAndSizes(r.v), expected);
        EXPECT_FALSE(r.v.parser.IsDeleted(1));
        // Files are read as they lie: contiguous ones are the source's bytes.
        const auto source = Rows("source");
        for (const char16_t* name : {u"readme.txt", u"a5000.bin", u"frag.bin"}) {
            std::int64_t key = kNoEntryKey;
            for (const auto& [path, k] : r.v.Listing())
                if (r.v.parser.Name(k) == name) key = k;
            EXPECT_EQ(Md5Of(r.v, key), source.at(name).md5) << Utf16ToUtf8(name);
        }
        const auto first = r.v.Listing();
        r.v.parser.Rebuild(AdvancedChoice{0, 3, c.heap}, u"ROOT");
        EXPECT_EQ(r.v.Listing(), first);
    }
    // Without sector 0 the backup's heap comes last; with it, the boot's heap replaces the first.
    Rebuilt noboot("exfat-noboot", 2);
    EXPECT_EQ(noboot.found.lists[1].offsets, (std::vector<std::int64_t>{4608, 10752, 2097152}));
    EXPECT_FALSE(noboot.found.boot.valid);
    EXPECT_TRUE(noboot.found.backupBoot.valid);
    EXPECT_EQ(noboot.found.backupBoot.sectorsPerCluster, 3);
}

TEST(ExFatFixture, AQuickFormatLeavesTheOldSetsUnderOrphanEntry) {
    Rebuilt r("exfat-quick", 0);
    EXPECT_EQ(r.found.lists[0].offsets, (std::vector<std::int64_t>{1048576}));
    EXPECT_EQ(r.found.lists[1].offsets.front(), 2097152);
    std::set<std::int64_t> seen;
    int orphans = 0;
    for (const auto& [path, key] : r.v.Listing()) {
        EXPECT_TRUE(seen.insert(key).second) << Utf16ToUtf8(path);
        orphans += path.starts_with(u"ORPHAN ENTRY/") ? 1 : 0;
    }
    // What fls lists under $OrphanFiles: 277 old entries.
    EXPECT_EQ(orphans, 277);
}

TEST(ExFatFixture, WithNoBootSectorAtAllTheChosenGeometryRebuilds) {
    struct Case {
        const char* archive;
        std::int64_t shift;
    };
    for (const Case& c : {Case{"exfat-32k", 6}, Case{"exfat", 3}}) {
        SCOPED_TRACE(c.archive);
        std::vector<std::uint8_t> bytes = LoadImage(c.archive);
        Volume intact(bytes);
        intact.Standard();
        std::fill_n(bytes.begin(), 512, 0);
        std::fill_n(bytes.begin() + 12 * 512, 512, 0);
        Volume v(bytes);
        ASSERT_TRUE(v.parser.SetClusterShift(c.shift));
        v.parser.ScanDirEntries();
        v.parser.BuildFromScan(2097152, 1048576);
        v.parser.LinkTree();
        EXPECT_EQ(NamesAndSizes(v), NamesAndSizes(intact));
    }
}

TEST(ExFatFixture, StopInTheSearchesKeepsWhatWasFoundAndEndsBoth) {
    Volume v(LoadImage("exfat-noboot"));
    v.parser.m_bStop.RequestStop();
    const CandidateResult found = v.parser.FindCandidates(v.reader.get(), 3);
    EXPECT_TRUE(found.stopped);
    // The backup's heap is still offered.
    EXPECT_EQ(found.lists.at(1).offsets, (std::vector<std::int64_t>{2097152}));
    EXPECT_EQ(v.parser.Rebuild(AdvancedChoice{0, 3, 0}, u"ROOT").result, ScanResult::Stopped);
}

}  // namespace
}  // namespace vanterra
