// Both FAT parsers on volumes made by mkfs.fat and mtools (tests/fixtures/fat), against what
// sleuthkit lists on them: the Standard walk, and the rebuild from each copy of the FAT.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/base/Utf16.h"
#include "engine/disk/FatBootSector.h"
#include "engine/disk/MemoryDiskReader.h"
#include "engine/fs/fat/Fat16Class.h"
#include "engine/fs/fat/Fat32Class.h"
#include "engine/scan/ForEachEntry.h"
#include "tests/support/Fixture.h"
#include "tests/support/FsFakes.h"
#include "tests/support/SavedTree.h"
#include "tests/support/TempFolder.h"

namespace vanterra {
namespace {

struct Archive {
    const char* name;
    bool fat32;
};

// An "entry" row of the archive's expected file.
struct Entry {
    bool deleted = false;
    bool folder = false;
    std::int64_t size = 0;
    std::string md5;
};

std::string Shown(const std::string& path) {
    std::string shown, part;
    for (const char c : path + "/") {
        if (c != '/') {
            part.push_back(c);
            continue;
        }
        while (!part.empty() && part.back() == ' ') part.pop_back();
        shown += (shown.empty() ? "" : "/") + part;
        part.clear();
    }
    return shown;
}

struct Volume {
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<MemoryDiskReader> reader;
    std::unique_ptr<FatVolumeParser> parser;

    explicit Volume(const Archive& a) {
        bytes = test::FixtureBytes("fat", a.name, std::string(a.name) + ".img");
        reader = std::make_unique<MemoryDiskReader>(bytes);
        if (a.fat32)
            parser = std::make_unique<Fat32Class>();
        else
            parser = std::make_unique<Fat16Class>();
        parser->m_pReader = reader.get();
        const auto sectors = static_cast<std::int64_t>(bytes.size() / 512);
        parser->m_volumeInfo = VolumeInfo(a.fat32 ? u"FAT32" : u"FAT16", 0, VolumeInfo::kSizeTextFound, sectors / 2048, 0);
        parser->m_volumeInfo.m_nTotalSectors = static_cast<std::uint64_t>(sectors);
        parser->SetLocalTime(std::make_unique<test::UtcTime>());
        parser->SetOemTable(Cp437Table());
    }

