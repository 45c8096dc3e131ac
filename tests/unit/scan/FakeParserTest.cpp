// A file system the program does not ship joins through one registry row: the registry makes
// it, and the generic walks count and save it with no code of their own for it.

#include <gtest/gtest.h>

#include <map>

#include "engine/disk/MemoryDiskReader.h"
#include "engine/fs/ParserRegistry.h"
#include "engine/scan/SaveWalk.h"
#include "tests/support/FakeParser.h"
#include "tests/support/FsFakes.h"

namespace vanterra {
namespace {

TEST(FakeParser, OneRowMakesItScannableCountableAndSaveable) {
    // The name is unknown until the row below is constructed, which shows that the registration,
    // and nothing built in, makes the parser.
    EXPECT_EQ(MakeParser(u"FAKEFS"), nullptr);
    const test::FakeParserRow row;
    std::unique_ptr<VolumeParser> parser = MakeParser(u"FAKEFS");
    ASSERT_NE(parser, nullptr);
    // The row is found under the lower-case name as well, so the lookup does not depend on case.
    EXPECT_TRUE(ModesOffered(u"fakefs").Offers(ScanMode::Deep));
    EXPECT_FALSE(ModesOffered(u"fakefs").Offers(ScanMode::Advanced));

    MemoryDiskReader reader(std::vector<std::uint8_t>(4096));
    test::RecordingTree tree;
    test::FakeIcons icons;
    parser->m_pTree = &tree;
    parser->m_pIcons = &icons;
    const ScanOutcome outcome = parser->Scan(ScanMode::Standard, &reader, u"ROOT");
    EXPECT_EQ(outcome.result, ScanResult::Done);
    // The scan puts in the root and the two top-level entries, three calls in all; what Docs holds
    // is not inserted.
    ASSERT_EQ(tree.calls.size(), 3u);
    EXPECT_EQ(tree.calls[1].text, u"Docs");
    EXPECT_EQ(tree.calls[2].text, u"top.txt");

    // The count takes files and leaves out folders: a.txt, gone.txt, b.txt and top.txt make 4, the
    // deleted gone.txt included. Key 0 is Docs, whose subtree holds the first three of them.
    EXPECT_EQ(CountFiles(*parser, kNoEntryKey), 4);
    EXPECT_EQ(CountFiles(*parser, 0), 3);
    test::MemoryOutputFolder out;
    const std::vector<SavedFile> files = SaveFolder(*parser, kNoEntryKey, out, u"/o", u"ROOT/");
    std::map<std::u16string, std::string> written;
    for (const SavedFile& f : files) {
        EXPECT_EQ(f.outcome, SavedFile::Outcome::Ok);
        // The path a saved file reports is also its key in the memory folder, so a wrong report
        // would find no bytes.
        const auto& bytes = out.files[f.written].bytes;
        written[f.written] = std::string(bytes.begin(), bytes.end());
    }
    const std::map<std::u16string, std::string> expected = {
        {u"/o/Docs/a.txt", "alpha"}, {u"/o/Docs/gone.txt", "was"}, {u"/o/Docs/Sub/b.txt", "beta"}, {u"/o/top.txt", "top"}};
    EXPECT_EQ(written, expected);
}

TEST(FakeParser, AStopRequestEndsTheScanAsStopped) {
    const test::FakeParserRow row;
    std::unique_ptr<VolumeParser> parser = MakeParser(u"fakefs");
    auto* fake = static_cast<test::FakeParser*>(parser.get());
    // The request comes from inside the walk, before an entry is handled. The entry in hand is
    // still inserted, and the scan ends before the next one.
    fake->m_beforeEntry = [fake] { fake->m_bStop.RequestStop(); };
    test::RecordingTree tree;
    parser->m_pTree = &tree;
    MemoryDiskReader reader(std::vector<std::uint8_t>(4096));
    EXPECT_EQ(parser->Scan(ScanMode::Standard, &reader, u"ROOT").result, ScanResult::Stopped);
    EXPECT_EQ(tree.calls.size(), 2u);  // the root and the first entry only
}

}  // namespace
}  // namespace vanterra
