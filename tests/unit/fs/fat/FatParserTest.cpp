// Both FAT parsers on volumes built in memory: the walk (root chains, long folders, loops, two
// folders naming one cluster), deleted files, the texts, the times, refusals, the rebuild, and
// names that must not leave the output folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Utf16.h"
#include "engine/disk/MemoryDiskReader.h"
#include "engine/fs/fat/Fat16Class.h"
#include "engine/fs/fat/Fat32Class.h"
#include "engine/scan/ForEachEntry.h"
#include "engine/scan/SaveWalk.h"
#include "tests/support/FsFakes.h"
#include "tests/support/RecordingSinks.h"
#include "tests/support/TempFolder.h"
#include "tests/unit/fs/fat/FatImageBuilder.h"

namespace vanterra {
namespace {

namespace fs = std::filesystem;
using test::FatImageBuilder;
using test::FatSlot;
using test::Named;
using test::ShortSlot;

// Local time a fixed number of minutes east of UTC, without summer time.
class FixedZone final : public LocalTime {
public:
    explicit FixedZone(int minutesEast) : m_minutes(minutesEast) {}
    bool ToLocal(FileTime utc, CivilTime& local) const override {
        return FileTimeToCivil(utc + static_cast<FileTime>(m_minutes) * 60 * kTicksPerSecond, local);
    }
    bool ToUtc(const CivilTime& local, FileTime& utc) const override {
        FileTime ticks = 0;
        if (!CivilToFileTime(local, ticks)) return false;
        utc = ticks - static_cast<FileTime>(m_minutes) * 60 * kTicksPerSecond;
        return true;
    }

private:
    int m_minutes;
};

struct Scanned {
    std::unique_ptr<MemoryDiskReader> reader;
    std::unique_ptr<FatVolumeParser> parser;
    test::RecordingTree tree;
    test::RecordingStatus status;
    test::RecordingProgress progress;
    ScanOutcome outcome;

    Scanned(bool fat32, std::vector<std::uint8_t> bytes) {
        const auto sectors = static_cast<std::int64_t>(bytes.size() / 512);
        reader = std::make_unique<MemoryDiskReader>(std::move(bytes));
        if (fat32)
            parser = std::make_unique<Fat32Class>();
        else
            parser = std::make_unique<Fat16Class>();
        parser->m_pReader = reader.get();
        parser->m_pTree = &tree;
        parser->m_pStatusWnd = &status;
        parser->m_hNotifyWnd = &progress;
        parser->m_volumeInfo = VolumeInfo(fat32 ? u"FAT32" : u"FAT16", 0, VolumeInfo::kSizeTextFound, sectors / 2048, 0);
        parser->m_volumeInfo.m_nTotalSectors = static_cast<std::uint64_t>(sectors);
        parser->SetLocalTime(std::make_unique<FixedZone>(0));
        parser->SetOemTable(Cp437Table());
    }
    Scanned& Standard() {
        outcome = parser->Scan(ScanMode::Standard, reader.get(), u"ROOT");
        return *this;
    }

