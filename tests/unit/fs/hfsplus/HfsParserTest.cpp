// The HFS+ parser over small volumes written in memory: geometry, linking, the deep scan,
// damaged trees and extraction.
#include "engine/fs/hfsplus/HFSP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <numeric>

#include "engine/disk/MemoryDiskReader.h"
#include "engine/scan/ForEachEntry.h"
#include "tests/support/FsFakes.h"
#include "tests/support/RecordingSinks.h"
#include "tests/unit/fs/hfsplus/HfsImageBuilder.h"

namespace vanterra {
namespace {

using test::HfsImageBuilder;

// Gives the same bytes for the same size and seed, so tests rebuild the expected content instead
// of keeping it. The i / 251 term stops the pattern from repeating every 256 bytes; without it
// full blocks would look alike and a misplaced extent would go unnoticed.
std::vector<std::uint8_t> Bytes(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 131 + seed * 7 + i / 251) & 0xFF);
    return b;
}

// Stops the job when the progress range is set for the `n`th time.
class StopAtRange final : public ProgressSink {
public:
    StopAtRange(Job& job, int n) : m_job(job), m_n(n) {}
    // Asks for the stop at exactly the n-th call, so later ranges don't ask again. The job is held
    // by reference and has to outlive the sink.
    void SetRange(std::int64_t, std::int64_t) override {
        if (++m_seen == m_n) m_job.RequestStop();
    }
    void SetPosition(std::int64_t) override {}

private:
    Job& m_job;
    int m_n;
    int m_seen = 0;
};

// Runs the parser over an image with recording sinks. The parser gets raw pointers to the other
// members, so a Scan has to stay where it is while the parser is used. With `run` false a test can
// exchange a sink before it starts the scan itself.
struct Scan {
    std::unique_ptr<MemoryDiskReader> reader;
    HFSP parser;
    test::RecordingTree tree;
    test::FakeIcons icons;
    test::RecordingStatus status;
    test::RecordingProgress progress;
    ScanOutcome outcome;

    explicit Scan(std::vector<std::uint8_t> image, ScanMode mode = ScanMode::Standard, bool run = true) {
        const std::size_t size = image.size();
        reader = std::make_unique<MemoryDiskReader>(std::move(image));
        parser.m_pTree = &tree;
        parser.m_pIcons = &icons;
        parser.m_pStatusWnd = &status;
        parser.m_hNotifyWnd = &progress;
        parser.m_pReader = reader.get();
        parser.m_volumeInfo.m_nTotalSectors = size / 512;
        // UTC keeps the time texts the same on machines in other time zones.
        parser.SetLocalTime(std::make_unique<test::UtcTime>());
        if (run) outcome = parser.Scan(mode, reader.get(), u"ROOT");
    }

    // Every entry as a path (folders end in "/"), in tree order.
    std::vector<std::u16string> Paths() const {
        std::vector<std::u16string> out;
        ForEachEntry(parser, [&](const std::u16string& path, std::int64_t) { out.push_back(path); });
        return out;
    }

    // The first entry at `path` ("a/b", folders without the "/") in tree order.
    std::int64_t KeyOf(std::u16string_view path) const {
        // The callback returns the path that the entry's children get as `parent`, so `parent`
        // already ends in a slash. The walk goes on after a match, and the check on `found` keeps
        // the first one; without a match the result stays kNoEntryKey.
        std::int64_t found = kNoEntryKey;
        ForEachEntryPath(parser, std::u16string(), [&](std::int64_t key, const std::u16string& parent) {
            std::u16string here = parent + parser.Name(key);
            if (found == kNoEntryKey && here == path) found = key;
            return here + u"/";
        });
        return found;
    }

    // Returns the bytes of the first file in a fresh output folder, so it suits paths that name
    // one file. An empty vector can mean an empty file or none written; pass `result` to learn
    // more.
    std::vector<std::uint8_t> Extracted(std::u16string_view path, DumpResult* result = nullptr) const {
        test::MemoryOutputFolder out;
        const DumpResult r = parser.Extract(KeyOf(path), out, u"o", u"");
        if (result != nullptr) *result = r;
        return out.files.empty() ? std::vector<std::uint8_t>{} : out.files.begin()->second.bytes;
    }
};

