// The descriptor parser, and descriptor mode of the split reader built on it.

#include "engine/disk/VmdkDescriptorInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/Utf16.h"
#include "engine/disk/BuildDiskReader.h"
#include "engine/disk/FileReadSeekVmdkSplit.h"
#include "engine/disk/Partition.h"
#include "tests/support/RecordingSinks.h"
#include "tests/support/TestImages.h"
#include "tests/support/VolumeTestDisk.h"

namespace vanterra {
namespace {

using test::Bytes;

// Covers descriptors at two levels. The first half feeds text straight to ParseVmdkDescriptor and
// compares each value and extent line it returns. The second half writes a descriptor and its
// extent files into a temporary folder, opens it in descriptor mode and checks messages, size and
// bytes. There the lines decide where each extent starts, so the tests follow what happens to
// those positions when a file is missing, too short, badly named or of another type.
std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Adds whole lines of 56 bytes until the wanted size is reached, so the result can be longer: 600
// asks for 11 lines, 616 bytes.
std::string Comments(std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += "# a comment line that only takes room in the descriptor\n";
    return out;
}

struct Extent {
    std::uint64_t sectors;
    std::u16string type;
    std::u16string name;
};

// Values are compared as text, just as the descriptor spells them. An empty string stands for a
// key that is not in the text, and an empty list for no extents.
struct ParseCase {
    const char* what;
    std::string text;
    std::u16string version, cid, parentCid, createType, cylinders, heads, sectors;
    std::vector<Extent> extents;
};

// 131072 sectors are 64 MiB. With 16 heads and 63 sectors to a track that is 131072 / 1008 = 130
// whole cylinders, the count expected below.
const std::string kQemu = test::MonolithicDescriptor(131072, "small.vmdk");

TEST(VmdkDescriptorTest, ParsesEachValueFromItsOwnLine) {
    const std::string split =
        "# Disk DescriptorFile\nversion=1\nCID=5654524d\nparentCID=ffffffff\ncreateType=\"twoGbMaxExtentSparse\"\n\n"
        "# Extent description\nRW 4194304 SPARSE \"disk-s001.vmdk\"\nRW 4194304 SPARSE \"disk-s002.vmdk\"\n"
        "RW 2097152 SPARSE \"disk-s003.vmdk\"\n\n# The Disk Data Base\n#DDB\n";
    std::string manyExtents = "version=1\nCID=1\ncreateType=\"twoGbMaxExtentFlat\"\n# Extent description\n";
    std::vector<Extent> thirteen;
    for (int i = 1; i <= 13; ++i) {
        const std::string name = "disk-f0" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".vmdk";
        manyExtents += "RW 4194304 FLAT \"" + name + "\" 0\n";
        thirteen.push_back({4194304, u"FLAT", Utf8ToUtf16(name)});
    }
    manyExtents += "# The Disk Data Base\n";

    // Some cases guard against plain text search: "CID=" also occurs inside "parentCID=", so the
    // key has to match from the start of its line. In the large-count case the first two lines add
    // up to 12884901887 sectors and stay, while 2^53 more would pass the limit; 2^53 sectors of
    // 512 bytes are 2^62 bytes, still within a signed 64-bit offset. A nameless ZERO line is kept
    // because the extent after it starts behind its 100 sectors. The NUL is appended as a separate
    // string, as a literal converted to std::string would end there.
    std::vector<ParseCase> cases = {
        {"qemu-img, LF", kQemu, u"1", u"5654524d", u"ffffffff", u"monolithicSparse", u"130", u"16", u"63",
         {{131072, u"SPARSE", u"small.vmdk"}}},
        {"CR LF", Crlf(kQemu), u"1", u"5654524d", u"ffffffff", u"monolithicSparse", u"130", u"16", u"63",
         {{131072, u"SPARSE", u"small.vmdk"}}},
        {"an encoding line after the version",
         "version=1\nencoding=\"UTF-8\"\nCID=fffffffe\nparentCID=ffffffff\ncreateType=\"monolithicFlat\"\n",
         u"1", u"fffffffe", u"ffffffff", u"monolithicFlat", u"", u"", u"", {}},
        {"parentCID before CID", "version=2\nparentCID=0000abcd\nCID=1234\ncreateType=\"monolithicSparse\"\n", u"2",
         u"1234", u"0000abcd", u"monolithicSparse", u"", u"", u"", {}},
        {"createType past position 500",
         "version=1\nCID=7\n" + Comments(600) + "createType=\"vmfs\"\n# Extent description\nRW 8 FLAT \"x\"\n", u"1",
         u"7", u"", u"vmfs", u"", u"", u"", {{8, u"FLAT", u"x"}}},
        {"extents past position 512 and the geometry after them", manyExtents + "ddb.geometry.heads = \"255\"\n",
         u"1", u"1", u"", u"twoGbMaxExtentFlat", u"", u"255", u"", thirteen},
        {"three extents of qemu's split disk", split, u"1", u"5654524d", u"ffffffff", u"twoGbMaxExtentSparse", u"",
         u"", u"",
         {{4194304, u"SPARSE", u"disk-s001.vmdk"},
          {4194304, u"SPARSE", u"disk-s002.vmdk"},
          {2097152, u"SPARSE", u"disk-s003.vmdk"}}},
        {"counts above 2^32 are kept; a count that takes the disk past 2^53 sectors refuses its line only",
         "# Extent description\nRW 8589934592 SPARSE \"4t.vmdk\" 0\nRW 4294967295 FLAT \"max.vmdk\" 0\n"
         "RW 9007199254740992 FLAT \"huge.vmdk\"\nRW 99999999999999999999999 FLAT \"wraps.vmdk\"\n"
         "RW -5 FLAT \"neg.vmdk\"\nRW lots FLAT \"word.vmdk\"\n# The Disk Data Base\n",
         u"", u"", u"", u"", u"", u"", u"", {{8589934592u, u"SPARSE", u"4t.vmdk"}, {4294967295u, u"FLAT", u"max.vmdk"}}},
        {"blanks, tabs, a name with blanks and no offset",
         "  version = 3 \n# Extent description\n\tRW  64\tFLAT  \"my disk-flat.vmdk\"\r\n"
         "RDONLY 8 SPARSE \"b.vmdk\"\n# The Disk Data Base\n",
         u"3", u"", u"", u"", u"", u"", u"", {{64, u"FLAT", u"my disk-flat.vmdk"}, {8, u"SPARSE", u"b.vmdk"}}},
        {"a line without a name keeps its place",
         "# Extent description\nRW 100 ZERO\nRW 8 FLAT \"b.vmdk\"\n# The Disk Data Base\n", u"", u"", u"", u"", u"",
         u"", u"", {{100, u"ZERO", u""}, {8, u"FLAT", u"b.vmdk"}}},
        {"extent lines outside the section are not extents",
         "RW 8 FLAT \"a.vmdk\"\n# The Disk Data Base\nRW 8 FLAT \"b.vmdk\"\n", u"", u"", u"", u"", u"", u"", u"", {}},
        {"the text ends at its first NUL", std::string("version=1\n", 10) + std::string(1, '\0') + "CID=9\n", u"1",
         u"", u"", u"", u"", u"", u"", {}},
        {"a missing key is empty and the first of two wins", "CID=1\nCID=2\n", u"", u"1", u"", u"", u"", u"", u"", {}},
    };

    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        const VmdkDescriptorInfo info = ParseVmdkDescriptor(c.text);
        EXPECT_EQ(info.m_strVersion, c.version);
        EXPECT_EQ(info.m_strCID, c.cid);
        EXPECT_EQ(info.m_strParentCID, c.parentCid);
        EXPECT_EQ(info.m_strCreateType, c.createType);
        EXPECT_EQ(info.m_strCylinders, c.cylinders);
        EXPECT_EQ(info.m_strHeads, c.heads);
        EXPECT_EQ(info.m_strSectors, c.sectors);
        // Has to stop the test on a mismatch, since the loop indexes both lists with the same i.
        ASSERT_EQ(info.m_extents.size(), c.extents.size());
        for (std::size_t i = 0; i < c.extents.size(); ++i) {
            EXPECT_EQ(info.m_extents[i].m_nSectors, c.extents[i].sectors);
            EXPECT_EQ(info.m_extents[i].m_strType, c.extents[i].type);
            EXPECT_EQ(info.m_extents[i].m_strFileName, c.extents[i].name);
        }
    }
}

// ---- descriptor mode ----------------------------------------------------------------------

struct Opened {
    // Declared before the reader, which holds a plain pointer to it, so it is destroyed after the
    // reader.
    std::unique_ptr<test::RecordingMessages> sink = std::make_unique<test::RecordingMessages>();
    std::unique_ptr<FileReadSeekVmdkSplit> reader;
    bool ok = false;
    // Taken right after Open, so it holds what opening reported and nothing from later reads.
    std::vector<std::u16string> messages;
};

// The mode has to be set before Open. No disk type is set here: in this mode it comes from the
// descriptor's text.
Opened OpenDescriptor(const std::filesystem::path& path) {
    Opened result;
    result.reader = std::make_unique<FileReadSeekVmdkSplit>(result.sink.get());
    result.reader->SetDescriptorMode(true);
    result.ok = result.reader->Open(path.u16string());
    result.messages = result.sink->Texts();
    return result;
}

// The lines go in unchanged between the extent heading and the data base heading, the section in
// which the parser looks for extents. An element may itself hold a line break and so add more than
// one line.
std::string Descriptor(const std::vector<std::string>& lines) {
    std::string text = "# Disk DescriptorFile\nversion=1\nCID=5654524d\nparentCID=ffffffff\n"
                       "createType=\"twoGbMaxExtentFlat\"\n\n# Extent description\n";
    for (const std::string& line : lines) text += line + "\n";
    return text + "\n# The Disk Data Base\n#DDB\n\nddb.virtualHWVersion = \"4\"\n";
}

TEST(VmdkDescriptorTest, DescriptorFilesOfTheLimitAndBeyond) {
    test::TempFolder folder;
    folder.Write("a.vmdk", test::PatternDisk(8));
    struct Case {
        std::size_t bytes;
        bool opens;
    };
    // The limit is 50 * 1024 = 51200 bytes and is itself refused, so 51199 is the largest size
    // that opens.
    for (const Case c : {Case{51199, true}, Case{51200, false}, Case{100000, false}}) {
        SCOPED_TRACE(c.bytes);
        std::string text = Descriptor({"RW 8 FLAT \"a.vmdk\" 0"});
        // The text ends with a line break, so the padding forms one long comment line and changes
        // no value. The subtraction needs every size in the table to be larger than the text.
        text += std::string(c.bytes - text.size(), '#');
        const Opened opened = OpenDescriptor(folder.Write("disk.vmdk", text));
        EXPECT_EQ(opened.ok, c.opens);
        if (c.opens) {
            EXPECT_TRUE(opened.messages.empty());
            EXPECT_EQ(opened.reader->TotalSectors(), 8u);
        } else {
            EXPECT_EQ(opened.messages,
                      std::vector<std::u16string>{u"file size greater than 50 kb .possibly not a descriptor file"});
        }
    }
}

TEST(VmdkDescriptorTest, ExtentsFollowEachOtherByTheirLinesCounts) {
    test::TempFolder folder;
    const Bytes first = test::PatternDisk(64, 1), second = test::PatternDisk(100, 2), third = test::PatternDisk(40, 3);
    folder.Write("part1.vmdk", first);
    folder.Write("sub/part2.vmdk", test::BuildSparseVmdk(second, {}));  // a sparse extent without a descriptor
    folder.Write("sub/deeper/part3.vmdk", third);
    // The extents start at sectors 0, 64 and 164. Names use a backslash, a slash or both, and each
    // has to work as a separator on every platform.
    const Opened opened = OpenDescriptor(folder.Write(
        "disk.vmdk", Descriptor({"RW 64 FLAT \"part1.vmdk\" 0", "RW 100 SPARSE \"sub\\part2.vmdk\"",
                                 "RW 40 FLAT \"sub/deeper\\part3.vmdk\" 0"})));
    ASSERT_TRUE(opened.ok);
    EXPECT_TRUE(opened.messages.empty());
    const FileReadSeekVmdkSplit& reader = *opened.reader;
    EXPECT_EQ(reader.TotalSectors(), 204u);
    EXPECT_FALSE(reader.AcceptsEnteredSize());
    // The lines fix the size at 64 + 100 + 40 = 204, so an entered 5000 is ignored, where
    // split-name mode would take it.
    EXPECT_EQ(EffectiveTotalSectors(reader, 5000), 204u);
    // One type is reported for the whole disk, although the second extent is sparse.
    EXPECT_EQ(reader.DiskType(), u"FLAT");
    std::int64_t files = 0;
    for (const auto& child : reader.Children()) files += child->m_nFileSize;
    EXPECT_EQ(reader.m_nFileSize, files);

    Bytes disk = first;
    disk.insert(disk.end(), second.begin(), second.end());
    disk.insert(disk.end(), third.begin(), third.end());
    // One sector longer than the disk, so the read is incomplete: it returns false, but everything
    // before the end is delivered and the excess is zeroed over the filler.
    Bytes got(disk.size() + 512, 0xCC);
    EXPECT_FALSE(reader.ReadAt(0, got.data(), got.size()));  // the last sector is past the end
    EXPECT_TRUE(std::equal(disk.begin(), disk.end(), got.begin()));
    EXPECT_EQ(Bytes(got.begin() + static_cast<std::ptrdiff_t>(disk.size()), got.end()), Bytes(512, 0));
    // Unaligned, across both boundaries.
    Bytes across(100 * 512 + 300);
    EXPECT_TRUE(reader.ReadAt(63 * 512 + 7, across.data(), across.size()));
    EXPECT_TRUE(std::equal(across.begin(), across.end(), disk.begin() + 63 * 512 + 7));
}

TEST(VmdkDescriptorTest, AMissingMiddleExtentReadsAsZerosInItsPlace) {
    test::TempFolder folder;
    const Bytes first = test::PatternDisk(16, 1), third = test::PatternDisk(16, 3);
    folder.Write("a.vmdk", first);
    folder.Write("c.vmdk", third);
    const Opened opened = OpenDescriptor(folder.Write(
        "disk.vmdk", Descriptor({"RW 16 FLAT \"a.vmdk\" 0", "RW 32 FLAT \"b.vmdk\" 0", "RW 16 FLAT \"c.vmdk\" 0"})));
    ASSERT_TRUE(opened.ok);
    // A missing extent is reported, but does not refuse the disk.
    EXPECT_EQ(opened.messages, std::vector<std::u16string>{u"extent file missing : b.vmdk"});
    const FileReadSeekVmdkSplit& reader = *opened.reader;
    EXPECT_EQ(reader.TotalSectors(), 64u);
    EXPECT_EQ(reader.Children().size(), 3u);
    // The missing extent keeps a null entry, so later children keep their index. Code that walks
    // Children() has to check for null.
    EXPECT_EQ(reader.Children()[1], nullptr);

    Bytes got(512);
    EXPECT_TRUE(reader.ReadAt(15 * 512, got.data(), 512));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), first.begin() + 15 * 512));
    // Filled again so that the zeros expected below must come from the failed read and not from an
    // earlier buffer state.
    got.assign(512, 0xCC);
    EXPECT_FALSE(reader.ReadAt(16 * 512, got.data(), 512));
    EXPECT_EQ(got, Bytes(512, 0));
    // The third extent is where its line puts it, not shifted into the gap.
    EXPECT_TRUE(reader.ReadAt(48 * 512, got.data(), 512));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), third.begin()));
}

