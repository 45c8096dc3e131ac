// The ext parser on volumes made by mke2fs -d and debugfs (tools/fixtures/make-ext.sh): every
// file of the source tree at its path with its size and bytes, whatever the block size, group
// shape, revision or mapping; times, names, links, hard links, stale and deleted entries, moved
// and damaged superblocks, and the outcome's end steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <tuple>

#include "engine/base/Utf16.h"
#include "engine/disk/BuildDiskReader.h"
#include "engine/disk/MemoryDiskReader.h"
#include "engine/fs/ext/ext2Class.h"
#include "engine/scan/ForEachEntry.h"
#include "engine/scan/NameSearch.h"
#include "engine/scan/SaveWalk.h"
#include "tests/support/Fixture.h"
#include "tests/support/FsFakes.h"
#include "tests/support/Md5.h"
#include "tests/support/RecordingHits.h"
#include "tests/support/TempFolder.h"

namespace vanterra {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes LoadImage(const std::string& archive, const std::string& file) {
    return test::FixtureBytes("ext", archive, file);
}

struct SourceFile {
    std::int64_t size;
    std::string md5;
};

// The regular files of a source tree, by path.
std::map<std::string, SourceFile> SourceTree(const std::string& archive, const std::string& tree) {
    std::map<std::string, SourceFile> files;
    for (const auto& f : test::FixtureRows("ext", archive + ".expected", "source"))
        if (f.size() >= 4 && f[0] == tree) files[f[3]] = {std::stoll(f[1]), f[2]};
    return files;
}

struct Scan {
    std::unique_ptr<readWriteInterface> reader;
    ext2Class parser;
    test::RecordingTree tree;
    ScanOutcome outcome;

    explicit Scan(Bytes image, std::int64_t startSector = 0)
        : Scan(std::make_unique<MemoryDiskReader>(std::move(image)), startSector) {}
    Scan(std::unique_ptr<readWriteInterface> r, std::int64_t startSector, std::int64_t sectors = 0) : reader(std::move(r)) {
        parser.m_pReader = reader.get();
        parser.m_pTree = &tree;
        if (sectors == 0) sectors = static_cast<std::int64_t>(reader->TotalSectors()) - startSector;
        parser.m_volumeInfo = VolumeInfo(u"extX", 0, VolumeInfo::kSizeTextFound, sectors / 2048, startSector);
        parser.m_volumeInfo.m_nTotalSectors = static_cast<std::uint64_t>(sectors);
        parser.SetLocalTime(std::make_unique<test::UtcTime>());
        outcome = parser.Scan(ScanMode::Standard, reader.get(), u"ROOT");
    }