// A volume with a folder of files, an empty file and a file larger than a block.
HfsImageBuilder Sample(HfsImageBuilder::Options o) {
    HfsImageBuilder b(o);
    b.Folder(16, 2, u"docs")
        .File(17, 16, u"a.txt", Bytes(5000, 1))
        .File(18, 16, u"b.txt", Bytes(10, 2))
        .File(19, 2, u"empty.txt", {})
        .File(20, 2, u"big.bin", Bytes(70000, 3));
    return b;
}

// The order is part of the check: the top level comes with ids rising (16, 19, 20), the children
// of docs with ids falling (18, 17).
const std::vector<std::u16string> kSamplePaths = {u"docs/", u"docs/b.txt", u"docs/a.txt", u"empty.txt", u"big.bin"};

TEST(HfsParserTest, EveryBlockAndNodeSizeReadsInBothModes) {
    // The sizes cover nodes larger than a block, equal to it and smaller. The sample's records
    // come to about 1460 bytes, so nodes of 512 and 1024 bytes also need several leaves and an
    // index root, while the larger ones hold everything in one leaf.
    struct Case {
        std::uint32_t blockSize;
        std::uint16_t nodeSize;
        std::uint32_t totalBlocks;
        bool hx;
    } cases[] = {
        {512, 1024, 2048, false},  {2048, 4096, 512, false}, {4096, 4096, 256, false}, {4096, 512, 256, false},
        {8192, 8192, 128, false},  {65536, 4096, 24, false}, {4096, 4096, 256, true},
    };
    for (const Case& c : cases) {
        for (const ScanMode mode : {ScanMode::Standard, ScanMode::Deep}) {
            SCOPED_TRACE(testing::Message() << c.blockSize << "/" << c.nodeSize << (c.hx ? " HX" : "") << " mode "
                                            << static_cast<int>(mode));
            HfsImageBuilder b = Sample({c.blockSize, c.nodeSize, c.totalBlocks, c.hx});
            Scan s(b.Build(), mode);
            EXPECT_EQ(s.outcome.result, ScanResult::Done);
            EXPECT_EQ(s.Paths(), kSamplePaths);
            EXPECT_EQ(s.Extracted(u"docs/a.txt"), Bytes(5000, 1));
            EXPECT_EQ(s.Extracted(u"big.bin"), Bytes(70000, 3));
        }
    }
}

TEST(HfsParserTest, OutcomesGiveTheirEndSteps) {
    using K = EndStep::Kind;
    Scan done(Sample({}).Build());
    EXPECT_EQ(done.outcome.result, ScanResult::Done);
    EXPECT_EQ(done.outcome.steps, (std::vector<EndStep>{{K::Placeholders, BoxStyle::Titled, u""},
                                                        {K::Status, BoxStyle::Titled, u"Scanning process Done."},
                                                        {K::EnableBack, BoxStyle::Titled, u""},
                                                        {K::HideProgress, BoxStyle::Titled, u""}}));
    // The root item is expanded once, after the top level.
    ASSERT_FALSE(done.tree.calls.empty());
    EXPECT_EQ(done.tree.calls.back().what, "expand");
    EXPECT_EQ(std::count_if(done.tree.calls.begin(), done.tree.calls.end(), [](const auto& c) { return c.what == "expand"; }), 1);

    // Only the first volume header is wiped. The alternate one is still there, and the standard
    // scan refuses the volume all the same, this time without a Placeholders step.
    std::vector<std::uint8_t> zeroed = Sample({}).Build();
    std::fill(zeroed.begin() + 1024, zeroed.begin() + 1536, 0);
    Scan refused(zeroed);
    EXPECT_EQ(refused.outcome.result, ScanResult::NotThisFileSystem);
    EXPECT_EQ(refused.outcome.steps, (std::vector<EndStep>{{K::Status, BoxStyle::Titled, u"Scanning process Aborted...."},
                                                           {K::EnableBack, BoxStyle::Titled, u""},
                                                           {K::HideProgress, BoxStyle::Titled, u""}}));
}

TEST(HfsParserTest, ChildrenComeInDescendingCnidOrder) {
    HfsImageBuilder b({});
    b.Folder(16, 2, u"d").File(20, 16, u"x", Bytes(1, 1)).File(21, 16, u"y", Bytes(1, 1)).File(22, 16, u"z", Bytes(1, 1));
    Scan s(b.Build());
    EXPECT_EQ(s.parser.Children(16), (std::vector<std::int64_t>{22, 21, 20}));
    // The root folder's record is never listed.
    EXPECT_EQ(s.parser.TopLevelKeys(), (std::vector<std::int64_t>{16}));
}

