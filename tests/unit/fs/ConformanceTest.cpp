// The checks every file-system parser passes, one row per parser: the listing sleuthkit gave
// for a real volume, the bytes and times a save of a real disk must write, Stop and Pause in
// every mode the registry offers, and damaged volumes that must end with an outcome, never a
// crash, a hang or a file outside the output folder. A new parser joins with one row.
//
// Its fixtures' expected files hold "entry INODE DELETED d|r SIZE MD5 PATH" rows (fls -r -p
// and icat), and "folder TOP PATH" and "saved TOP PATH SHA256 MTIME STATE" rows for a save of
// each top-level folder TOP into out/TOP; "single TOP PATH" marks a saved row that no folder
// save writes (tests/fixtures/README.md).

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/LocalTime.h"
#include "engine/base/ProgressSink.h"
#include "engine/base/Utf16.h"
#include "engine/disk/BuildDiskReader.h"
#include "engine/disk/MemoryDiskReader.h"
#include "engine/fs/ParserRegistry.h"
#include "engine/scan/AdvancedOffer.h"
#include "engine/scan/ForEachEntry.h"
#include "engine/scan/NameSearch.h"
#include "engine/scan/SaveWalk.h"
#include "tests/support/Fixture.h"
#include "tests/support/RecordingHits.h"
#include "tests/support/FsFakes.h"
#include "tests/support/SavedTree.h"
#include "tests/support/TempFolder.h"
#include "tests/unit/fs/fat/FatPatches.h"
#include "tests/unit/fs/ext/ExtPatches.h"
#include "tests/unit/fs/exfat/ExFatPatches.h"
#include "tests/unit/fs/hfsplus/HfsPatches.h"
#include "tests/unit/fs/ntfs/NtfsPatches.h"

namespace vanterra {
namespace {

namespace fs = std::filesystem;
using Patch = std::function<void(std::vector<std::uint8_t>& volume)>;

struct FixtureImage {
    const char* family;
    const char* archive;
    const char* image;       // a raw volume (start 0) or a disk image the reader choice opens
    std::int64_t startSector;
    const char* expected;    // the expected file beside the archive
};

struct ConformanceRow {
    const char16_t* fileSystem;  // a name the registry knows
    FixtureImage listing;        // a raw volume: listed, and damaged for the hostile variants
    FixtureImage saved;          // a disk whose top-level folders are saved
    Patch loopInTheTree;
    Patch sizePastTheVolume;
    // The file system stores the local clock of the machine that wrote it (FAT): the saved
    // rows hold that clock read as UTC, and a save gives it in the zone the test runs in.
    bool localClock = false;
};

const ConformanceRow kRows[] = {
    {u"ntfs",
     {"ntfs", "a", "a.img", 0, "a.expected"},
     {"ntfs-e2e", "e2e", "ntfs-e2e.vmdk", 2048, "e2e.expected"},
     test::LoopInTheTreeOfA,
     test::SizePastTheVolumeOfA},
    {u"fat32",
     {"fat", "fat32-mkfs", "fat32-mkfs.img", 0, "fat32-mkfs.expected"},
     {"fat", "fat-disk", "fat-disk.vmdk", 2048, "fat32-msdos50.expected"},
     test::LoopInTheTreeOfFat,
     test::SizePastTheVolumeOfFat,
     true},
    {u"fat16",
     {"fat", "fat16", "fat16.img", 0, "fat16.expected"},
     {"fat", "fat-disk", "fat-disk.vmdk", 133120, "fat16-msdos50.expected"},
     test::LoopInTheTreeOfFat,
     test::SizePastTheVolumeOfFat,
     true},
    {u"extX",
     {"ext", "ext4", "ext4.img", 0, "ext4.expected"},
     {"ext", "road", "ext-disk.vmdk", 2048, "road.expected"},
     test::LoopInTheTreeOfExt4,
     test::SizePastTheVolumeOfExt4},
    {u"exFat",
     {"exfat", "exfat", "exfat.img", 0, "exfat.expected"},
     {"exfat", "exfat-disk", "exfat-disk.vmdk", 2048, "exfat-disk.expected"},
     test::LoopInTheTreeOfExFat,
     test::SizePastTheVolumeOfExFat},
    {u"HFS+",
     {"hfsplus", "hfs", "hfs.img", 0, "hfs.expected"},
     {"hfsplus", "hfs", "hfs-disk.vmdk", 2048, "hfs.expected"},
     test::LoopInTheTreeOfHfs,
     test::SizePastTheVolumeOfHfs},
};

// Test names take letters and digits only ("HFS+" is "HFS").
std::string RowName(const testing::TestParamInfo<ConformanceRow>& info) {
    std::string name = Utf16ToUtf8(info.param.fileSystem);
    std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
    return name;
}

std::vector<std::uint8_t> LoadBytes(const FixtureImage& f) {
    return test::FixtureBytes(f.family, f.archive, f.image);
}

// A parser over a volume, as the page wires it (with UTC for the texts).
struct Volume {
    std::unique_ptr<readWriteInterface> reader;
    std::unique_ptr<VolumeParser> parser;