    // Every key under "ROOT", with its path ("a/b" for folders too), in tree order.
    std::vector<std::pair<std::int64_t, std::string>> Walk() const {
        std::vector<std::pair<std::int64_t, std::string>> out;
        ForEachEntryPath(parser, std::string(), [&](std::int64_t key, const std::string& parent) {
            out.emplace_back(key, parent + Utf16ToUtf8(parser.Name(key)));
            return out.back().second + "/";
        });
        return out;
    }
    std::map<std::string, std::int64_t> Files() const {
        std::map<std::string, std::int64_t> files;
        for (const auto& [key, path] : Walk())
            if (!parser.IsFolder(key)) files[path] = key;
        return files;
    }
    std::int64_t Key(const std::string& path) const {
        for (const auto& [key, p] : Walk())
            if (p == path) return key;
        return kNoEntryKey;
    }
    std::string Content(std::int64_t key) const {
        test::MemoryOutputFolder out;
        const DumpResult r = parser.Extract(key, out, u"o", u"f");
        if (!r.ok || out.files.empty()) return "failed";
        const auto& b = out.files.begin()->second.bytes;
        return std::string(b.begin(), b.end());
    }
};

// Every file of the tree is listed at its path with its size and bytes; besides them only the
// expected extra files (links) are listed, and no entry is "." or "..".
void ExpectTree(const Scan& scan, const std::map<std::string, SourceFile>& tree, const std::set<std::string>& extra) {
    EXPECT_EQ(scan.outcome.result, ScanResult::Done);
    const auto files = scan.Files();
    for (const auto& [path, source] : tree) {
        SCOPED_TRACE(path);
        const auto it = files.find(path);
        ASSERT_NE(it, files.end()) << "not listed";
        EXPECT_EQ(scan.parser.Size(it->second), source.size);
        EXPECT_EQ(test::ExtractedMd5(scan.parser, it->second), source.md5);
    }
    std::set<std::string> more;
    for (const auto& [path, key] : files)
        if (tree.count(path) == 0) more.insert(path);
    EXPECT_EQ(more, extra);
    for (const auto& [key, path] : scan.Walk()) {
        const std::string name = path.substr(path.rfind('/') + 1);
        EXPECT_TRUE(name != "." && name != "..") << path;
    }
}

const std::set<std::string> kLinks = {"fastlink", "slowlink"};

TEST(ExtFixture, EveryGeometryListsItsWholeTree) {
    const struct {
        const char* archive;
        const char* image;
        const char* tree;
        std::set<std::string> extra;
    } cases[] = {
        {"ext4", "ext4.img", "src", kLinks},                 // 1 KiB blocks, 64-byte descriptors
        {"ext4", "ext4-htree.img", "src", kLinks},           // /big indexed
        {"ext4", "ext4-badsb.img", "src", kLinks},           // only the backups remain
        {"geometry", "ext4-4k.img", "src", kLinks},          // first data block 0, last group partial
        {"geometry", "ext4-small.img", "small", {}},         // under one group
        {"geometry", "ext4-partial.img", "psrc", {}},        // the last inode in use
        {"geometry", "ext2-rev0.img", "small", {}},          // no file types, 128-byte inodes
        {"geometry", "ext4-metabg.img", "msrc", {}},         // descriptors in meta groups
        {"data", "ext2.img", "src2", {}},                    // indirect blocks, a triple one
        {"data", "ext4-inline.img", "isrc", {}},             // inline files and folder
        {"data", "ext4-hardlink.img", "hsrc", {}},           // one file under three names
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        const Scan scan(LoadImage(c.archive, c.image));
        ExpectTree(scan, SourceTree(c.archive, c.tree), c.extra);
    }
}

TEST(ExtFixture, HtreeFolderHoldsEveryName) {
    const Scan scan(LoadImage("ext4", "ext4-htree.img"));
    EXPECT_EQ(scan.parser.Children(scan.Key("big")).size(), 300u);
}

TEST(ExtFixture, LastInodeIsNamed) {
    const Scan scan(LoadImage("geometry", "ext4-partial.img"));
    EXPECT_EQ(scan.parser.m_nInodesCount, 384u);
    EXPECT_TRUE(scan.parser.IsRecord(384));
    EXPECT_FALSE(scan.parser.Name(384).empty());
}

TEST(ExtFixture, StaleAndDeletedEntries) {
    auto tree = SourceTree("ext4", "src");
    tree.erase("d1/k1000.bin");
    const Scan deleted(LoadImage("ext4", "ext4-deleted.img"));
    ExpectTree(deleted, tree, kLinks);

    // The deleted folder "old" still names a.txt's inode; the live root names it b.txt.
    const Scan stale(LoadImage("data", "ext4-staledir.img"));
    const auto source = SourceTree("data", "dsrc");
    ExpectTree(stale, {{"readme.txt", source.at("readme.txt")}, {"b.txt", source.at("old/a.txt")}}, {});
}

TEST(ExtFixture, HardLinkedFileIsListedSavedAndSearchedUnderEveryName) {
    Scan scan(LoadImage("data", "ext4-hardlink.img"));
    const std::vector<std::string> names = {"a.txt", "b_hardlink.txt", "sub/c_hardlink.txt"};
    std::set<std::int64_t> keys;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::int64_t key = scan.Key(name);
        ASSERT_NE(key, kNoEntryKey);
        keys.insert(key);
        EXPECT_EQ(scan.parser.Size(key), 3000);
        EXPECT_EQ(scan.parser.GetTimesText(key).modificationTime, scan.parser.GetTimesText(scan.Key("a.txt")).modificationTime);
    }
    EXPECT_EQ(keys.size(), names.size());
    // Renaming one name leaves the others as they are.
    scan.parser.Rename(scan.Key("b_hardlink.txt"), u"renamed.txt");
    EXPECT_NE(scan.Key("a.txt"), kNoEntryKey);
    EXPECT_NE(scan.Key("sub/c_hardlink.txt"), kNoEntryKey);
    scan.parser.Rename(scan.Key("renamed.txt"), u"b_hardlink.txt");

