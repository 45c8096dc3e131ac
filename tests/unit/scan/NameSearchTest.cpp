// The file-name search over any parser, under each file system's rule: which names are tested,
// the path each hit shows, folders walked once whatever their links say, invalid patterns and
// the stop request.

#include "engine/scan/NameSearch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "engine/base/Utf16.h"
#include "engine/fs/exfat/ExFatTraitRows.h"
#include "engine/fs/ext/ExtTraitRows.h"
#include "engine/fs/fat/FatTraitRows.h"
#include "engine/fs/hfsplus/HfsTraitRows.h"
#include "engine/fs/ntfs/NtfsTraitRows.h"
#include "tests/support/FakeParser.h"
#include "tests/support/RecordingHits.h"

namespace vanterra {
namespace {

using test::FakeParser;
using Entry = FakeParser::Entry;
using Paths = std::vector<std::string>;
using test::RecordingHits;


// Docs /{a.txt, gone.txt (deleted), Sub /{b.TXT}, "."/{dot.txt}, " pad.txt ", dev.txt (a
// device)}, top.txt, txtEmpty (an empty folder), Loop/{inner.txt, Back/{Loop again}, Self (its
// own child)}.
std::unique_ptr<FakeParser> Volume() {
    // The index of an entry is its key. The first number in an entry is the key of its first child
    // and the second that of its next sibling, with -1 for none. Docs starts at 1 and its children
    // follow as 1, 2, 3, 5, 7, 8, so inserting an entry means renumbering the links.
    std::vector<Entry> e(15);
    e[0] = {u"Docs ", true, false, 1, -1, ""};
    e[1] = {u"a.txt", false, false, -1, 2, "a"};
    e[2] = {u"gone.txt", false, true, -1, 3, "g"};
    e[3] = {u"Sub ", true, false, 4, 5, ""};
    e[4] = {u"b.TXT", false, false, -1, -1, "b"};
    e[5] = {u".", true, false, 6, 7, ""};
    e[6] = {u"dot.txt", false, false, -1, -1, "d"};
    e[7] = {u" pad.txt ", false, false, -1, 8, "p"};
    e[8] = {u"dev.txt", false, false, -1, -1, "", true};
    e[9] = {u"top.txt", false, false, -1, -1, "t"};
    e[10] = {u"txtEmpty", true, false, -1, -1, ""};
    e[11] = {u"Loop", true, false, 12, -1, ""};
    e[12] = {u"inner.txt", false, false, -1, 13, "i"};
    // Its first child is Loop, the folder that contains it, so a walk that trusted the links would
    // go round without end.
    e[13] = {u"Back", true, false, 11, 14, ""};
    e[14] = {u"Self", true, false, 14, -1, ""};
    // The top level is this list and not a sibling chain. Its order is also the order in which
    // hits are expected.
    return std::make_unique<FakeParser>(std::move(e), std::vector<std::int64_t>{0, 9, 10, 11});
}

// The expected lists are in walk order: Sub is entered where it is met, so b.TXT comes before
// pad.txt. At the top, a folder without children is tested like a file, which makes txtEmpty a
// hit, while Loop has children and is only entered.
TEST(NameSearchTest, HitsAndPathsUnderEachRule) {
    struct Case {
        const char* what;
        const SearchRule& rule;
        const char16_t* pattern;
        Paths expected;
    } cases[] = {
        {"fat: '.' entered, paths as stored", *kFat32Traits.search, u"txt",
         {"ROOT\\Docs\\a.txt", "ROOT\\Docs\\gone.txt", "ROOT\\Docs\\Sub \\b.TXT", "ROOT\\Docs\\.\\dot.txt",
          "ROOT\\Docs\\ pad.txt ", "ROOT\\top.txt", "ROOT\\txtEmpty", "ROOT\\Loop\\inner.txt"}},
        {"ntfs: '.' not entered, path trimmed before each entry", *kNtfsTraits.search, u"txt",
         {"ROOT\\Docs\\a.txt", "ROOT\\Docs\\gone.txt", "ROOT\\Docs\\Sub\\b.TXT", "ROOT\\Docs\\ pad.txt ",
          "ROOT\\top.txt", "ROOT\\txtEmpty", "ROOT\\Loop\\inner.txt"}},
        {"exfat: tested name trimmed", *kExFatTraits.search, u"^pad",
         {"ROOT\\Docs\\pad.txt"}},
        {"fat: untrimmed name does not start with pad", *kFat32Traits.search, u"^pad", {}},
        {"ext: folder names trimmed", *kExtTraits.search, u"b\\.txt$", {"ROOT\\Docs\\Sub\\b.TXT"}},
        {"hfs as ext", *kHfsTraits.search, u"dot", {"ROOT\\Docs\\.\\dot.txt"}},
        {"ending in .txt, case ignored", *kFat32Traits.search, u"\\.txt$",
         {"ROOT\\Docs\\a.txt", "ROOT\\Docs\\gone.txt", "ROOT\\Docs\\Sub \\b.TXT", "ROOT\\Docs\\.\\dot.txt",
          "ROOT\\top.txt", "ROOT\\Loop\\inner.txt"}},
        {"alternatives", *kFat32Traits.search, u"^a\\.|^top", {"ROOT\\Docs\\a.txt", "ROOT\\top.txt"}},
        {"folders below the top are never hits", *kFat32Traits.search, u"Sub|Back|Self|Loop", {}},
        {"a device is not tested", *kFat32Traits.search, u"dev", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto parser = Volume();
        // The rule is put in place before the search starts. It is the only trait replaced, so
        // differences between the rows come from the rule and the pattern.
        parser->m_traits.search = c.rule;
        Job job;
        RecordingHits hits;
        EXPECT_EQ(SearchNames(*parser, u"ROOT", c.pattern, job, hits), SearchEnd::Finished);
        EXPECT_EQ(hits.paths, c.expected);
        // Each top-level folder with children is announced and closed once.
        EXPECT_EQ(hits.events.size(), 4u);
    }
}

TEST(NameSearchTest, HitCarriesTheEntryAndItsTexts) {
    auto parser = Volume();
    parser->m_traits.search = kFat32Traits.search;
    Job job;
    RecordingHits sink;
    ASSERT_EQ(SearchNames(*parser, u"ROOT", u"^top", job, sink), SearchEnd::Finished);
    // Stops the test before hits[0] is read from an empty vector.
    ASSERT_EQ(sink.hits.size(), 1u);
    EXPECT_EQ(sink.hits[0].key, 9);
    // Time and size are compared with what the parser itself returns for key 9, so the test checks
    // that the right entry was asked without fixing the text format.
    EXPECT_EQ(sink.hits[0].texts.creationTime, parser->GetTimesText(9).creationTime);
    EXPECT_EQ(sink.hits[0].size, parser->GetSizeText(9));
}

// A fault in the pattern is reported when the first name comes to be tested, not at the start.
// With no names at all, even an unclosed bracket ends as Finished.
TEST(NameSearchTest, PatternsThatEndTheSearch) {
    struct Case {
        const char* what;
        // Decides where the first tested name lies: {0, 9} enters Docs and meets a.txt first, {9,
        // 0} meets top.txt first. The fault has to reach the caller from either level.
        std::vector<std::int64_t> top;
        const char16_t* pattern;
        SearchEnd end;
    } cases[] = {
        {"unclosed bracket, first name inside a folder", {0, 9}, u"[", SearchEnd::InvalidPattern},
        {"unclosed bracket, first name at the top", {9, 0}, u"[", SearchEnd::InvalidPattern},
        {"too large to run, first name at the top", {9}, u"a{1000}{1000}", SearchEnd::PatternRefused},
        {"back-reference, first name inside a folder", {0, 9}, u"(a)\\1", SearchEnd::PatternRefused},
        {"invalid beside refused", {0, 9}, u"(a)\\1[", SearchEnd::InvalidPattern},
        {"no name is tested on an empty volume, refused", {}, u"(?=a)", SearchEnd::Finished},
        {"no name is tested on an empty volume", {}, u"[", SearchEnd::Finished},
        {"empty pattern", {0, 9}, u"", SearchEnd::Finished},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Docs holds a.txt alone, so the first tested name lies inside it or at the top.
        auto source = Volume();
        std::vector<Entry> entries;
        // Copies names and flags but cuts every link. The keys stay as in Volume, so 9 is still
        // top.txt in the lists above.
        for (std::int64_t k = 0; k < 15; ++k)
            entries.push_back({source->Name(k), source->IsFolder(k), source->IsDeleted(k), -1, -1, ""});
        entries[0].firstChild = 1;
        FakeParser shaped(entries, c.top);
        shaped.m_traits.search = kFat32Traits.search;
        Job job;
        RecordingHits hits;
        EXPECT_EQ(SearchNames(shaped, u"ROOT", c.pattern, job, hits), c.end);
        // Holds for the finished rows as well. An empty pattern, which as a regex would match
        // every name, gives no hits here.
        EXPECT_TRUE(hits.paths.empty());
    }
}

TEST(NameSearchTest, KeyZeroAtTheTopOnlyWhereTheRuleTestsIt) {
    // Both entries are plain files at the top, so the key alone decides. Only the name test is
    // skipped under the NTFS rule: in Volume the folder Docs has key 0 and its files are still
    // found.
    for (const bool ntfsRule : {true, false}) {
        FakeParser parser({{u"zero.txt", false, false, -1, -1, "0"}, {u"one.txt", false, false, -1, -1, "1"}}, {0, 1});
        parser.m_traits.search = ntfsRule ? kNtfsTraits.search : kFat32Traits.search;
        Job job;
        RecordingHits hits;
        EXPECT_EQ(SearchNames(parser, u"ROOT", u"txt", job, hits), SearchEnd::Finished);
        EXPECT_EQ(hits.paths, ntfsRule ? Paths({"ROOT\\one.txt"}) : Paths({"ROOT\\zero.txt", "ROOT\\one.txt"}));
    }
}

TEST(NameSearchTest, LongNameAgainstNestedQuantifierEnds) {
    // With 255 letters, an engine that backtracks through the nested stars or repeats the empty
    // inner match could run without end. A failure here may show as a hang and not as a failed
    // check.
    const std::u16string longName(255, u'a');
    FakeParser parser({{u"F", true, false, 1, -1, ""}, {longName, false, false, -1, -1, "x"}}, {0});
    parser.m_traits.search = kFat32Traits.search;
    Job job;
    RecordingHits hits;
    EXPECT_EQ(SearchNames(parser, u"ROOT", u"^(a*)*$", job, hits), SearchEnd::Finished);
    EXPECT_EQ(hits.paths.size(), 1u);
}

TEST(NameSearchTest, MissingKeyEndsItsFolder) {
    // F's children: a.txt, an unused slot, b.txt; G follows at the top.
    std::vector<Entry> e = {{u"F", true, false, 1, -1, ""},       {u"a.txt", false, false, -1, 2, "a"},
                            {u"slot.txt", false, false, -1, 3, ""}, {u"b.txt", false, false, -1, -1, "b"},
                            {u"G", true, false, 5, -1, ""},       {u"c.txt", false, false, -1, -1, "c"}};
    // The key no longer has a record, but its link to b.txt stays in the entry, so the test can
    // tell whether the walk still follows it.
    e[2].record = false;
    FakeParser parser(e, {0, 4});
    parser.m_traits.search = kFat32Traits.search;
    Job job;
    RecordingHits hits;
    // A missing record is not an error for the caller: the search goes on with G and ends as
    // Finished.
    EXPECT_EQ(SearchNames(parser, u"ROOT", u"txt", job, hits), SearchEnd::Finished);
    // The slot ends its folder: its link to b.txt is not followed either.
    EXPECT_EQ(hits.paths, (Paths{"ROOT\\F\\a.txt", "ROOT\\G\\c.txt"}));
}

TEST(NameSearchTest, StopEndsEveryLevel) {
    for (const bool ntfsRule : {true, false}) {
        SCOPED_TRACE(ntfsRule ? "ntfs" : "fat");
        auto parser = Volume();
        parser->m_traits.search = ntfsRule ? kNtfsTraits.search : kFat32Traits.search;
        Job job;
        RecordingHits hits;
        // Runs during the walk, at the first hit, while the search is inside Docs. The stop
        // therefore has to end that folder and the top level above it.
        hits.onHit = [&] { job.RequestStop(); };
        EXPECT_EQ(SearchNames(*parser, u"ROOT", u"txt", job, hits), SearchEnd::Stopped);
        // The hit that caused the stop is kept, and nothing after it is added.
        EXPECT_EQ(hits.paths, Paths{"ROOT\\Docs\\a.txt"});
        // A new search with a fresh job finds everything again.
        Job fresh;
        RecordingHits again;
        // The same parser is searched again, so a stopped search must not leave folders marked as
        // already walked.
        EXPECT_EQ(SearchNames(*parser, u"ROOT", u"txt", fresh, again), SearchEnd::Finished);
        // The difference is dot.txt: it lies in the folder named with a dot, which the NTFS rule
        // does not enter.
        EXPECT_EQ(again.paths.size(), ntfsRule ? 7u : 8u);
    }
}

// The page pauses and stops the search from its own thread: a paused search holds between
// names, and a stop releases it.
TEST(NameSearchTest, PauseHoldsAndStopReleasesFromAnotherThread) {
    auto parser = Volume();
    parser->m_traits.search = kFat32Traits.search;
    Job job;
    // Paused before the thread starts, so no name can be tested ahead of the pause.
    job.Pause();
    RecordingHits hits;
    // The lambda refers to the locals above, which must outlive the thread. The future is declared
    // last and is destroyed first, and its destructor waits for the thread to finish.
    auto search = std::async(std::launch::async, [&] { return SearchNames(*parser, u"ROOT", u"txt", job, hits); });
    // A timeout is the wanted result: the search is still held after 200 milliseconds, although
    // this small volume would otherwise be finished quickly.
    EXPECT_EQ(search.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    // The job is not resumed first, so the stop alone has to wake the paused search.
    job.RequestStop();
    // The long limit only keeps a slow machine from failing the test, as the wait returns as soon
    // as the search ends.
    ASSERT_EQ(search.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(search.get(), SearchEnd::Stopped);
    // Read after get() has returned, when the other thread no longer writes to the hits.
    EXPECT_TRUE(hits.paths.empty());
}

TEST(NameSearchTest, ParserWithoutRuleSearchesNothing) {
    auto parser = Volume();
    // Without a rule the search ends as Finished with no hits, so a caller cannot tell this case
    // from a volume without matches by the result alone.
    parser->m_traits.search.reset();
    Job job;
    RecordingHits hits;
    EXPECT_EQ(SearchNames(*parser, u"ROOT", u"txt", job, hits), SearchEnd::Finished);
    EXPECT_TRUE(hits.paths.empty());
}

}  // namespace
}  // namespace vanterra