    Volume(const char16_t* fileSystem, std::unique_ptr<readWriteInterface> r, std::int64_t startSector,
           std::int64_t sectors)
        : reader(std::move(r)), parser(MakeParser(fileSystem)) {
        if (!parser) return;
        parser->m_pReader = reader.get();
        parser->m_volumeInfo = VolumeInfo(fileSystem, 0, VolumeInfo::kSizeTextFound, sectors / 2048, startSector);
        parser->m_volumeInfo.m_nTotalSectors = static_cast<std::uint64_t>(sectors);
    }
    static Volume InMemory(const char16_t* fileSystem, std::vector<std::uint8_t> bytes) {
        const auto sectors = static_cast<std::int64_t>(bytes.size() / 512);
        return Volume(fileSystem, std::make_unique<MemoryDiskReader>(std::move(bytes)), 0, sectors);
    }

    // What the mode runs: a scan, or a rebuild from the first candidate (after the candidate
    // search, which is the advanced-options page's job and comes first).
    bool Rebuilds(ScanMode mode) const { return parser->Traits().RunFor(mode) == ModeRun::Rebuild; }
    void Prepare(ScanMode mode) {
        if (Rebuilds(mode)) parser->FindCandidates(reader.get(), 3);
    }
    ScanOutcome Go(ScanMode mode) {
        return Rebuilds(mode) ? parser->Rebuild(AdvancedChoice{0, std::nullopt}, u"ROOT") : parser->Scan(mode, reader.get(), u"ROOT");
    }
    ScanOutcome Run(ScanMode mode) {
        Prepare(mode);
        return Go(mode);
    }
};

// Names compared without trailing blanks, on both sides: a FAT folder's short name keeps the
// blanks that pad it, which no tool shows (and the save trims).
std::string Shown(std::string name) {
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

std::string ShownPath(const std::string& path) {
    std::string shown;
    std::size_t from = 0;
    for (std::size_t slash; (slash = path.find('/', from)) != std::string::npos; from = slash + 1)
        shown += Shown(path.substr(from, slash - from)) + "/";
    return shown + Shown(path.substr(from));
}

// Every entry reached from the top level, with its path of shown names, in tree order.
std::vector<std::pair<std::int64_t, std::string>> Walk(const EntriesView& view) {
    std::vector<std::pair<std::int64_t, std::string>> out;
    ForEachEntryPath(view, std::string(), [&](std::int64_t key, const std::string& parent) {
        out.emplace_back(key, parent + Shown(Utf16ToUtf8(view.Name(key))));
        return out.back().second + "/";
    });
    return out;
}

class Conformance : public testing::TestWithParam<ConformanceRow> {};

// Every entry sleuthkit lists is in the tree at its path, deleted or not, folder or file, with
// its size and bytes. Names with several paths (hard links) need only one of them.
TEST_P(Conformance, ListingMatchesSleuthkit) {
    const ConformanceRow& row = GetParam();
    Volume volume = Volume::InMemory(row.fileSystem, LoadBytes(row.listing));
    ASSERT_NE(volume.parser, nullptr);
    EXPECT_EQ(volume.parser->Scan(ScanMode::Standard, volume.reader.get(), u"ROOT").result, ScanResult::Done);
    const VolumeParser& view = *volume.parser;
    std::multimap<std::string, std::int64_t> byPath;
    for (const auto& [key, path] : Walk(view)) byPath.emplace(path, key);

    struct Entry {
        bool deleted, folder;
        std::int64_t size;
        std::string md5, path;
    };
    std::map<std::string, std::vector<Entry>> byInode;
    for (const auto& f : test::FixtureRows(row.listing.family, row.listing.expected, "entry"))
        if (f.size() >= 6) byInode[f[0]].push_back({f[1] == "1", f[2] == "d", std::stoll(f[3]), f[4], f[5]});
    ASSERT_FALSE(byInode.empty());
    for (const auto& [inode, names] : byInode) {
        SCOPED_TRACE(names.front().path);
        std::int64_t key = kNoEntryKey;
        const Entry* entry = nullptr;
        for (const Entry& e : names) {
            const auto [first, last] = byPath.equal_range(ShownPath(e.path));
            for (auto it = first; it != last && key == kNoEntryKey; ++it)
                if (view.IsDeleted(it->second) == e.deleted) {
                    key = it->second;
                    entry = &e;
                }
        }
        ASSERT_NE(key, kNoEntryKey) << "not listed (inode " << inode << ")";
        EXPECT_EQ(view.IsFolder(key), entry->folder);
        if (entry->folder) continue;
        EXPECT_EQ(view.Size(key), entry->size);
        if (entry->md5 != "-") {
            EXPECT_EQ(test::ExtractedMd5(view, key), entry->md5);
        }
    }
}

// Each top-level folder saved into out/TOP writes exactly the expected files, bytes and
// modification times.
TEST_P(Conformance, SaveWritesTheExpectedTree) {
    const ConformanceRow& row = GetParam();
    auto reader = BuildDiskReader({kImagePageId, ImageKind::Vmdk, false, false, u"SPARSE"}, nullptr);
    ASSERT_TRUE(reader && reader->Open(Utf8ToUtf16(test::FixturePath(row.saved.family, row.saved.archive, row.saved.image))));
    const auto sectors = static_cast<std::int64_t>(reader->TotalSectors()) - row.saved.startSector;
    Volume volume(row.fileSystem, std::move(reader), row.saved.startSector, sectors);
    ASSERT_NE(volume.parser, nullptr);
    EXPECT_EQ(volume.parser->Scan(ScanMode::Standard, volume.reader.get(), u"ROOT").result, ScanResult::Done);
    const test::TempFolder temp("conformance-save");
    const fs::path out = temp.Path() / "out";
    fs::create_directories(out);
    const auto output = SystemOutputFolder();
    std::set<std::string> tops;
    for (const auto& f : test::FixtureRows(row.saved.family, row.saved.expected, "folder")) tops.insert(f.at(0));
    ASSERT_FALSE(tops.empty());
    for (const std::string& top : tops) {
        std::int64_t key = kNoEntryKey;
        for (const std::int64_t k : volume.parser->TopLevelKeys())
            if (Shown(Utf16ToUtf8(volume.parser->Name(k))) == top && !volume.parser->IsDeleted(k)) key = k;
        ASSERT_NE(key, kNoEntryKey) << top;
        std::u16string folder;
        ASSERT_TRUE(output->MakeFolder(out.u16string(), Utf8ToUtf16(top), folder)) << top;
        const auto files = SaveFolder(*volume.parser, key, *output, folder, Utf8ToUtf16(top) + u"/");
        for (const SavedFile& f : files) EXPECT_FALSE(f.Incomplete()) << Utf16ToUtf8(f.source);
    }
    // The road's one-file save is not a folder save.
    std::set<std::string> single;
    for (const auto& f : test::FixtureRows(row.saved.family, row.saved.expected, "single")) single.insert(f.at(1));
    // The zone's offset at the rows' clock (their files share one season).
    std::int64_t zoneSeconds = 0;
    const auto rows = test::SavedRows(row.saved.family, row.saved.expected);
    CivilTime local;
    FileTime asUtc = 0;
    if (row.localClock && !rows.empty() && SystemLocalTime()->ToLocal(rows.front().mtime, local) &&
        CivilToFileTime(local, asUtc))
        zoneSeconds = static_cast<std::int64_t>(asUtc - rows.front().mtime) / static_cast<std::int64_t>(kTicksPerSecond);
    test::ExpectSavedRows(out, row.saved.family, row.saved.expected,
                          [&](const test::SavedRow& saved) { return single.count(saved.path) == 0; }, zoneSeconds);
}

// The search, the recycle-bin pass and the advanced-options page read the parser's rows: each is
// set, and where Advanced mode is offered the page can build its offer from the candidate search
// (a sectors-per-cluster list and a box, whatever copies the search finds), and the search finds
// every listed name.
TEST_P(Conformance, RowsOfTheWalksAndTheAdvancedPage) {
    const ConformanceRow& row = GetParam();
    const ParserRow* registryRow = FindParserRow(row.fileSystem);
    ASSERT_NE(registryRow, nullptr);
    Volume volume = Volume::InMemory(row.fileSystem, LoadBytes(row.listing));
    ASSERT_NE(volume.parser, nullptr);
    const ParserTraits& traits = volume.parser->Traits();
    ASSERT_TRUE(traits.search && traits.recycle && traits.advanced);
    if (registryRow->modes.advanced) {
        ASSERT_NE(*traits.advanced, nullptr);
        const AdvancedOffer offer = BuildOffer(volume.parser->FindCandidates(volume.reader.get(), 3), **traits.advanced);
        EXPECT_FALSE(offer.sectorsPerCluster.empty());
        EXPECT_FALSE(offer.box.empty());
    }
    Volume scanned = Volume::InMemory(row.fileSystem, LoadBytes(row.listing));
    ASSERT_EQ(scanned.parser->Scan(ScanMode::Standard, scanned.reader.get(), u"ROOT").result, ScanResult::Done);
    test::RecordingHits count;
    Job job;
    EXPECT_EQ(SearchNames(*scanned.parser, u"ROOT", u".", job, count), SearchEnd::Finished);
    EXPECT_FALSE(count.hits.empty());
}

// A scan runs in a thread; the test waits for it at most this long before it calls it a hang.
constexpr auto kHangLimit = std::chrono::seconds(120);

TEST_P(Conformance, StopAndPauseAreHonouredInEveryOfferedMode) {
    const ConformanceRow& row = GetParam();
    const ParserRow* registryRow = FindParserRow(row.fileSystem);
    ASSERT_NE(registryRow, nullptr);
    const std::vector<std::uint8_t> bytes = LoadBytes(row.listing);
    for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced, ScanMode::Deep}) {
        if (!registryRow->modes.Offers(mode)) continue;
        SCOPED_TRACE(static_cast<int>(mode));
        {
            // A stop requested before the job starts ends it at its first check.
            Volume volume = Volume::InMemory(row.fileSystem, bytes);
            volume.Prepare(mode);
            volume.parser->m_bStop.RequestStop();
            EXPECT_EQ(volume.Go(mode).result, ScanResult::Stopped);
        }
        {
            // Paused before it starts, the job holds at its first check until released; a stop
            // releases the pause.
            Volume volume = Volume::InMemory(row.fileSystem, bytes);
            volume.Prepare(mode);
            volume.parser->m_bStop.Pause();
            auto job = std::async(std::launch::async, [&] { return volume.Go(mode); });
            EXPECT_EQ(job.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
                << "the job ran on while paused";
            volume.parser->m_bStop.RequestStop();
            ASSERT_EQ(job.wait_for(kHangLimit), std::future_status::ready) << "a stop did not release the pause";
            EXPECT_EQ(job.get().result, ScanResult::Stopped);
        }
    }
}

// Damaged volumes: each ends with an outcome in every offered mode, and a save of the whole
// top level writes only inside the output folder.
TEST_P(Conformance, DamagedVolumesEndCleanly) {
    const ConformanceRow& row = GetParam();
    const ParserRow* registryRow = FindParserRow(row.fileSystem);
    const std::vector<std::uint8_t> original = LoadBytes(row.listing);
    const std::pair<const char*, Patch> variants[] = {
        {"truncated to half", [](std::vector<std::uint8_t>& v) { v.resize(v.size() / 2 / 512 * 512); }},
        {"boot sector zeroed", [](std::vector<std::uint8_t>& v) { std::fill(v.begin(), v.begin() + 512, 0); }},
        {"loop in the tree", row.loopInTheTree},
        {"size past the volume", row.sizePastTheVolume},
    };
    for (const auto& [what, patch] : variants) {
        for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced, ScanMode::Deep}) {
            if (!registryRow->modes.Offers(mode)) continue;
            SCOPED_TRACE(std::string(what) + ", mode " + std::to_string(static_cast<int>(mode)));
            std::vector<std::uint8_t> bytes = original;
            patch(bytes);
            Volume volume = Volume::InMemory(row.fileSystem, std::move(bytes));
            auto job = std::async(std::launch::async, [&] {
                volume.Run(mode);
                Walk(*volume.parser);
            });
            ASSERT_EQ(job.wait_for(kHangLimit), std::future_status::ready) << "the scan hangs";
            job.get();
            const test::TempFolder temp("conformance-hostile");
            const fs::path out = temp.Path() / "out";
            fs::create_directories(out);
            const auto output = SystemOutputFolder();
            auto save = std::async(std::launch::async, [&] {
                return SaveFolder(*volume.parser, kNoEntryKey, *output, out.u16string(), u"ROOT/");
            });
            ASSERT_EQ(save.wait_for(kHangLimit), std::future_status::ready) << "the save hangs";
            for (const SavedFile& f : save.get())
                if (!f.written.empty()) {
                    EXPECT_TRUE(f.written.starts_with(out.u16string())) << Utf16ToUtf8(f.written);
                }
            for (const auto& entry : fs::directory_iterator(temp.Path())) EXPECT_EQ(entry.path(), out);
        }
    }
}