    // Every entry under the top level with its shown path, in tree order.
    std::vector<std::pair<std::int64_t, std::string>> Walk() const {
        std::vector<std::pair<std::int64_t, std::string>> out;
        ForEachEntryPath(*parser, std::string(), [&](std::int64_t key, const std::string& parent) {
            out.emplace_back(key, Shown(parent + Utf16ToUtf8(parser->Name(key))));
            return out.back().second + "/";
        });
        return out;
    }
};

std::map<std::string, Entry> Entries(const Archive& a) {
    std::map<std::string, Entry> rows;
    for (const auto& f : test::FixtureRows("fat", std::string(a.name) + ".expected", "entry"))
        if (f.size() >= 6) rows[f[5]] = {f[1] == "1", f[2] == "d", std::stoll(f[3]), f[4]};
    return rows;
}

// Checks one entry of ours against sleuthkit's row. fls marks everything in an unallocated
// folder deleted, so the mark is compared on files.
void ExpectEntry(const VolumeParser& view, std::int64_t key, const Entry& e) {
    EXPECT_EQ(view.IsFolder(key), e.folder);
    if (e.folder) return;
    EXPECT_EQ(view.IsDeleted(key), e.deleted);
    EXPECT_EQ(view.Size(key), e.size);
    if (e.md5 != "-") {
        EXPECT_EQ(test::ExtractedMd5(view, key), e.md5);
    }
}

const Archive kStandard[] = {
    {"fat32-mkfs", true}, {"fat16", false}, {"fat32-msdos50", true}, {"fat16-msdos50", false}, {"fat32-s8", true},
};

TEST(FatFixture, StandardScanListsWhatSleuthkitLists) {
    for (const Archive& a : kStandard) {
        SCOPED_TRACE(a.name);
        Volume v(a);
        ASSERT_EQ(v.parser->Scan(ScanMode::Standard, v.reader.get(), u"ROOT").result, ScanResult::Done);
        const auto expected = Entries(a);
        ASSERT_FALSE(expected.empty());
        const auto walked = v.Walk();
        std::map<std::string, std::int64_t> ours;
        for (const auto& [key, path] : walked) EXPECT_TRUE(ours.emplace(path, key).second) << "listed twice: " << path;
        for (const auto& [path, e] : expected) {
            SCOPED_TRACE(path);
            const auto it = ours.find(path);
            ASSERT_NE(it, ours.end()) << "not listed";
            ExpectEntry(*v.parser, it->second, e);
        }
        EXPECT_EQ(walked.size(), expected.size());
        // A folder of 120 long names over many fragmented clusters comes whole.
        const auto docs = ours.find("docs");
        ASSERT_NE(docs, ours.end());
        int longNames = 0;
        for (const std::int64_t child : v.parser->Children(docs->second))
            longNames += Utf16ToUtf8(v.parser->Name(child)).starts_with("Long name number ");
        EXPECT_EQ(longNames, 120);
    }
}

TEST(FatFixture, RebuildFromEitherCopyKeepsEveryEntryOnce) {
    for (const Archive& a : {Archive{"fat32-msdos50", true}, Archive{"fat16-msdos50", false}}) {
        SCOPED_TRACE(a.name);
        Volume v(a);
        const FatBootSector boot = DecodeFatBootSector(ByteView(v.bytes.data(), 512));
        ASSERT_TRUE(boot.valid);
        // The copies sigfind finds, in volume order; the first alone when one is asked for.
        const CandidateResult found = v.parser->FindCandidates(v.reader.get(), 3);
        EXPECT_EQ(found.lists.at(0).offsets, (std::vector<std::int64_t>{boot.fatOffset, boot.fatOffset + boot.fatBytes}));
        EXPECT_TRUE(found.boot.valid);
        EXPECT_EQ(found.boot.sectorsPerCluster, boot.sectorsPerCluster);
        EXPECT_EQ(v.parser->FindCandidates(v.reader.get(), 1).lists.at(0).offsets,
                  std::vector<std::int64_t>{boot.fatOffset});
        v.parser->FindCandidates(v.reader.get(), 3);
        const auto expected = Entries(a);
        std::vector<std::string> first;
        for (const std::int64_t copy : {0, 1}) {
            SCOPED_TRACE(copy);
            ASSERT_EQ(v.parser->Rebuild(AdvancedChoice{copy, std::nullopt}, u"ROOT").result, ScanResult::Done);
            const auto walked = v.Walk();
            ASSERT_FALSE(walked.empty());
            EXPECT_EQ(walked.front().second, "ORPHAN ENTRY");
            EXPECT_FALSE(v.parser->IsDeleted(walked.front().first));
            // Each entry once: at its own path, or (past the rebuild's chain caps, or with its
            // long name in a cluster the sweep cannot place) under "ORPHAN ENTRY".
            std::map<std::string, std::int64_t> ours;
            std::set<std::int64_t> orphans;
            for (const auto& [key, path] : walked) {
                EXPECT_TRUE(ours.emplace(path, key).second) << "listed twice: " << path;
                if (path.starts_with("ORPHAN ENTRY/")) orphans.insert(key);
            }
            std::size_t placed = 0;
            for (const auto& [path, e] : expected) {
                const auto it = ours.find(path);
                if (it == ours.end()) continue;
                ++placed;
                SCOPED_TRACE(path);
                ExpectEntry(*v.parser, it->second, e);
            }
            EXPECT_EQ(placed + orphans.size(), expected.size());
            std::vector<std::string> paths;
            for (const auto& [key, path] : walked) paths.push_back(path);
            if (copy == 0)
                first = paths;
            else
                EXPECT_EQ(paths, first) << "the copies give other trees";
        }
    }
}

// Local time a fixed number of minutes east of UTC.
class FixedZone final : public LocalTime {
public:
    explicit FixedZone(int minutesEast) : m_offset(static_cast<FileTime>(minutesEast) * 60 * kTicksPerSecond) {}
    bool ToLocal(FileTime utc, CivilTime& local) const override { return FileTimeToCivil(utc + m_offset, local); }
    bool ToUtc(const CivilTime& local, FileTime& utc) const override {
        if (!CivilToFileTime(local, utc)) return false;
        utc -= m_offset;
        return true;
    }

private:
    FileTime m_offset;
};

TEST(FatFixture, TimesAreTheStoredClockInTheSystemsZone) {
    const Archive a{"fat32-msdos50", true};
    for (const int minutesEast : {0, 330}) {
        SCOPED_TRACE(minutesEast);
        Volume v(a);
        v.parser->SetLocalTime(std::make_unique<FixedZone>(minutesEast));
        ASSERT_EQ(v.parser->Scan(ScanMode::Standard, v.reader.get(), u"ROOT").result, ScanResult::Done);
        std::int64_t readme = -1;
        for (const auto& [key, path] : v.Walk())
            if (path == "readme.txt") readme = key;
        ASSERT_GE(readme, 0);
        // Written at 07:08:09, stored at two-second steps as 07:08:08; the list shows the clock.
        EXPECT_EQ(v.parser->GetTimesText(readme).modificationTime, u"05/06/1999  07:08 AM");
        FileTime clock = 0;
        ASSERT_TRUE(CivilToFileTime(CivilTime{1999, 5, 6, 7, 8, 8, 0}, clock));
        EXPECT_EQ(v.parser->GetFileTimes(readme).modification,
                  clock - static_cast<FileTime>(minutesEast) * 60 * kTicksPerSecond);
    }
}

TEST(FatFixture, AFolderClusterTwoFoldersNameIsTheLiveOnes) {
    // A folder made and deleted in docs, then a new folder that took its cluster.
    const Archive a{"fat32-reuse", true};
    Volume v(a);
    ASSERT_EQ(v.parser->Scan(ScanMode::Standard, v.reader.get(), u"ROOT").result, ScanResult::Done);
    std::map<std::string, std::int64_t> paths;
    for (const auto& [key, path] : v.Walk()) paths.emplace(path, key);
    const auto file = paths.find("docs/New folder with a long name/new.txt");
    ASSERT_NE(file, paths.end()) << "the live folder lost its file";
    EXPECT_FALSE(v.parser->IsDeleted(file->second));
    EXPECT_EQ(test::ExtractedMd5(*v.parser, file->second), Entries(a).at("docs/New folder with a long name/new.txt").md5);
    int deleted = 0;
    for (const std::int64_t child : v.parser->Children(paths.at("docs")))
        if (v.parser->IsFolder(child) && v.parser->IsDeleted(child)) {
            ++deleted;
            EXPECT_TRUE(v.parser->Children(child).empty()) << "a deleted folder read a cluster the live tree holds";
        }
    EXPECT_EQ(deleted, 1);
}

// Quick-formatted volumes: the FATs and the root are new, the folders' clusters and the data
// old. Formatted on, files are read as contiguous clusters: a file of one cluster comes back
// as it was written.
TEST(FatFixture, ADeletedFileWhoseFirstClusterIsInUseIsOverwrittenNotReadElsewhere) {
    // A.TXT deleted, C.BIN written over its first cluster, D.BIN written after C and deleted:
    // the clusters after A's first are free and hold D's bytes, which are never A's.
    const Archive a{"fat16-overwritten", false};
    Volume v(a);
    ASSERT_EQ(v.parser->Scan(ScanMode::Standard, v.reader.get(), u"ROOT").result, ScanResult::Done);
    std::map<std::string, std::int64_t> paths;
    for (const auto& [key, path] : v.Walk()) paths.emplace(path, key);
    ASSERT_EQ(paths.count("_.TXT"), 1u);
    const std::int64_t gone = paths.at("_.TXT");
    EXPECT_TRUE(v.parser->IsDeleted(gone));
    EXPECT_EQ(v.parser->Size(gone), 3000);
    test::MemoryOutputFolder out;
    const DumpResult r = v.parser->Extract(gone, out, u"o", u"");
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.overwritten);
    EXPECT_EQ(r.bytesWritten, 0u);
    EXPECT_EQ(r.missingBytes, 3000u);
    ASSERT_EQ(out.files.size(), 1u);
    EXPECT_TRUE(out.files.begin()->second.bytes.empty());
    EXPECT_NE(out.files.begin()->second.times.modification, 0u);
    // The live file and the other deleted one, whose first cluster is free, come out whole.
    const auto rows = Entries(a);
    for (const char* path : {"DIR1/C.BIN", "DIR1/_.BIN"}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(paths.count(path), 1u);
        EXPECT_EQ(test::ExtractedMd5(*v.parser, paths.at(path)), rows.at(path).md5);
        test::MemoryOutputFolder whole;
        const DumpResult w = v.parser->Extract(paths.at(path), whole, u"o", u"");
        EXPECT_FALSE(w.overwritten);
        EXPECT_EQ(w.missingBytes + w.zeroBytes, 0u);
    }
}

TEST(FatFixture, RebuildOfAQuickFormatKeepsFilesOnce) {
    const struct {
        Archive archive;
        std::optional<std::int64_t> sectorsPerCluster;  // none: the boot sector's
    } cases[] = {{{"fat32-quick", true}, std::nullopt}, {{"fat16-quick", false}, std::nullopt}, {{"fat32-quick-s8", true}, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive.name);
        Volume v(c.archive);
        const CandidateResult found = v.parser->FindCandidates(v.reader.get(), 3);
        ASSERT_FALSE(found.lists.at(0).offsets.empty());
        ASSERT_EQ(v.parser->Rebuild(AdvancedChoice{0, c.sectorsPerCluster, -1, true}, u"ROOT").result, ScanResult::Done);
        const std::int64_t clusterBytes = v.parser->m_nClusterBytes;
        std::map<std::string, std::string> sources;  // name -> sha256, for names that appear once
        std::set<std::string> repeated;
        for (const auto& f : test::FixtureRows("fat", std::string(c.archive.name) + ".expected", "source")) {
            if (f.size() < 3 || std::stoll(f[1]) > clusterBytes || std::stoll(f[1]) == 0) continue;
            const std::string name = f[0].substr(f[0].rfind('/') + 1);
            if (!sources.emplace(name, f[2]).second) repeated.insert(name);
        }
        const test::TempFolder temp("fat-quick");
        const auto output = SystemOutputFolder();
        std::set<std::string> paths;
        int checked = 0;
        const auto walked = v.Walk();
        ASSERT_FALSE(walked.empty());
        EXPECT_EQ(walked.front().second, "ORPHAN ENTRY");
        EXPECT_FALSE(v.parser->IsDeleted(walked.front().first));
        for (const auto& [key, path] : walked) {
            EXPECT_TRUE(paths.insert(path).second) << "listed twice: " << path;
            const std::string name = path.substr(path.rfind('/') + 1);
            const auto source = sources.find(name);
            if (v.parser->IsFolder(key) || v.parser->IsDeleted(key) || source == sources.end() || repeated.count(name))
                continue;
            const DumpResult written = v.parser->Extract(key, *output, temp.Path().u16string(), Utf8ToUtf16("f" + std::to_string(checked)));
            ASSERT_TRUE(written.ok) << path;
            EXPECT_EQ(test::Sha256Of(std::filesystem::path(written.path)), source->second) << path;
            ++checked;
        }
        EXPECT_GT(checked, 0);
    }
}

}  // namespace
}  // namespace vanterra
