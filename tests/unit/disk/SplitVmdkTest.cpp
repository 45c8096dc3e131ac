// Split-name mode: finding the numbered extent files of a split VMDK from one of their names.

#include "engine/disk/FileReadSeekVmdkSplit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Utf16.h"
#include "engine/base/NumberText.h"
#include "tests/support/Fixture.h"
#include "tests/support/RecordingSinks.h"
#include "tests/support/TestImages.h"

namespace vanterra {
namespace {

using test::Bytes;

// Writes series of numbered extent files into a temporary folder, opens one of them by name and
// checks that the reader finds the rest. The disk type has to be set before Open, which collects
// the files, puts them in order and sends any complaint to the message sink. A successful open is
// judged by comparing the bytes read with the files' sectors joined in number order, a refused one
// by the exact messages and a size of 0. The large fixture disk is read in both split-name and
// descriptor mode, which must agree on its contents.
const std::u16string kNotSplit =
    u"Possibly not a split file . Go back and try without checking the split check box";

struct SplitFile {
    std::string name;
    Bytes disk;       // the sectors this file holds
    // Decides how WriteFiles stores the sectors: wrapped in a sparse image, or raw as a flat
    // extent.
    bool sparse = true;
};

// The reader is given a plain pointer to the sink. The sink is declared first and so destroyed
// last, and it lives on the heap, so moving an Opened leaves that pointer valid.
struct Opened {
    std::unique_ptr<test::RecordingMessages> sink = std::make_unique<test::RecordingMessages>();
    std::unique_ptr<FileReadSeekVmdkSplit> reader;
    bool ok = false;
};

Opened OpenSplit(const std::filesystem::path& path, const std::u16string& type = u"SPARSE") {
    Opened result;
    result.reader = std::make_unique<FileReadSeekVmdkSplit>(result.sink.get());
    result.reader->SetDiskType(type);
    result.ok = result.reader->Open(path.u16string());
    return result;
}

// sub is put in front of the name as it stands, so it has to end with its own slash or be empty.
void WriteFiles(const test::TempFolder& folder, const std::string& sub, const std::vector<SplitFile>& files) {
    for (const SplitFile& f : files)
        folder.Write(sub + f.name, f.sparse ? test::BuildSparseVmdk(f.disk) : f.disk);
}

// The order of the list is the order of the expected disk, so callers list files by ascending
// number.
Bytes Joined(const std::vector<SplitFile>& files) {
    Bytes disk;
    for (const SplitFile& f : files) disk.insert(disk.end(), f.disk.begin(), f.disk.end());
    return disk;
}

void ExpectReadsAs(const readWriteInterface& reader, const Bytes& disk) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(reader.TotalSectors(), disk.size() / 512);
    Bytes got(disk.size());
    EXPECT_TRUE(reader.ReadAt(0, got.data(), got.size()));
    EXPECT_TRUE(got == disk);
    // The filler shows that the reader itself wrote the zeros past the end. A read that runs over
    // the end returns false, yet still delivers the sector that exists and clears the rest.
    Bytes tail(1024, 0xCC);
    EXPECT_FALSE(reader.ReadAt(static_cast<std::int64_t>(disk.size()) - 512, tail.data(), tail.size()));
    EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 512, disk.end() - 512));
    EXPECT_EQ(Bytes(tail.begin() + 512, tail.end()), Bytes(512, 0));
}