// A size past everything the file system keeps for a file reads the same on every one: the
// file is written as far as its data reaches and reported short by the rest, never called
// whole; every other file is whole. Whatever is written, its bytes and the bytes reported
// missing make the size the list shows.
TEST_P(Conformance, SizePastItsDataIsSavedShort) {
    const ConformanceRow& row = GetParam();
    std::vector<std::uint8_t> bytes = LoadBytes(row.listing);
    row.sizePastTheVolume(bytes);
    Volume volume = Volume::InMemory(row.fileSystem, std::move(bytes));
    ASSERT_EQ(volume.parser->Scan(ScanMode::Standard, volume.reader.get(), u"ROOT").result, ScanResult::Done);
    // Files as long as a damaged size allows are counted, not kept.
    struct CountingOutput final : OutputFolder {
        struct Counted final : OutputFile {
            explicit Counted(std::uint64_t& n) : bytes(n) {}
            bool Write(const void*, std::size_t count) override { return (bytes += count, true); }
            bool SetTimes(const FileTimes&) override { return true; }
            bool Close() override { return true; }
            std::uint64_t& bytes;
        };
        bool MakeFolder(const std::u16string& parent, std::u16string_view name, std::u16string& made) override {
            made = parent + u"/" + std::u16string(name);
            return true;
        }
        std::unique_ptr<OutputFile> MakeFile(const std::u16string& parent, std::u16string_view name,
                                             std::u16string& made) override {
            made = parent + u"/" + std::u16string(name);
            return std::make_unique<Counted>(sizes[made] = 0);
        }
        bool Exists(const std::u16string& parent, std::u16string_view name) override {
            return sizes.count(parent + u"/" + std::u16string(name)) != 0;
        }
        std::map<std::u16string, std::uint64_t> sizes;
    } output;
    std::size_t shortFiles = 0;
    for (const SavedFile& f : SaveFolder(*volume.parser, kNoEntryKey, output, u"out", u"ROOT/")) {
        if (f.outcome != SavedFile::Outcome::Ok) continue;
        SCOPED_TRACE(Utf16ToUtf8(f.source));
        EXPECT_EQ(static_cast<std::int64_t>(f.bytes + f.missingBytes), volume.parser->Size(f.key));
        EXPECT_EQ(output.sizes[f.written], f.bytes);
        if (f.missingBytes > 0) ++shortFiles;
    }
    EXPECT_GT(shortFiles, 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryParser, Conformance, testing::ValuesIn(kRows), RowName);

// Every parser the registry makes has a row here.
TEST(ConformanceTable, CoversEveryRegisteredParser) {
    for (const ParserRow& parserRow : ParserRows()) {
        if (parserRow.make == nullptr) continue;
        bool covered = false;
        for (const ConformanceRow& row : kRows)
            for (const std::u16string_view name : parserRow.names) covered |= name == row.fileSystem;
        EXPECT_TRUE(covered) << Utf16ToUtf8(parserRow.names.front()) << " has no conformance row";
    }
}

}  // namespace
}  // namespace vanterra