    // The key of the entry at `path` ("a/b"), -1 when none.
    std::int64_t Find(const std::string& path, bool deleted = false) const {
        std::vector<std::int64_t> level = parser->TopLevelKeys();
        std::string rest = path;
        while (true) {
            const auto slash = rest.find('/');
            const std::string part = rest.substr(0, slash);
            std::int64_t found = -1;
            for (const std::int64_t k : level)
                if (Utf16ToUtf8(parser->Name(k)) == part && (slash != std::string::npos || parser->IsDeleted(k) == deleted))
                    found = k;
            if (found < 0 || slash == std::string::npos) return found;
            level = parser->Children(found);
            rest = rest.substr(slash + 1);
        }
    }
    std::vector<std::string> Names(const std::vector<std::int64_t>& keys) const {
        std::vector<std::string> names;
        for (const std::int64_t k : keys) names.push_back(Utf16ToUtf8(parser->Name(k)));
        return names;
    }
    std::vector<std::uint8_t> Bytes(std::int64_t key) const {
        test::MemoryOutputFolder out;
        parser->Extract(key, out, u"o", u"f");
        return out.files.empty() ? std::vector<std::uint8_t>{} : out.files.begin()->second.bytes;
    }
};

// One volume of each kind with the same tree: a root of two clusters that are not neighbours
// (FAT32), a folder of twelve clusters out of order holding 40 long names, a fragmented file, a
// deleted file, a deleted folder, a label and a hidden system folder.
FatImageBuilder SampleVolume(bool fat32) {
    FatImageBuilder b(fat32);
    std::vector<FatSlot> root = {ShortSlot("FIXT", 0x08, 0, 0)};
    auto add = [&root](const std::vector<FatSlot>& slots) { root.insert(root.end(), slots.begin(), slots.end()); };
    add(Named(u"readme.txt", ShortSlot("README  TXT", 0x20, 10, 5000)));
    add({ShortSlot("DOCS", 0x10, 100, 0, 0x08)});
    add(Named(u"System Volume Information", ShortSlot("SYSTEM~1", 0x16, 30, 0)));
    add(test::AllDeleted(Named(u"deleted file.bin", ShortSlot("DELETE~1BIN", 0x20, 40, 1500))));
    add({test::Deleted(ShortSlot("OLDDIR", 0x10, 50, 0))});
    add(Named(u"frag.dat", ShortSlot("FRAG    DAT", 0x21, 60, 1300)));
    // Enough entries that the FAT32 root takes a second cluster.
    for (int i = 0; i < 4; ++i)
        add(Named(u"root entry number " + Utf8ToUtf16(std::to_string(i)) + u".txt",
                  ShortSlot("ROOTEN~" + std::to_string(i) + "TXT", 0x20, 200 + i, 1)));
    if (fat32)
        b.Directory({2, 9}, root);
    else
        b.Root(root);
    b.File({10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, test::Pattern(5000, 1));
    std::vector<FatSlot> docs = {test::Dot(100), test::DotDot(0)};
    for (int i = 0; i < 40; ++i)
        for (const FatSlot& s : Named(u"Long name number " + Utf8ToUtf16(std::to_string(i)) + u" in docs.txt",
                                      ShortSlot("LN" + std::to_string(10 + i) + "~1  TXT", 0x20, 300 + i, 1)))
            docs.push_back(s);
    b.Directory({100, 103, 101, 102, 104, 105, 106, 107, 108, 109, 110, 111}, docs);
    b.Directory({30}, {test::Dot(30), test::DotDot(0)});
    // The deleted file's chain is zeroed; cluster 42 went to another file since.
    b.File({40, 41, 43}, test::Pattern(1500, 9), false);
    b.SetFat(42, b.EndOfChain());
    // The deleted folder's file keeps its slot; its chain went with the folder.
    b.Directory({50}, {test::Dot(50), test::DotDot(0), ShortSlot("INSIDE  BIN", 0x20, 51, 700)});
    b.SetFat(50, 0);
    b.File({51, 52}, test::Pattern(700, 4), false);
    b.File({60, 62, 61}, test::Pattern(1300, 3));
    return b;
}

TEST(FatParser, StandardScanReadsTheTreeOnBothKinds) {
    for (const bool fat32 : {true, false}) {
        SCOPED_TRACE(fat32 ? "FAT32" : "FAT16");
        Scanned v(fat32, SampleVolume(fat32).Bytes());
        v.Standard();
        EXPECT_EQ(v.outcome.result, ScanResult::Done);
        // The label makes no record; every other top-level entry is shown.
        std::vector<std::string> top = {"readme.txt", "docs       ", "System Volume Information", "deleted file.bin",
                                        "_LDDIR     ", "frag.dat"};
        for (int i = 0; i < 4; ++i) top.push_back("root entry number " + std::to_string(i) + ".txt");
        EXPECT_EQ(v.Names(v.parser->TopLevelKeys()), top);
        std::vector<std::string> tree;
        for (const auto& call : v.tree.calls)
            if (call.what == "insert" && call.parent != kNoTreeItem) tree.push_back(Utf16ToUtf8(call.text));
        EXPECT_EQ(tree, top);

        const std::int64_t docs = v.Find("docs       ");
        ASSERT_GE(docs, 0);
        EXPECT_TRUE(v.parser->IsFolder(docs));
        const auto names = v.Names(v.parser->Children(docs));
        ASSERT_EQ(names.size(), 40u);
        EXPECT_EQ(names.back(), "Long name number 39 in docs.txt");
        EXPECT_TRUE(v.parser->IsFolder(v.Find("System Volume Information")));

        EXPECT_EQ(v.Bytes(v.Find("readme.txt")), test::Pattern(5000, 1));
        EXPECT_EQ(v.Bytes(v.Find("frag.dat")), test::Pattern(1300, 3));
        // Deleted: its clusters from the first on, passing over the one in use.
        const std::int64_t gone = v.Find("deleted file.bin", true);
        ASSERT_GE(gone, 0);
        EXPECT_TRUE(v.parser->IsDeleted(gone));
        EXPECT_EQ(v.Bytes(gone), test::Pattern(1500, 9));
        // A file in a deleted folder is red, though its own slot is not marked.
        const std::int64_t inside = v.Find("_LDDIR     /INSIDE.BIN", true);
        ASSERT_GE(inside, 0);
        EXPECT_TRUE(v.parser->IsDeleted(inside));
        EXPECT_EQ(v.Bytes(inside), test::Pattern(700, 4));
        EXPECT_EQ(v.parser->Size(v.Find("readme.txt")), 5000);
        EXPECT_EQ(Utf16ToUtf8(v.parser->SavingSizeText(v.Find("readme.txt"))), "4 kb");
    }
}

TEST(FatParser, ScanOrdersAndStatusesDifferByKind) {
    Scanned v32(true, SampleVolume(true).Bytes());
    v32.Standard();
    const auto texts32 = v32.status.Texts();
    EXPECT_EQ(texts32.front(), u"Finding Fat32 File And Directory entries recursively....");
    EXPECT_EQ(texts32.back(), u"Tree Structure Created.");
    EXPECT_TRUE(v32.progress.Ranges().empty());
    const ScanOutcome done32 = ScanOutcome::CommonEnd(ScanResult::Done, true, BoxStyle::Titled, u"done...");
    EXPECT_EQ(v32.outcome.steps, done32.steps);

    Scanned v16(false, SampleVolume(false).Bytes());
    v16.Standard();
    EXPECT_EQ(v16.status.Texts().front(), u"Finding Fat16 File And Directory entries recursively....");
    // Linking on 0..1000, then the full bar of 0..100.
    const std::vector<std::pair<std::int64_t, std::int64_t>> ranges = {{0, 1000}, {0, 100}};
    EXPECT_EQ(v16.progress.Ranges(), ranges);
    EXPECT_EQ(v16.progress.Positions().back(), 100);
    const ScanOutcome done16 = ScanOutcome::CommonEnd(ScanResult::Done, false, BoxStyle::Titled, u"done...");
    EXPECT_EQ(v16.outcome.steps, done16.steps);
    bool filling = false;
    for (const auto& t : v16.status.Texts()) filling |= t.starts_with(u"filling entry =");
    EXPECT_TRUE(filling);
}

TEST(FatParser, RefusesWhatIsNotItsKind) {
    const auto patched = [](bool fat32, std::size_t offset, std::uint64_t value, std::size_t width) {
        FatImageBuilder b = SampleVolume(fat32);
        StoreLe(&b.Bytes()[offset], value, width);
        return b.Bytes();
    };
    const struct {
        const char* what;
        bool parserIs32;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"FAT16 volume to the FAT32 parser", true, SampleVolume(false).Bytes()},
        {"FAT32 volume to the FAT16 parser", false, SampleVolume(true).Bytes()},
        {"0 sectors per cluster", true, patched(true, 13, 0, 1)},
        {"0 bytes per sector", false, patched(false, 11, 0, 2)},
        {"3000 bytes per sector", true, patched(true, 11, 3000, 2)},
        {"zero FATs", false, patched(false, 16, 0, 1)},
        {"root cluster past the end", true, patched(true, 44, 900000, 4)},
        {"FAT12", false, FatImageBuilder(false, 4000).Bytes()},
        {"zeros", true, std::vector<std::uint8_t>(1 << 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scanned v(c.parserIs32, c.bytes);
        v.Standard();
        EXPECT_EQ(v.outcome.result, ScanResult::NotThisFileSystem);
        ScanOutcome refusal;
        refusal.Then(EndStep::Kind::EnableBack)
            .Then(EndStep::Kind::Box,
                  c.parserIs32 ? u"Selected Drive is not in Fat32 Format" : u"Selected Drive is not in Fat16 Format",
                  c.parserIs32 ? BoxStyle::Plain : BoxStyle::Titled);
        EXPECT_EQ(v.outcome.steps, refusal.steps);
        EXPECT_TRUE(v.outcome.jobControlsStay);
        EXPECT_TRUE(v.parser->TopLevelKeys().empty());
    }
    // Any OEM name: the block decides.
    FatImageBuilder mswin = SampleVolume(true);
    std::memcpy(&mswin.Bytes()[3], "MSWIN4.1", 8);
    EXPECT_EQ(Scanned(true, mswin.Bytes()).Standard().outcome.result, ScanResult::Done);
}

TEST(FatParser, LoopsAndDamageEndTheWalk) {
    for (const bool fat32 : {true, false}) {
        SCOPED_TRACE(fat32 ? "FAT32" : "FAT16");
        FatImageBuilder b(fat32);
        b.Root({ShortSlot("LOOP", 0x10, 5, 0), ShortSlot("LOOPFILEBIN", 0x20, 7, 4000000000u),
                ShortSlot("NODOT", 0x10, 12, 0), ShortSlot("SELF", 0x10, 14, 0)});
        // Folder 5 -> 6 -> 5, and its entry names the folder itself as a sub-folder.
        // Cluster 5 full, so that no end mark stops the folder before cluster 6.
        std::vector<FatSlot> first = {test::Dot(5), test::DotDot(0)};
        std::vector<std::string> loop;
        for (int i = 0; i < 14; ++i) {
            std::string base = "A" + std::to_string(i);
            base.resize(8, ' ');
            first.push_back(ShortSlot(base + "TXT", 0x20, 0, 0));
            loop.push_back("A" + std::to_string(i) + ".TXT");
        }
        loop.insert(loop.end(), {"B.TXT", "AGAIN      "});
        b.WriteSlots(b.ClusterOffset(5), first);
        b.WriteSlots(b.ClusterOffset(6), {ShortSlot("B       TXT", 0x20, 0, 0), ShortSlot("AGAIN", 0x10, 5, 0)});
        b.SetFat(5, 6);
        b.SetFat(6, 5);
        // A file of 4 GiB - 1 on a loop 7 -> 8 -> 7.
        b.File({7, 8}, test::Pattern(1024, 5));
        b.SetFat(8, 7);
        // A sub-folder without ".": no directory.
        b.Directory({12}, {ShortSlot("HIDDEN  TXT", 0x20, 0, 0)});
        b.Directory({14}, {test::Dot(14), test::DotDot(0), ShortSlot("CHILD", 0x10, 14, 0)});
        Scanned v(fat32, b.Bytes());
        v.Standard();
        EXPECT_EQ(v.outcome.result, ScanResult::Done);
        EXPECT_EQ(v.Names(v.parser->Children(v.Find("LOOP       "))), loop);
        EXPECT_TRUE(v.parser->Children(v.Find("LOOP       /AGAIN      ")).empty());
        EXPECT_TRUE(v.parser->Children(v.Find("NODOT      ")).empty());
        EXPECT_TRUE(v.parser->Children(v.Find("SELF       /CHILD      ")).empty());
        // The file is as long as its chain goes, and says how much of its size it lacks, so
        // the save reports it instead of calling it whole.
        const auto bytes = v.Bytes(v.Find("LOOPFILE.BIN"));
        EXPECT_EQ(bytes, test::Pattern(1024, 5));
        test::MemoryOutputFolder out;
        const DumpResult dumped = v.parser->Extract(v.Find("LOOPFILE.BIN"), out, u"o", u"f");
        EXPECT_TRUE(dumped.ok);
        EXPECT_EQ(dumped.missingBytes, 4000000000u - 1024u);
        const std::vector<SavedFile> saved = SaveFolder(*v.parser, kNoEntryKey, out, u"s", u"");
        const auto loopFile = std::find_if(saved.begin(), saved.end(),
                                           [](const SavedFile& f) { return f.source == u"LOOPFILE.BIN"; });
        ASSERT_NE(loopFile, saved.end());
        EXPECT_TRUE(loopFile->Incomplete());
    }
}

TEST(FatParser, AFolderClusterBelongsToTheLiveTree) {
    FatImageBuilder b(true);
    // /docs held "old" (deleted) in cluster 20, now reused by "newdir"; both name cluster 20.
    b.Root({ShortSlot("DOCS", 0x10, 10, 0)});
    b.Directory({10}, {test::Dot(10), test::DotDot(0), test::Deleted(ShortSlot("OLD", 0x10, 20, 0)),
                       ShortSlot("NEWDIR", 0x10, 20, 0)});
    b.Directory({20}, {test::Dot(20), test::DotDot(10), ShortSlot("KEEP    BIN", 0x20, 21, 3)});
    b.File({21}, {1, 2, 3});
    Scanned v(true, b.Bytes());
    v.Standard();
    const std::vector<std::string> docs = {"_LD        ", "NEWDIR     "};
    EXPECT_EQ(v.Names(v.parser->Children(v.Find("DOCS       "))), docs);
    EXPECT_TRUE(v.parser->Children(v.Find("DOCS       /_LD        ", true)).empty());
    const std::vector<std::string> kept = {"KEEP.BIN"};
    EXPECT_EQ(v.Names(v.parser->Children(v.Find("DOCS       /NEWDIR     "))), kept);

    // A deleted folder whose ".." names another folder's cluster is no longer that folder.
    FatImageBuilder c(true);
    c.Root({test::Deleted(ShortSlot("GONE", 0x10, 20, 0))});
    c.Directory({20}, {test::Dot(20), test::DotDot(33), ShortSlot("OTHER   BIN", 0x20, 21, 3)});
    c.SetFat(20, 0);
    Scanned w(true, c.Bytes());
    w.Standard();
    EXPECT_TRUE(w.parser->Children(w.Find("_ONE       ", true)).empty());
}

TEST(FatParser, TextsAndTimes) {
    FatImageBuilder b(true);
    FatSlot slot = ShortSlot("README  TXT", 0x27, 10, 3);
    // Written 1999-05-06 07:08:08 local; created with 1.5 s more.
    StoreLe(&slot[22], (7 << 11) | (8 << 5) | 4, 2);
    StoreLe(&slot[24], ((1999 - 1980) << 9) | (5 << 5) | 6, 2);
    StoreLe(&slot[14], (7 << 11) | (8 << 5) | 4, 2);
    StoreLe(&slot[16], ((1999 - 1980) << 9) | (5 << 5) | 6, 2);
    slot[13] = 150;
    // Access date 0: no day, no month.
    StoreLe(&slot[18], 0, 2);
    b.Root({slot});
    b.File({10}, {1, 2, 3});
    for (const int minutesEast : {0, 330}) {
        Scanned v(true, b.Bytes());
        v.parser->SetLocalTime(std::make_unique<FixedZone>(minutesEast));
        v.Standard();
        const std::int64_t key = v.Find("README.TXT");
        const EntryColumnTexts texts = v.parser->GetTimesText(key);
        // Stored clocks as they are, whatever the zone.
        EXPECT_EQ(texts.modificationTime, u"05/06/1999  07:08 AM");
        EXPECT_EQ(texts.accessTime, u"00/00/1980 ");
        EXPECT_EQ(texts.attributes, u"-R-H-S-A");
        const FileTimes times = v.parser->GetFileTimes(key);
        CivilTime local{1999, 5, 6, 7, 8, 8, 0};
        FileTime written = 0;
        ASSERT_TRUE(CivilToFileTime(local, written));
        EXPECT_EQ(times.modification, written - static_cast<FileTime>(minutesEast) * 60 * kTicksPerSecond);
        EXPECT_EQ(times.creation, times.modification + 15 * kTicksPerSecond / 10);
        EXPECT_EQ(times.access, 0u);
    }
}

TEST(FatParser, HostileNamesStayInsideTheOutputFolder) {
    FatImageBuilder b(false);
    std::vector<FatSlot> root;
    const std::u16string names[] = {u"..", u"a\\b", u"c:d", u"ctl\x01\x1F.txt", u"../up.txt", u"."};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const auto slots = Named(names[i], ShortSlot("HOSTILE" + std::to_string(i) + "TXT", 0x20,
                                                     static_cast<std::uint32_t>(10 + i), 2));
        root.insert(root.end(), slots.begin(), slots.end());
        b.File({static_cast<std::uint32_t>(10 + i)}, {'o', 'k'});
    }
    b.Root(root);
    Scanned v(false, b.Bytes());
    v.Standard();
    ASSERT_EQ(v.parser->TopLevelKeys().size(), std::size(names));
    const test::TempFolder temp("fat-hostile");
    const fs::path out = temp.Path() / "out";
    fs::create_directories(out);
    const auto output = SystemOutputFolder();
    const auto files = SaveFolder(*v.parser, kNoEntryKey, *output, out.u16string(), u"ROOT/");
    EXPECT_EQ(files.size(), std::size(names));
    for (const SavedFile& f : files) {
        EXPECT_TRUE(f.written.starts_with(out.u16string())) << Utf16ToUtf8(f.written);
        EXPECT_EQ(f.bytes, 2u);
    }
    for (const auto& entry : fs::directory_iterator(temp.Path())) EXPECT_EQ(entry.path(), out);
}

// The rebuild on a FAT32 volume whose FAT starts with the search signature: both copies are
// found, and the tree comes back from either.
FatImageBuilder RebuildVolume() {
    FatImageBuilder b = SampleVolume(true);
    b.SetFat(1, 0xFFFFFFFF);
    return b;
}

TEST(FatParser, RebuildFindsTheCopiesAndRebuildsTheTree) {
    FatImageBuilder b = RebuildVolume();
    Scanned v(true, b.Bytes());
    CandidateResult found = v.parser->FindCandidates(v.reader.get(), 3);
    ASSERT_EQ(found.lists.size(), 1u);
    EXPECT_EQ(found.lists[0].label, u"FAT32_ENTRY");
    EXPECT_EQ(found.lists[0].offsets, (std::vector<std::int64_t>{b.FatOffset(0), b.FatOffset(1)}));
    EXPECT_TRUE(found.boot.valid);
    EXPECT_EQ(found.boot.sectorsPerCluster, 1);
    EXPECT_EQ(v.parser->FindCandidates(v.reader.get(), 1).lists[0].offsets,
              std::vector<std::int64_t>{b.FatOffset(0)});
    v.parser->FindCandidates(v.reader.get(), 3);

    v.outcome = v.parser->Rebuild(AdvancedChoice{1, 1}, u"ROOT");
    EXPECT_EQ(v.outcome.result, ScanResult::Done);
    const ScanOutcome completed =
        ScanOutcome::CommonEnd(ScanResult::Done, true, BoxStyle::Titled, u"Scanning process completed...");
    EXPECT_EQ(v.outcome.steps, completed.steps);
    const auto top = v.Names(v.parser->TopLevelKeys());
    ASSERT_FALSE(top.empty());
    EXPECT_EQ(top.front(), "ORPHAN ENTRY");
    EXPECT_FALSE(v.parser->IsDeleted(v.parser->TopLevelKeys().front()));
    EXPECT_TRUE(v.parser->GetTimesText(v.parser->TopLevelKeys().front()).modificationTime.empty());
    EXPECT_EQ(v.Bytes(v.Find("readme.txt")), test::Pattern(5000, 1));
    EXPECT_EQ(v.Bytes(v.Find("frag.dat")), test::Pattern(1300, 3));
    EXPECT_EQ(v.parser->Children(v.Find("docs       ")).size(), 40u);

    // Back, then Next: the same object rebuilds the same tree.
    const auto first = v.Names(v.parser->TopLevelKeys());
    v.parser->Rebuild(AdvancedChoice{1, 1}, u"ROOT");
    EXPECT_EQ(v.Names(v.parser->TopLevelKeys()), first);

    // Formatted: files read as contiguous clusters.
    v.outcome = v.parser->Rebuild(AdvancedChoice{0, std::nullopt, -1, true}, u"ROOT");
    const auto contiguous = v.Bytes(v.Find("readme.txt"));
    EXPECT_EQ(contiguous, test::Pattern(5000, 1));
}

// The tree a rebuild left, one line an entry: what the tree control was told, then every
// entry's name, marks, size, time and bytes, depth first.
std::vector<std::string> RebuiltTree(const Scanned& v) {
    std::vector<std::string> lines;
    for (const test::TreeCall& c : v.tree.calls)
        lines.push_back(c.what + " " + std::to_string(c.parent) + " " + Utf16ToUtf8(c.text) + " " +
                        std::to_string(c.image) + " " + std::to_string(c.key) + (c.red ? " red" : ""));
    ForEachEntryPath(*v.parser, std::string(), [&](std::int64_t key, const std::string& parent) {
        const std::vector<std::uint8_t> bytes = v.parser->IsFolder(key) ? std::vector<std::uint8_t>{} : v.Bytes(key);
        std::uint64_t sum = 0;
        for (const std::uint8_t b : bytes) sum = sum * 31 + b;
        std::string here = parent + "/" + Utf16ToUtf8(v.parser->Name(key));
        lines.push_back(here + (v.parser->IsDeleted(key) ? " deleted " : " ") + Utf16ToUtf8(v.parser->GetSizeText(key)) +
                        " " + Utf16ToUtf8(v.parser->GetTimesText(key).modificationTime) + " " +
                        std::to_string(bytes.size()) + ":" + std::to_string(sum));
        return here;
    });
    return lines;
}

// The rebuild's last status before it builds the tree: the sweep's count (FAT32) or sector (FAT16).
std::u16string SweepEndStatus(const Scanned& v) {
    const std::vector<std::u16string> texts = v.status.Texts();
    const auto building = std::find(texts.rbegin(), texts.rend(), u"Maintaining directory Structure in AdvanceScanning");
    return building == texts.rend() || std::next(building) == texts.rend() ? u"" : *std::next(building);
}

TEST(FatParser, RebuildAfterTheSearchMatchesOneThatSweepsItself) {
    // The search reads the whole volume and keeps the slots it swept; a rebuild on the same
    // object uses them, whatever sectors per cluster it is given. A fresh parser, and one whose
    // search ended at its last copy, sweep for themselves: every tree must match.
    struct Case {
        bool fat32;
        AdvancedChoice choice;
    };
    const Case cases[] = {
        {true, {0, 1}},  {true, {1, 1}},  {true, {-1, 1}}, {true, {0, std::nullopt, -1, true}},
        {true, {1, 2}},  {true, {0, 8}},  {true, {0, 128}}, {false, {0, 1}},
        {false, {1, 1}}, {false, {7, 1}}, {false, {0, 4}},  {false, {0, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fat32 ? "FAT32" : "FAT16") + " copy " + std::to_string(c.choice.candidate) +
                     " spc " + std::to_string(c.choice.sectorsPerCluster.value_or(0)));
        const FatImageBuilder b = c.fat32 ? RebuildVolume() : SampleVolume(false);
        Scanned searched(c.fat32, b.Bytes());
        const std::vector<std::int64_t> copies = searched.parser->FindCandidates(searched.reader.get(), 3).lists[0].offsets;
        ASSERT_EQ(copies.size(), 2u);
        searched.outcome = searched.parser->Rebuild(c.choice, u"ROOT");
        const std::vector<std::string> tree = RebuiltTree(searched);
        ASSERT_GT(tree.size(), 3u);

        Scanned fresh(c.fat32, b.Bytes());
        fresh.parser->CheckBootSector();
        fresh.parser->m_fatCandidates = copies;
        Scanned endedEarly(c.fat32, b.Bytes());
        EXPECT_EQ(endedEarly.parser->FindCandidates(endedEarly.reader.get(), 2).lists[0].offsets, copies);
        for (Scanned* other : {&fresh, &endedEarly}) {
            other->outcome = other->parser->Rebuild(c.choice, u"ROOT");
            EXPECT_EQ(other->outcome.steps, searched.outcome.steps);
            EXPECT_EQ(other->parser->m_nDataOffset, searched.parser->m_nDataOffset);
            EXPECT_EQ(other->parser->m_foundSlots, searched.parser->m_foundSlots);
            EXPECT_EQ(RebuiltTree(*other), tree);
            // Both sweeps end on the same status and a full bar.
            EXPECT_EQ(SweepEndStatus(*other), SweepEndStatus(searched));
        }

        // Back, then Next: the same object rebuilds the same tree from what it kept.
        searched.tree = test::RecordingTree{};
        EXPECT_EQ(searched.parser->Rebuild(c.choice, u"ROOT").steps, searched.outcome.steps);
        EXPECT_EQ(RebuiltTree(searched), tree);
    }
}

TEST(FatParser, RebuildPlacesTheDataAreaWithoutTheBootSector) {
    for (const bool fat32 : {true, false}) {
        SCOPED_TRACE(fat32 ? "FAT32" : "FAT16");
        FatImageBuilder b = fat32 ? RebuildVolume() : SampleVolume(false);
        std::fill_n(b.Bytes().begin(), 512, 0);
        Scanned v(fat32, b.Bytes());
        const CandidateResult found = v.parser->FindCandidates(v.reader.get(), 3);
        EXPECT_FALSE(found.boot.valid);
        ASSERT_EQ(found.lists[0].offsets.size(), 2u);
        // Without the boot sector, the volume's own value refuses, as does the item 0; 1 rebuilds.
        EXPECT_EQ(v.parser->Rebuild(AdvancedChoice{0, std::nullopt}, u"ROOT").result, ScanResult::Failed);
        EXPECT_EQ(v.parser->Rebuild(AdvancedChoice{0, 0}, u"ROOT").result, ScanResult::Failed);
        EXPECT_EQ(v.parser->Rebuild(AdvancedChoice{0, 1}, u"ROOT").result, ScanResult::Done);
        // Every "." names its own cluster: the data area is where they agree.
        EXPECT_EQ(v.parser->m_nDataOffset, b.ClusterOffset(2));
        EXPECT_EQ(v.Bytes(v.Find("readme.txt")), test::Pattern(5000, 1));
        EXPECT_EQ(v.Bytes(v.Find("deleted file.bin", true)), test::Pattern(1500, 9));
    }
}

TEST(FatParser, RebuildKeepsEveryEntryOnceWithoutTheRootsLinks) {
    // The FAT is gone (no candidate): the root's second cluster and the folders' later
    // clusters are reached by the sweep alone, under "ORPHAN ENTRY".
    FatImageBuilder b = RebuildVolume();
    Scanned v(true, b.Bytes());
    v.parser->FindCandidates(v.reader.get(), 3);
    v.parser->Rebuild(AdvancedChoice{-1, 1}, u"ROOT");
    std::map<std::string, int> seen;
    std::vector<std::int64_t> stack = v.parser->TopLevelKeys();
    while (!stack.empty()) {
        const std::int64_t k = stack.back();
        stack.pop_back();
        ++seen[Utf16ToUtf8(v.parser->Name(k))];
        for (const std::int64_t c : v.parser->Children(k)) stack.push_back(c);
    }
    int docsFiles = 0;
    for (const auto& [name, count] : seen) {
        EXPECT_EQ(count, 1) << name;
        // A name whose long-name slots lie in a cluster the sweep cannot place keeps its short one.
        if (name.starts_with("Long name number") || name.starts_with("LN")) docsFiles += count;
    }
    EXPECT_EQ(docsFiles, 40);
    EXPECT_EQ(seen["readme.txt"], 1);
    EXPECT_EQ(seen["root entry number 3.txt"], 1);
}

// Stops the job the first time the search reports how far it has come.
class StopOnProgress final : public ProgressSink {
public:
    explicit StopOnProgress(Job& job) : m_job(job) {}
    void SetRange(std::int64_t, std::int64_t) override {}
    void SetPosition(std::int64_t position) override {
        if (position > 0) m_job.RequestStop();
    }

private:
    Job& m_job;
};

TEST(FatParser, AStopInTheSearchKeepsTheCopiesFound) {
    // 15 MiB: the copies lie in the first 10 MiB the search reads; a third is looked for after.
    FatImageBuilder b(true, 30000);
    b.SetFat(1, 0xFFFFFFFF);
    Scanned v(true, b.Bytes());
    StopOnProgress stopper(v.parser->m_bStop);
    v.parser->m_hNotifyWnd = &stopper;
    const CandidateResult found = v.parser->FindCandidates(v.reader.get(), 3);
    EXPECT_TRUE(found.stopped);
    EXPECT_EQ(found.lists[0].offsets, (std::vector<std::int64_t>{b.FatOffset(0), b.FatOffset(1)}));
}

TEST(FatParser, RebuildStopsAndRefusesCleanly) {
    FatImageBuilder b = RebuildVolume();
    {
        Scanned v(true, b.Bytes());
        v.parser->m_bStop.RequestStop();
        const CandidateResult found = v.parser->FindCandidates(v.reader.get(), 3);
        EXPECT_TRUE(found.stopped);
        // The parser never clears the job's stop request.
        EXPECT_TRUE(v.parser->m_bStop.StopRequested());
        EXPECT_EQ(v.parser->Rebuild(AdvancedChoice{0, 1}, u"ROOT").result, ScanResult::Stopped);
        EXPECT_TRUE(v.parser->m_bStop.StopRequested());
    }
    for (const std::int64_t sectors : {3, 256, -1}) {
        Scanned v(true, b.Bytes());
        v.parser->FindCandidates(v.reader.get(), 3);
        const ScanOutcome outcome = v.parser->Rebuild(AdvancedChoice{0, sectors}, u"ROOT");
        EXPECT_EQ(outcome.result, ScanResult::Failed) << sectors;
        ScanOutcome refused;
        refused.Then(EndStep::Kind::EnableBack).Then(EndStep::Kind::Status, u"Invalid sectors per cluster selected.");
        EXPECT_EQ(outcome.steps, refused.steps);
        EXPECT_TRUE(v.parser->TopLevelKeys().empty());
        // The tree holds the root item alone.
        EXPECT_EQ(v.tree.calls.back().what, "insert");
        EXPECT_EQ(v.tree.calls.back().parent, kNoTreeItem);
    }
    // FAT16 with a candidate position outside the list: no FAT, chains end at once.
    FatImageBuilder c = SampleVolume(false);
    Scanned w(false, c.Bytes());
    w.parser->FindCandidates(w.reader.get(), 3);
    EXPECT_EQ(w.parser->Rebuild(AdvancedChoice{7, 1}, u"ROOT").result, ScanResult::Done);
    EXPECT_EQ(w.Bytes(w.Find("readme.txt")).size(), 512u);
}

}  // namespace
}  // namespace vanterra