TEST(HfsParserTest, FileInManyExtentsIsWholeAndCutWhereOverflowRecordsAreMissing) {
    HfsImageBuilder b({});
    // 41 blocks in 20 extents: nineteen of 2 blocks and a last one of 3. Eight go into the catalog
    // record, eight and four into two overflow records.
    b.File(16, 2, u"frag.bin", Bytes(40 * 4096 + 100, 9), 20);
    std::vector<std::uint8_t> image = b.Build();
    const auto& layout = b.GetLayout();
    const auto& runs = layout.extents.at(16);
    ASSERT_EQ(runs.size(), 20u);
    {
        Scan s(image);
        DumpResult r;
        EXPECT_EQ(s.Extracted(u"frag.bin", &r), Bytes(40 * 4096 + 100, 9));
        EXPECT_EQ(r.zeroBytes, 0u);
    }
    // The second overflow record names another file: the data stops after 16 extents.
    const std::size_t leaf = (std::size_t{layout.extentsStart} + 1) * 4096;
    // Skips the 14-byte node descriptor and the first record, a 12-byte key plus eight extents of
    // 8 bytes. The file id lies 4 bytes into the key.
    const std::size_t second = leaf + 14 + 76;
    StoreBe(&image[second + 4], 99, 4);
    Scan s(image);
    DumpResult r;
    const std::vector<std::uint8_t> bytes = s.Extracted(u"frag.bin", &r);
    std::vector<std::uint8_t> expected = Bytes(40 * 4096 + 100, 9);
    // Sixteen extents of 2 blocks keep 131072 of 163940 bytes. The file must still come out at
    // full length, with the other 32868 bytes as zeros and counted in zeroBytes.
    std::uint32_t kept = 0;
    for (std::size_t k = 0; k < 16; ++k) kept += runs[k].second;
    std::fill(expected.begin() + std::size_t{kept} * 4096, expected.end(), 0);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(r.zeroBytes, expected.size() - std::size_t{kept} * 4096);
    // A record of the resource fork is not the data fork's.
    StoreBe(&image[second + 4], 16, 4);
    // The id names file 16 again, so only the fork type byte of the key, 0xFF for the resource
    // fork, sets this record apart.
    image[second + 2] = 0xFF;
    Scan resource(image);
    resource.Extracted(u"frag.bin", &r);
    EXPECT_GT(r.zeroBytes, 0u);
}

TEST(HfsParserTest, ParentLoopsNeverHideTheRootOrHang) {
    for (const ScanMode mode : {ScanMode::Standard, ScanMode::Deep}) {
        SCOPED_TRACE(static_cast<int>(mode));
        HfsImageBuilder b({});
        b.Folder(5, 2, u"five").File(20, 5, u"f", Bytes(3, 1));
        // Folders 30 and 31 name each other as parent, so no path from the root reaches them or
        // file 32.
        b.Folder(30, 31, u"p").Folder(31, 30, u"q").File(32, 31, u"g", Bytes(3, 2));
        std::vector<std::uint8_t> image = b.Build();
        // The root's own key names folder 5 as its parent: 2 <-> 5.
        const auto [node, offset] = b.GetLayout().records.at(2);
        // The parent id follows the 2-byte key length. Only this key changes; the root's thread
        // record still names parent 1.
        StoreBe(&image[static_cast<std::size_t>(b.GetLayout().CatalogNodeOffset(node, 4096, 4096)) + offset + 2], 5, 4);
        Scan s(image, mode);
        auto job = std::async(std::launch::async, [&] { return s.Paths(); });
        ASSERT_EQ(job.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        const auto paths = job.get();
        if (mode == ScanMode::Standard) {
            EXPECT_EQ(paths, (std::vector<std::u16string>{u"five/", u"five/f"}));
        } else {
            // The loop 30 <-> 31 is cut once: one folder under the other, under "ORPHAN_ENTRY".
            EXPECT_EQ(paths, (std::vector<std::u16string>{u"five/", u"five/f", u"ORPHAN_ENTRY/", u"ORPHAN_ENTRY/q/",
                                                          u"ORPHAN_ENTRY/q/g", u"ORPHAN_ENTRY/q/p/"}));
        }
    }
}

TEST(HfsParserTest, StaleLeavesNeverShadowLiveRecordsAndLeafLoopsEnd) {
    HfsImageBuilder::Options o;
    // Eight records at four a leaf give two leaves, nodes 2 and 3, under an index root. The second
    // leaf begins with the record of file 17, so `node` is 3 and `offset` is 14.
    o.recordsPerLeaf = 4;
    HfsImageBuilder b(o);
    b.Folder(16, 2, u"d").File(17, 16, u"live.txt", Bytes(5, 1)).File(18, 16, u"other.txt", Bytes(5, 2));
    std::vector<std::uint8_t> image = b.Build();
    const auto& layout = b.GetLayout();
    const auto [node, offset] = layout.records.at(17);
    // A free node holds an older copy of the leaf with file 17 under another name.
    const std::uint32_t spare = layout.catalogNodes - 1;
    const auto at = [&](std::uint32_t n) { return static_cast<std::size_t>(layout.CatalogNodeOffset(n, 4096, 4096)); };
    // The whole node is copied, descriptor and offset table included, so the free node looks like
    // a real leaf. It is node 5, the second of the two spare ones, and no link or index record
    // leads to it.
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(at(node)), 4096, image.begin() + static_cast<std::ptrdiff_t>(at(spare)));
    // The name starts 8 bytes into the key, and the second byte of a big-endian UTF-16 unit holds
    // the letter.
    image[at(spare) + offset + 8 + 1] = 'L';  // "live.txt" -> "Live.txt"
    // The last leaf links back to the first: a loop.
    StoreBe(&image[at(layout.leafNodes.back())], layout.leafNodes.front(), 4);
    ASSERT_GT(layout.leafNodes.size(), 1u);
    for (const ScanMode mode : {ScanMode::Standard, ScanMode::Deep}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Scan s(image, mode);
        // Both modes have to give the live record's name and list each entry once, although the
        // old copy carries the same id and the leaf chain has no end.
        EXPECT_EQ(s.Paths(), (std::vector<std::u16string>{u"d/", u"d/other.txt", u"d/live.txt"}));
    }
}