TEST(SplitVmdkTest, FindsNumberedFilesInOrderFromAnyOfThem) {
    struct Case {
        const char* what;
        std::string folder;       // may contain "-", which must not count
        std::vector<SplitFile> files;
        std::string chosen;
        std::u16string type;
    };
    const std::vector<SplitFile> three = {{"disk-s001.vmdk", test::PatternDisk(256, 1)},
                                          {"disk-s002.vmdk", test::PatternDisk(256, 2)},
                                          {"disk-s003.vmdk", test::PatternDisk(100, 3)}};
    std::vector<SplitFile> twelve;
    // The number is padded to three digits, giving disk-s001 up to disk-s012.
    for (int i = 1; i <= 12; ++i)
        twelve.push_back({"disk-s0" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".vmdk",
                          test::PatternDisk(16, static_cast<std::uint32_t>(i))});
    // The expected disks are the files' sectors in sequence: 256 + 256 + 100 = 612 for the three
    // sparse files, 64 + 30 = 94 for the flat pair. In the mixed case the chosen type is FLAT
    // although the first file is sparse, so each file's own format has to decide. Its names also
    // hold two dashes, and the number follows the last one.
    const Case cases[] = {
        {"three sparse files, the first chosen", "", three, "disk-s001.vmdk", u"SPARSE"},
        {"three sparse files, the last chosen", "", three, "disk-s003.vmdk", u"SPARSE"},
        {"a folder name with a dash", "my-images-2024/", three, "disk-s002.vmdk", u"SPARSE"},
        {"flat files span their length",
         "",
         {{"vm-f1.vmdk", test::PatternDisk(64, 4), false}, {"vm-f2.vmdk", test::PatternDisk(30, 5), false}},
         "vm-f2.vmdk",
         u"FLAT"},
        {"sparse and flat files, chosen type aside",
         "",
         {{"a-b-s001.vmdk", test::PatternDisk(64, 6)}, {"a-b-s002.vmdk", test::PatternDisk(10, 7), false}},
         "a-b-s001.vmdk",
         u"FLAT"},
        {"case is ignored", "", {{"Disk-S001.VMDK", test::PatternDisk(8, 8)}, {"disk-s002.vmdk", test::PatternDisk(8, 9)}},
         "disk-s002.vmdk", u"SPARSE"},
        {"eleven and more files sort by number, not by name", "", twelve, "disk-s007.vmdk", u"SPARSE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        WriteFiles(folder, c.folder, c.files);
        // Files that only look alike are not extents.
        folder.Write(c.folder + "disk.vmdk", std::string("# Disk DescriptorFile\n"));
        folder.Write(c.folder + "disk-s001.vmdk.bak", test::PatternDisk(1));
        folder.Write(c.folder + "disk-s001x.vmdk", test::PatternDisk(1));
        folder.Write(c.folder + "disk-flat.vmdk", test::PatternDisk(1));
        // With its base name ignored, this file would pass as number 4 and make a series of three
        // one file longer.
        folder.Write(c.folder + "other-s004.vmdk", test::PatternDisk(1));

        const Opened opened = OpenSplit(folder.Path() / c.folder / c.chosen, c.type);
        ASSERT_TRUE(opened.ok);
        EXPECT_TRUE(opened.sink->Texts().empty());
        const FileReadSeekVmdkSplit& reader = *opened.reader;
        EXPECT_EQ(reader.Children().size(), c.files.size());
        ExpectReadsAs(reader, Joined(c.files));
        // m_nFileSize adds up the files as stored, which for sparse extents is not the size of the
        // disk they describe.
        std::int64_t fileSizes = 0;
        for (const auto& child : reader.Children()) fileSizes += child->m_nFileSize;
        EXPECT_EQ(reader.m_nFileSize, fileSizes);
        EXPECT_TRUE(reader.AcceptsEnteredSize());
        // In split-name mode a size entered by the user replaces the one found, even where it is
        // larger than the files.
        EXPECT_EQ(EffectiveTotalSectors(reader, 123456), 123456u);
    }
}

TEST(SplitVmdkTest, RefusesWhatIsNotACompleteSeries) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::string chosen;
        std::u16string message;
    };
    // Numbers have to run from 1 without a gap, and the message names the first one absent. Files
    // 2 and 3 report 1 although the chosen file exists. A chosen name without a number part is
    // refused even when a numbered file lies beside it, and a lone number 0 does not start a
    // series.
    const Case cases[] = {
        {"a missing -s002", {"disk-s001.vmdk", "disk-s003.vmdk"}, "disk-s001.vmdk", u"split file missing : 2"},
        {"no first file", {"disk-s002.vmdk", "disk-s003.vmdk"}, "disk-s003.vmdk", u"split file missing : 1"},
        {"a file name without a dash", {"disk.vmdk", "disk-s001.vmdk"}, "disk.vmdk", kNotSplit},
        {"a dash in the folder only", {"a-b/disk.vmdk"}, "a-b/disk.vmdk", kNotSplit},
        {"nothing matches", {"disk-flat.vmdk"}, "disk-flat.vmdk", kNotSplit},
        {"only a number 0", {"disk-s000.vmdk"}, "disk-s000.vmdk", kNotSplit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        for (const std::string& name : c.files) folder.Write(name, test::BuildSparseVmdk(test::PatternDisk(8)));
        const Opened opened = OpenSplit(folder.Path() / c.chosen);
        EXPECT_FALSE(opened.ok);
        EXPECT_EQ(opened.sink->Texts(), std::vector<std::u16string>{c.message});
        // A refused series leaves no size behind, not even that of the files that were found.
        EXPECT_EQ(opened.reader->TotalSectors(), 0u);
    }
}