    const test::TempFolder temp("ext-hardlink");
    const auto output = SystemOutputFolder();
    const auto files = SaveFolder(scan.parser, kExtRootInode, *output, temp.Path().u16string(), u"ROOT/");
    EXPECT_EQ(files.size(), 4u);
    EXPECT_EQ(CountFiles(scan.parser, kExtRootInode), 4);
    const std::string a = scan.Content(scan.Key("a.txt"));
    ASSERT_EQ(a.size(), 3000u);
    for (const std::string& name : names) {
        std::ifstream in(temp.Path() / fs::path(name), std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), a) << name;
    }

    test::RecordingHits hits;
    Job job;
    EXPECT_EQ(SearchNames(scan.parser, u"ROOT", u"hardlink", job, hits), SearchEnd::Finished);
    std::sort(hits.paths.begin(), hits.paths.end());
    EXPECT_EQ(hits.paths, (std::vector<std::string>{"ROOT\\b_hardlink.txt", "ROOT\\sub\\c_hardlink.txt"}));
}

TEST(ExtFixture, LinksHoldTheirTargets) {
    const Scan scan(LoadImage("ext4", "ext4.img"));
    EXPECT_EQ(scan.Content(scan.Key("fastlink")), "readme.txt");
    std::string target;
    for (int i = 0; i < 16; ++i) target += "target";
    EXPECT_EQ(scan.Content(scan.Key("slowlink")), target + "abcd");
    EXPECT_EQ(scan.Key("fifo"), kNoEntryKey);
    EXPECT_TRUE(scan.parser.IsFolder(scan.Key("emptydir")));
    EXPECT_TRUE(scan.parser.Children(scan.Key("emptydir")).empty());
}

TEST(ExtFixture, TimesAsStoredInTwoZones) {
    Scan scan(LoadImage("ext4", "ext4.img"));
    const std::int64_t readme = scan.Key("readme.txt");
    EntryColumnTexts texts = scan.parser.GetTimesText(readme);
    EXPECT_EQ(texts.creationTime, u"02/03/2001  04:05 AM");
    EXPECT_EQ(texts.accessTime, u"01/02/2000  03:04 AM");
    EXPECT_EQ(texts.modificationTime, u"05/06/1999  07:08 AM");
    EXPECT_EQ(texts.attributes, u"-OR-GR-UW-UR");
    scan.parser.SetLocalTime(std::make_unique<test::FixedOffsetTime>(5 * 3600 + 1800));
    texts = scan.parser.GetTimesText(readme);
    EXPECT_EQ(texts.modificationTime, u"05/06/1999  12:38 PM");
    EXPECT_EQ(texts.creationTime, u"02/03/2001  09:35 AM");

    // 2^31 seconds through the epoch bits, with nanoseconds; times set on the written file are UTC.
    const std::int64_t k1000 = scan.Key("d1/k1000.bin");
    FileTime expected = 0;
    ASSERT_TRUE(UnixSecondsToFileTime(std::int64_t{1} << 31, expected));
    EXPECT_EQ(scan.parser.GetFileTimes(k1000).modification, expected + 1234567);
    test::MemoryOutputFolder out;
    ASSERT_TRUE(scan.parser.Extract(k1000, out, u"o", u"").ok);
    EXPECT_EQ(out.files.begin()->second.times.modification, expected + 1234567);
    ASSERT_TRUE(UnixSecondsToFileTime(1700000000, expected));
    EXPECT_EQ(out.files.begin()->second.times.creation, expected);
}