TEST(HfsParserTest, DeepScanFindsTheCatalogWithoutItsHeaders) {
    const std::vector<std::uint8_t> original = Sample({}).Build();
    // A second builder with the same items gives the same layout; the one above is gone once it
    // has returned its bytes.
    HfsImageBuilder b = Sample({});
    b.Build();
    const std::size_t catalogHeader = std::size_t{b.GetLayout().catalogStart} * 4096;
    // The standard scan needs the first volume header and the catalog's header node. The deep scan
    // gets by without either one, but with both volume headers gone it has no block size and
    // fails.
    struct Case {
        const char* what;
        bool primary, alternate, treeHeader;
        ScanResult standard, deep;
    } cases[] = {
        {"volume header zeroed", true, false, false, ScanResult::NotThisFileSystem, ScanResult::Done},
        {"catalog header node zeroed", false, false, true, ScanResult::Failed, ScanResult::Done},
        {"both volume headers zeroed", true, true, false, ScanResult::NotThisFileSystem, ScanResult::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> image = original;
        if (c.primary) std::fill_n(image.begin() + 1024, 512, 0);
        if (c.alternate) std::fill_n(image.end() - 1024, 512, 0);
        if (c.treeHeader) std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(catalogHeader), 4096, 0);
        Scan standard(image, ScanMode::Standard);
        EXPECT_EQ(standard.outcome.result, c.standard);
        Scan deep(image, ScanMode::Deep);
        EXPECT_EQ(deep.outcome.result, c.deep);
        if (c.deep == ScanResult::Done) {
            EXPECT_EQ(deep.Paths(), kSamplePaths);
            EXPECT_EQ(deep.Extracted(u"big.bin"), Bytes(70000, 3));
        } else {
            EXPECT_EQ(deep.status.Texts().front(), u"BlockSize not valid .Aborting..");
            EXPECT_EQ(deep.outcome.steps.front().text, u"Scanning process Aborted....");
        }
    }
}