TEST(SplitVmdkTest, AFileOfTheSeriesThatCannotBeReadRefusesTheDisk) {
    test::TempFolder folder;
    folder.Write("disk-s001.vmdk", test::BuildSparseVmdk(test::PatternDisk(8)));
    test::SparseVmdkShape compressed;
    compressed.compression = 1;
    folder.Write("disk-s002.vmdk", test::BuildSparseVmdk(test::PatternDisk(8), compressed));
    const Opened opened = OpenSplit(folder.Path() / "disk-s001.vmdk");
    EXPECT_FALSE(opened.ok);
    // The extent's own reason comes first, then the message naming the file. Unlike descriptor
    // mode, which opens around a missing extent, split-name mode gives up the whole disk.
    EXPECT_EQ(opened.sink->Texts(), (std::vector<std::u16string>{u"compressed vmdk file is not supported",
                                                                  u"extent file missing : disk-s002.vmdk"}));
}

TEST(SplitVmdkTest, WhereTwoFilesShareANumberTheChosenFilesSpellingWins) {
    test::TempFolder folder;
    const Bytes sparse1 = test::PatternDisk(8, 1), sparse2 = test::PatternDisk(8, 2);
    folder.Write("disk-s001.vmdk", test::BuildSparseVmdk(sparse1));
    folder.Write("disk-s002.vmdk", test::BuildSparseVmdk(sparse2));
    // Competes with disk-s001.vmdk for number 1. The chosen name is spelled with "s", so the
    // sparse file wins and the disk has 8 + 8 = 16 sectors; taking this one would give 4 + 8 = 12.
    folder.Write("disk-f001.vmdk", test::PatternDisk(4, 3));
    const Opened opened = OpenSplit(folder.Path() / "disk-s002.vmdk");
    ASSERT_TRUE(opened.ok);
    ExpectReadsAs(*opened.reader, Joined({{"", sparse1}, {"", sparse2}}));
}