TEST(ExtFixture, NamesStayExactAndSaveInsideTheFolder) {
    const Scan scan(LoadImage("ext4", "ext4.img"));
    EXPECT_NE(scan.Key("Ünïcödé ñame.txt"), kNoEntryKey);
    EXPECT_NE(scan.Key("back\\slash.txt"), kNoEntryKey);
    const test::TempFolder temp("ext-save");
    const fs::path out = temp.Path() / "out";
    fs::create_directories(out);
    const auto output = SystemOutputFolder();
    // Save on "ROOT" saves the whole volume.
    ASSERT_TRUE(scan.parser.IsSaveableFolder(kExtRootInode));
    const auto files = SaveFolder(scan.parser, kExtRootInode, *output, out.u16string(), u"ROOT/");
    std::size_t written = 0;
    for (const SavedFile& f : files) {
        EXPECT_FALSE(f.Incomplete()) << Utf16ToUtf8(f.source);
        EXPECT_TRUE(f.written.starts_with(out.u16string())) << Utf16ToUtf8(f.written);
        written += f.written.empty() ? 0 : 1;
    }
    EXPECT_EQ(written, SourceTree("ext4", "src").size() + kLinks.size());
    for (const auto& entry : fs::directory_iterator(temp.Path())) EXPECT_EQ(entry.path(), out);
    std::ifstream unicode(out / fs::path(u8"Ünïcödé ñame.txt"), std::ios::binary);
    EXPECT_TRUE(unicode.good());
}

TEST(ExtFixture, VolumesWhereTheyAreFound) {
    // Behind a 512-byte prefix the primary superblock lies at 1536: the volume starts at 512.
    Bytes shifted(512, 0);
    const Bytes image = LoadImage("ext4", "ext4.img");
    shifted.insert(shifted.end(), image.begin(), image.end());
    const Scan moved(std::move(shifted));
    EXPECT_EQ(moved.parser.m_nVolumeOrigin, 512);
    ExpectTree(moved, SourceTree("ext4", "src"), kLinks);
    // With the primary zeroed, the copy in group 1 places the volume at its start.
    const Scan backup(LoadImage("ext4", "ext4-badsb.img"));
    EXPECT_EQ(backup.parser.m_nSuperblockOffset, 8193 * 1024);
    EXPECT_EQ(backup.parser.m_nVolumeOrigin, 0);

    // The empty ext4 volumes of the disk fixtures: 32 MiB in an MBR's logical volume, 1 MiB
    // (under one group, no journal) in a primary one, 40 MiB in the exported disk's logical one.
    const struct {
        const char* family;
        const char* archive;
        const char* image;
        std::int64_t start, sectors;
    } disks[] = {
        {"disk", "mbr", "monolithicSparse/disk.vmdk", 10487808, 65536},
        {"disk", "gap", "gap.raw", 63488, 2048},
        {"parts", "disk", "parts.vmdk", 315392, 81920},
    };
    for (const auto& d : disks) {
        SCOPED_TRACE(d.image);
        const bool raw = std::string(d.image).ends_with(".raw");
        auto reader = BuildDiskReader({kImagePageId, ImageKind::Vmdk, false, false, raw ? u"FLAT" : u"SPARSE"}, nullptr);
        ASSERT_TRUE(reader && reader->Open(Utf8ToUtf16(test::FixturePath(d.family, d.archive, d.image))));
        const Scan scan(std::move(reader), d.start, d.sectors);
        EXPECT_EQ(scan.outcome.result, ScanResult::Done);
        EXPECT_EQ(scan.Walk().size(), 1u);
        EXPECT_EQ(Utf16ToUtf8(scan.parser.Name(scan.parser.TopLevelKeys().at(0))), "lost+found");
    }
}