TEST(HfsParserTest, DeepScanHangsRecordsOfLostFoldersUnderOrphanEntry) {
    HfsImageBuilder b({});
    // Before the damage, a holds lost, lost holds x, y and sub, and sub holds z. Only top hangs at
    // the root beside a.
    b.Folder(16, 2, u"a").Folder(17, 16, u"lost").File(18, 17, u"x", Bytes(3, 1)).File(19, 17, u"y", Bytes(3, 2));
    b.Folder(20, 17, u"sub").File(21, 20, u"z", Bytes(3, 3)).File(22, 2, u"top", Bytes(3, 4));
    std::vector<std::uint8_t> image = b.Build();
    // Folder 17's record type made 0: its records are not a folder's any more.
    const auto [node, offset] = b.GetLayout().records.at(17);
    const std::size_t at = static_cast<std::size_t>(b.GetLayout().CatalogNodeOffset(node, 4096, 4096)) + offset;
    // The key of "lost" takes 8 bytes plus four 2-byte characters, and the record type is the
    // first field after it. The folder's thread record stays intact.
    StoreBe(&image[at + 8 + 2 * 4], 0, 2);
    Scan standard(image);
    EXPECT_EQ(standard.Paths(), (std::vector<std::u16string>{u"a/", u"top"}));
    Scan deep(image, ScanMode::Deep);
    // The direct children of 17 go under ORPHAN_ENTRY with ids falling (20, 19, 18). Folder sub
    // still has its own record, so z stays inside it.
    EXPECT_EQ(deep.Paths(), (std::vector<std::u16string>{u"a/", u"top", u"ORPHAN_ENTRY/", u"ORPHAN_ENTRY/sub/",
                                                          u"ORPHAN_ENTRY/sub/z", u"ORPHAN_ENTRY/y", u"ORPHAN_ENTRY/x"}));
    const std::int64_t orphan = deep.KeyOf(u"ORPHAN_ENTRY");
    // Catalog ids are 32 bits wide, so a key above that range can't clash with a real record.
    EXPECT_GT(orphan, std::int64_t{UINT32_MAX});
    EXPECT_TRUE(deep.parser.IsRecord(orphan));
    // Each record hangs in one chain, its parent the folder it hangs under.
    for (const std::int64_t k : deep.parser.Children(orphan)) EXPECT_EQ(deep.parser.ParentOf(k), orphan);
    EXPECT_TRUE(deep.parser.IsFile(deep.KeyOf(u"ORPHAN_ENTRY/x")));
}

TEST(HfsParserTest, StopDuringTheSweepKeepsWhatWasFound) {
    Scan s(Sample({}).Build(), ScanMode::Deep, false);
    // The second range is the extents tree's, after the sweep.
    StopAtRange stopper(s.parser.m_bStop, 2);
    // Replaces the sink set by the constructor, which is why the scan was held back until here.
    s.parser.m_hNotifyWnd = &stopper;
    const ScanOutcome outcome = s.parser.Scan(ScanMode::Deep, s.reader.get(), u"ROOT");
    EXPECT_EQ(outcome.result, ScanResult::Stopped);
    // A stop after the sweep costs no entries: the result says Stopped, yet the tree is whole and
    // the status text is the one of a finished scan.
    EXPECT_EQ(s.Paths(), kSamplePaths);
    EXPECT_EQ(outcome.steps[1].text, u"Scanning process Done.");
}