// A line that claims more sectors than its file holds is reported. Its extent keeps its place,
// the rest of it unreadable, so the extents after it stay where they belong; but nothing follows
// the last one, so the disk ends where its file does. The scan steps over the unreadable part.
TEST(VmdkDescriptorTest, LinesClaimingMoreThanTheirFilesAreReported) {
    test::TempFolder folder;
    // Each file starts with a FAT16 boot sector.
    const auto withBootSector = [](Bytes bytes) {
        // Overwrites the first sector, so the buffer must hold at least one. The empty e.vmdk is
        // therefore written without this helper.
        const test::Sector fat = test::FatBootSector(false, 4096);
        std::copy(fat.begin(), fat.end(), bytes.begin());
        return bytes;
    };
    folder.Write("a.vmdk", withBootSector(Bytes(32 * 512)));
    folder.Write("c.vmdk", withBootSector(Bytes(16 * 512)));
    folder.Write("s.vmdk", test::BuildSparseVmdk(withBootSector(Bytes(64 * 512))));
    folder.Write("e.vmdk", Bytes());
    // One more than a signed 32-bit integer can hold. As sectors it is 1 TiB, far beyond the small
    // files written here.
    constexpr std::uint64_t k2e31 = 1ull << 31;
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::vector<std::u16string> messages;
        std::uint64_t total;
        std::vector<std::int64_t> volumes;
        int scanResult;
    };
    // In the first two cases the overlong extent is the last, so the disk shrinks to the file's 32
    // or 64 sectors. In the middle it cannot shrink: the third extent must start at 32 + 2^31,
    // giving 2147483712 sectors, and the scan reports a read fault but still finds the volume
    // behind the gap. In the last case e.vmdk holds nothing, so the cut moves back into the extent
    // before it and leaves 32 sectors of the 64 claimed.
    const Case cases[] = {
        {"2^31 sectors over a flat file of 32", {"RW 2147483648 FLAT \"a.vmdk\" 0"},
         {u"extent larger than its file : a.vmdk"}, 32, {0}, 1},
        {"2^31 sectors over a sparse extent of 64", {"RW 2147483648 SPARSE \"s.vmdk\""},
         {u"extent larger than its file : s.vmdk"}, 64, {0}, 1},
        {"2^31 sectors in the middle",
         {"RW 32 FLAT \"a.vmdk\" 0", "RW 2147483648 FLAT \"c.vmdk\" 0", "RW 32 FLAT \"a.vmdk\" 0"},
         {u"extent larger than its file : c.vmdk"}, 32 + k2e31 + 32,
         {0, 32, static_cast<std::int64_t>(32 + k2e31)}, Partition::kReadFault},
        {"an empty last file, after a short one",
         {"RW 64 FLAT \"a.vmdk\" 0", "RW 100 FLAT \"e.vmdk\" 0"},
         {u"extent larger than its file : a.vmdk", u"extent larger than its file : e.vmdk"}, 32, {0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Opened opened = OpenDescriptor(folder.Write("disk.vmdk", Descriptor(c.lines)));
        ASSERT_TRUE(opened.ok);
        EXPECT_EQ(opened.messages, c.messages);
        EXPECT_EQ(opened.reader->TotalSectors(), c.total);
        // The image's size is in bytes and must shrink along with the sector count.
        EXPECT_EQ(opened.reader->Image()->Size(), c.total * 512);

        test::RecordingVolumes volumes;
        Partition finder;
        // Set before the scan, since the finder hands each volume it finds to this object. It is
        // declared before the finder and so outlives it.
        finder.m_pOwnerPage = &volumes;
        EXPECT_EQ(finder.ScanBootSectors(*opened.reader, c.total), c.scanResult);
        std::vector<std::int64_t> starts;
        for (const auto& [name, start] : volumes.Starts()) starts.push_back(start);
        // Compares order as well as values: volumes have to be reported by ascending start sector.
        EXPECT_EQ(starts, c.volumes);
    }
}

TEST(VmdkDescriptorTest, NamesThatLeaveTheDescriptorsFolderAreRefused) {
    test::TempFolder folder;
    folder.Write("inside/x.vmdk", test::PatternDisk(8));
    // Both separators count, so a step up is caught in either spelling, also in the middle of a
    // path. The list adds absolute paths, drive letters with and without a separator, device and
    // share paths, an empty path part, Windows device names even with an extension, and the empty
    // name.
    const std::string refused[] = {"..\\x.vmdk",         "../x.vmdk",   "/etc/passwd", "C:\\x.vmdk", "C:x.vmdk",
                                   "\\\\.\\PhysicalDrive0", "\\\\server\\share\\x.vmdk", "a/../../x.vmdk",
                                   "a//x.vmdk",          "CON",         "nul.vmdk",    ""};
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        const Opened opened =
            OpenDescriptor(folder.Write("inside/disk.vmdk", Descriptor({"RW 8 FLAT \"" + name + "\" 0"})));
        EXPECT_FALSE(opened.ok);
        // The message shows that the name is judged before any file is looked for. No x.vmdk
        // exists in the parent folder, so a lookup of ../x.vmdk would report a missing extent
        // instead.
        EXPECT_EQ(opened.messages, std::vector<std::u16string>{u"unsafe extent file name : " + Utf8ToUtf16(name)});
        // A refused name ends the open with no children, whereas a missing file leaves a gap in a
        // disk that opens.
        EXPECT_EQ(opened.reader->Children().size(), 0u);
    }
}