TEST(ExtFixture, EndStepsAreTheSameForEveryOutcomeButTheBox) {
    const Scan sound(LoadImage("ext4", "ext4.img"));
    const Scan zeros(Bytes(1 << 20, 0));
    using K = EndStep::Kind;
    const auto steps = [](const char16_t* box) {
        return std::vector<EndStep>{{K::Placeholders, BoxStyle::Titled, u""},
                                    {K::ExpandRoot, BoxStyle::Titled, u""},
                                    {K::EnableBack, BoxStyle::Titled, u""},
                                    {K::Status, BoxStyle::Titled, u"Processing done..."},
                                    {K::Box, BoxStyle::Plain, box},
                                    {K::HideProgress, BoxStyle::Titled, u""}};
    };
    EXPECT_EQ(sound.outcome.result, ScanResult::Done);
    EXPECT_EQ(sound.outcome.steps, steps(u"done.."));
    EXPECT_EQ(zeros.outcome.result, ScanResult::NotThisFileSystem);
    EXPECT_EQ(zeros.outcome.steps, steps(u"Selected Drive is not in ext Format"));
    EXPECT_TRUE(zeros.tree.calls.empty());
    // The tree: "ROOT" with its key at the top, the root's folders and files under it in
    // descending inode order, then the root expanded.
    ASSERT_GE(sound.tree.calls.size(), 3u);
    EXPECT_EQ(sound.tree.calls.front().text, u"ROOT");
    EXPECT_EQ(sound.tree.calls.front().key, kExtRootInode);
    EXPECT_EQ(sound.tree.calls.back().what, "expand");
    std::vector<std::int64_t> keys;
    for (const auto& call : sound.tree.calls)
        if (call.what == "insert" && call.parent == sound.tree.calls.front().item) keys.push_back(call.key);
    EXPECT_EQ(keys, sound.parser.TopLevelKeys());
    EXPECT_TRUE(std::is_sorted(keys.rbegin(), keys.rend()));
    EXPECT_EQ(keys.size(), 12u);  // 13 names in the root, the FIFO not listed
}

// Asks the job to stop at the first progress position of the second step that shows progress,
// the naming of the directories: the first one, the root, is then named.
class StopInTheNaming final : public ProgressSink {
public:
    explicit StopInTheNaming(Job& job) : m_job(job) {}
    void SetRange(std::int64_t, std::int64_t) override { ++m_ranges; }
    void SetPosition(std::int64_t) override {
        if (m_ranges == 2) m_job.RequestStop();
    }

private:
    Job& m_job;
    int m_ranges = 0;
};

TEST(ExtFixture, StopEndsTheRunningStepAndTheLaterOnesRunOnWhatWasFound) {
    const Bytes image = LoadImage("ext4", "ext4.img");
    const auto scan = [&](bool stopBefore, bool stopInNaming) {
        auto parser = std::make_unique<ext2Class>();
        auto reader = std::make_unique<MemoryDiskReader>(image);
        parser->m_pReader = reader.get();
        parser->m_volumeInfo.m_strSize = u"64  MB";
        parser->m_volumeInfo.m_nTotalSectors = 131072;
        StopInTheNaming stopper(parser->m_bStop);
        if (stopInNaming) parser->m_hNotifyWnd = &stopper;
        if (stopBefore) parser->m_bStop.RequestStop();
        const ScanResult result = parser->Scan(ScanMode::Standard, reader.get(), u"ROOT").result;
        std::set<std::u16string> names;
        for (const std::int64_t key : parser->TopLevelKeys()) names.insert(parser->Name(key));
        return std::make_tuple(result, names, parser->m_inodes.size());
    };
    const auto [soundResult, sound, soundRecords] = scan(false, false);
    ASSERT_EQ(soundResult, ScanResult::Done);
    // Stopped before it began, the search for the superblock ends at once: nothing was read,
    // and the end still came.
    const auto [beforeResult, before, beforeRecords] = scan(true, false);
    EXPECT_EQ(beforeResult, ScanResult::Stopped);
    EXPECT_TRUE(before.empty());
    EXPECT_EQ(beforeRecords, 0u);
    // Stopped while the directories name their entries, after the root's: what was named is
    // still linked and shown, the root's entries whole, the names in folders below not.
    const auto [namingResult, naming, namingRecords] = scan(false, true);
    EXPECT_EQ(namingResult, ScanResult::Stopped);
    EXPECT_EQ(naming, sound);
    EXPECT_LT(namingRecords, soundRecords);
}

}  // namespace
}  // namespace vanterra