// qemu-img's 25 GiB split disk: 13 sparse extents of 4194304 sectors, the last one shorter,
// with marker sectors on both sides of every boundary.
TEST(SplitVmdkTest, Big13FromItsNamesAndFromItsDescriptor) {
    const std::string first = test::FixturePath("disk", "big13", "disk-s001.vmdk");
    const std::string descriptor = test::FixturePath("disk", "big13", "disk.vmdk");
    const auto markers = test::FixtureRows("disk", "big13.expected", "marker");
    // Two markers for each of the 13 extents, at its first and its last sector.
    ASSERT_EQ(markers.size(), 26u);
    const auto extents = test::FixtureRows("disk", "big13.expected", "extent");
    ASSERT_EQ(extents.size(), 13u);

    // Both ways in have to give the same disk. They differ in the file that is opened and in
    // whether an entered size is accepted.
    for (const bool byDescriptor : {false, true}) {
        SCOPED_TRACE(byDescriptor ? "descriptor" : "split names");
        test::RecordingMessages sink;
        FileReadSeekVmdkSplit reader(&sink);
        reader.SetDescriptorMode(byDescriptor);
        reader.SetDiskType(u"SPARSE");
        ASSERT_TRUE(reader.Open(Utf8ToUtf16(byDescriptor ? descriptor : first)));
        EXPECT_TRUE(sink.Texts().empty());
        // 2097152 sectors are 1 GiB. Twelve full extents hold 50331648 sectors and the last
        // 2097152, together 52428800.
        EXPECT_EQ(reader.TotalSectors(), 25ull * 2097152);
        EXPECT_EQ(reader.Children().size(), 13u);
        EXPECT_EQ(reader.AcceptsEnteredSize(), !byDescriptor);

        for (const auto& row : markers) {
            const std::uint64_t sector = static_cast<std::uint64_t>(ParseLeadingInteger(Utf8ToUtf16(row[0])));
            Bytes got(512);
            // Byte offsets here reach about 26.8 * 10^9, beyond 32 bits, so the multiplication is
            // done on 64-bit values.
            EXPECT_TRUE(reader.ReadAt(static_cast<std::int64_t>(sector * 512), got.data(), 512)) << sector;
            EXPECT_EQ(std::string(got.begin(), got.end()), test::MarkerSector(sector)) << sector;
        }
        // One read across each boundary, and one across the disk's end.
        for (const auto& row : extents) {
            const std::uint64_t start = static_cast<std::uint64_t>(ParseLeadingInteger(Utf8ToUtf16(row[1])));
            // The first extent has no sector in front of it, and start * 512 - 512 would wrap
            // around in unsigned arithmetic. Twelve boundaries remain.
            if (start == 0) continue;
            Bytes got(1024);
            EXPECT_TRUE(reader.ReadAt(static_cast<std::int64_t>(start * 512 - 512), got.data(), got.size()));
            EXPECT_EQ(std::string(got.begin(), got.end()), test::MarkerSector(start - 1) + test::MarkerSector(start));
        }
        Bytes tail(1024, 0xCC);
        const std::uint64_t last = 25ull * 2097152 - 1;
        EXPECT_FALSE(reader.ReadAt(static_cast<std::int64_t>(last * 512), tail.data(), tail.size()));
        EXPECT_EQ(std::string(tail.begin(), tail.begin() + 512), test::MarkerSector(last));
        EXPECT_EQ(Bytes(tail.begin() + 512, tail.end()), Bytes(512, 0));
    }
}

#ifndef _WIN32
// Left out on Windows, where file names are UTF-16 and such byte sequences cannot be written as
// they are. Names that do not decode have to be passed over without failing the open or joining
// the series.
TEST(SplitVmdkTest, NamesThatAreNotUtf8DoNotDisturbTheSearch) {
    test::TempFolder folder;
    const Bytes disk = test::PatternDisk(8, 1);
    folder.Write("disk-s001.vmdk", test::BuildSparseVmdk(disk));
    // The literal is split because a hex escape takes in every hex digit after it, and the 2 would
    // become part of it.
    folder.Write("disk-s\xff\xfe" "2.vmdk", test::PatternDisk(1));
    folder.Write("disk-\xc3" "(2.vmdk", test::PatternDisk(1));
    const Opened opened = OpenSplit(folder.Path() / "disk-s001.vmdk");
    ASSERT_TRUE(opened.ok);
    ExpectReadsAs(*opened.reader, disk);
}
#endif

}  // namespace
}  // namespace vanterra