TEST(VmdkDescriptorTest, OnlySparseAndFlatExtentsAreRead) {
    test::TempFolder folder;
    folder.Write("a.vmdk", test::PatternDisk(8));
    // SPARCE is a near miss of SPARSE and is refused like any other unknown word.
    const std::string types[] = {"ZERO", "VMFS", "SPARCE"};
    for (const std::string& type : types) {
        SCOPED_TRACE(type);
        const Opened opened = OpenDescriptor(
            folder.Write("disk.vmdk", Descriptor({"RW 8 FLAT \"a.vmdk\" 0", "RW 8 " + type + " \"a.vmdk\""})));
        // One unsupported line refuses the whole disk, although the line before it is good and the
        // named file exists.
        EXPECT_FALSE(opened.ok);
        EXPECT_EQ(opened.messages, std::vector<std::u16string>{u"extent type not supported : " + Utf8ToUtf16(type)});
    }
    // Case is ignored.
    const Opened lower = OpenDescriptor(folder.Write("disk.vmdk", Descriptor({"RW 8 flat \"a.vmdk\" 0"})));
    EXPECT_TRUE(lower.ok);
}

TEST(VmdkDescriptorTest, TheDiskTypeFollowsTheDescriptorsText) {
    test::TempFolder folder;
    folder.Write("a.vmdk", test::PatternDisk(8));
    struct Case {
        std::string lines;
        std::u16string type;
    };
    // The type is looked up in the text and not taken from the parsed extents: the third case has
    // a FLAT extent, yet the word in a comment line wins. A descriptor with only SPARSE extents
    // gives an empty type, and the "Flat" inside createType does not count. The third entry
    // carries its comment line behind a line break in the same string.
    const Case cases[] = {
        {"RW 8 FLAT \"a.vmdk\" 0", u"FLAT"},
        {"RW 8 SPARSE \"a.vmdk\"", u""},
        {"RW 8 FLAT \"a.vmdk\" 0\n# kept as written:  SPARCE ", u"SPARCE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        const Opened opened = OpenDescriptor(folder.Write("disk.vmdk", Descriptor({c.lines})));
        ASSERT_TRUE(opened.ok);
        EXPECT_EQ(opened.reader->DiskType(), c.type);
    }
}

TEST(VmdkDescriptorTest, ADescriptorThatCannotBeOpenedFailsSilently) {
    test::TempFolder folder;
    const Opened opened = OpenDescriptor(folder.Path() / "missing.vmdk");
    EXPECT_FALSE(opened.ok);
    // Only the return value tells of this failure, so a caller has to check it. A missing extent,
    // by contrast, sends a message.
    EXPECT_TRUE(opened.messages.empty());
}

}  // namespace
}  // namespace vanterra