TEST(HfsParserTest, RowTextsAndSavedTimesComeFromTheRecord) {
    HfsImageBuilder b({});
    b.File(16, 2, u"  t.txt ", Bytes(5000, 1));
    // Four different dates show which field feeds which column; the attribute date appears in none
    // of the texts checked below.
    b.Last().createDate = 3'000'000'000u;
    b.Last().contentModDate = 3'100'000'000u;
    b.Last().attributeModDate = 3'200'000'000u;
    b.Last().accessDate = 3'300'000'000u;
    // Octal 100755: the owner may read, write and execute, group and others may read and execute,
    // which the attribute text spells out.
    b.Last().fileMode = 0x81ED;
    b.File(17, 2, u"e", {});
    Scan s(b.Build());
    const EntryColumnTexts texts = s.parser.GetTimesText(16);
    EXPECT_EQ(texts.creationTime, u"01/24/1999  05:20 AM");
    EXPECT_EQ(texts.modificationTime, u"03/26/2002  03:06 PM");
    EXPECT_EQ(texts.accessTime, u"07/27/2008  10:40 AM");
    EXPECT_EQ(texts.attributes, u"-Owner:X-Owner:W-Owner:R-OX-OR-GX-GR");
    // 5000 / 1024 is 4.88; the saving text drops the fraction and gives 4.
    EXPECT_EQ(s.parser.GetSizeText(16), u"4.88 KB");
    EXPECT_EQ(s.parser.SavingSizeText(16), u"4 kb");
    EXPECT_EQ(s.parser.SaveName(16), u"t.txt");
    // Folders show no times.
    EXPECT_EQ(s.parser.GetTimesText(2).creationTime, u"");

    test::MemoryOutputFolder out;
    const DumpResult r = s.parser.Extract(16, out, u"o", u"");
    ASSERT_TRUE(r.ok);
    const auto& file = out.files.at(u"o/t.txt");
    EXPECT_EQ(file.times.creation, HfsSecondsToFileTime(3'000'000'000u));
    EXPECT_EQ(file.times.modification, HfsSecondsToFileTime(3'100'000'000u));
    EXPECT_EQ(file.times.access, HfsSecondsToFileTime(3'300'000'000u));
    EXPECT_EQ(file.bytes.size(), 5000u);
    // An empty file is written, empty, with its times.
    const DumpResult empty = s.parser.Extract(17, out, u"o", u"");
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(out.files.at(u"o/e").closed);
    EXPECT_TRUE(out.files.at(u"o/e").bytes.empty());
    // A file the output folder refuses is reported.
    EXPECT_FALSE(s.parser.Extract(16, out, u"o", u"a/b").ok);
}

TEST(HfsParserTest, HostileSizesStayInsideTheVolume) {
    HfsImageBuilder b({});
    b.File(16, 2, u"huge", Bytes(4096, 1)).File(17, 2, u"ok", Bytes(10, 2));
    std::vector<std::uint8_t> image = b.Build();
    const auto [node, offset] = b.GetLayout().records.at(16);
    // The key of "huge" takes 16 bytes, so `at` is the record body, and the offsets below are
    // those RecordBytes uses: 88 for the size, 100 for the block total, 108 for the block count of
    // the first extent.
    const std::size_t at = static_cast<std::size_t>(b.GetLayout().CatalogNodeOffset(node, 4096, 4096)) + offset + 8 + 8;
    // logicalSize 2^60, totalBlocks and the extent's count 2^32 - 1.
    StoreBe(&image[at + 88], std::uint64_t{1} << 60, 8);
    StoreBe(&image[at + 100], 0xFFFFFFFFu, 4);
    StoreBe(&image[at + 108], 0xFFFFFFFFu, 4);
    Scan s(image);
    test::MemoryOutputFolder out;
    const DumpResult r = s.parser.Extract(16, out, u"o", u"");
    EXPECT_LE(r.bytesWritten, image.size());
    EXPECT_EQ(s.Extracted(u"ok"), Bytes(10, 2));

    // A volume claiming 2^32 - 1 blocks, its catalog almost all of them and a node in each,
    // on a disk of 256 blocks: the catalog ends with the disk, cannot hold that many nodes, and
    // is refused at once instead of read node by node for ever.
    {
        HfsImageBuilder claims = Sample({});
        std::vector<std::uint8_t> bytes = claims.Build();
        const std::uint32_t start = claims.GetLayout().catalogStart;
        StoreBe(&bytes[1024 + 44], 0xFFFFFFFFu, 4);
        // 2^44 bytes are 2^32 nodes of 4096. The fork's size, block total, extent and the tree's
        // node count are raised together, so the claims roughly agree with each other and it is
        // the size of the disk that contradicts them.
        StoreBe(&bytes[1024 + 272], std::uint64_t{1} << 44, 8);
        StoreBe(&bytes[1024 + 272 + 12], 0xFFFFFFFFu - start, 4);
        StoreBe(&bytes[1024 + 272 + 20], 0xFFFFFFFFu - start, 4);
        StoreBe(&bytes[std::size_t{start} * 4096 + 36], 0xFFFFFFFFu - start, 4);
        auto job = std::async(std::launch::async, [&] { return Scan(bytes).outcome.result; });
        ASSERT_EQ(job.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_EQ(job.get(), ScanResult::Failed);
    }

    // A catalog header with node size 0 or not a power of two refuses the catalog.
    for (const std::uint16_t nodeSize : {0, 3000}) {
        std::vector<std::uint8_t> bad = Sample({}).Build();
        HfsImageBuilder layout = Sample({});
        layout.Build();
        // The node size sits 18 bytes into the tree header record, which itself starts at byte 14
        // of the node.
        StoreBe(&bad[std::size_t{layout.GetLayout().catalogStart} * 4096 + 32], nodeSize, 2);
        Scan refused(bad);
        EXPECT_EQ(refused.outcome.result, ScanResult::Failed) << nodeSize;
        EXPECT_TRUE(refused.parser.TopLevelKeys().empty());
    }
}

}  // namespace
}  // namespace vanterra
