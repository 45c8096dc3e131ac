// Recycle-bin names: the index file's two layouts, and the pass that gives "$R" entries their
// former names under each file system's rule.

#include "engine/scan/RecycleBinNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Utf16.h"
#include "engine/fs/exfat/ExFatTraitRows.h"
#include "engine/fs/fat/FatTraitRows.h"
#include "engine/fs/ntfs/NtfsTraitRows.h"
#include "engine/scan/RecycleIndex.h"
#include "tests/support/FakeParser.h"
#include "tests/support/RecycleIndexBytes.h"

namespace vanterra {
namespace {

using test::FakeParser;
using test::IndexHeader;
using test::IndexV1;
using test::IndexV2;
using Bytes = std::vector<std::uint8_t>;

// Resizing keeps the leading bytes, so the index still carries its version and path, and the
// length alone decides the case: zeros are appended, or the tail is cut off.
Bytes WithSize(Bytes bytes, std::size_t size) {
    bytes.resize(size, 0);
    return bytes;
}

// Overwrites the first byte and leaves the layout behind it intact, so a refusal can come from the
// version alone. The bytes must not be empty.
Bytes WithVersion(Bytes bytes, std::uint8_t version) {
    bytes[0] = version;
    return bytes;
}

// Nothing follows the path, neither NUL nor padding, so a reader has to stop at the end of the
// data.
Bytes V1WithoutNul(std::u16string_view path) {
    Bytes out = IndexHeader(1);
    test::PutUtf16(out, path);
    return out;
}

TEST(RecycleIndexTest, FormerNameByLayout) {
    // 3 characters of drive, 1188 of filler and 9 of "\long.txt" make exactly 1,200.
    const std::u16string longPath = u"C:\\" + std::u16string(1200 - 12, u'p') + u"\\long.txt";
    // 3 + 32759 + 5 = 32767 characters, the count its row passes to IndexV2.
    const std::u16string longest = u"C:\\" + std::u16string(32767 - 3 - 5, u'q') + u"\\last";
    // The resize after the table reaches the longest path by its position, 21 counting from 0, so
    // a row inserted before it has to move that index too.
    struct Case {
        const char* what;
        Bytes bytes;
        // Without a value the index is refused as a whole. Otherwise this is what follows the last
        // backslash within the characters read: a count of 5 cuts "C:\ab.txt" to "C:\ab", which
        // gives "ab".
        std::optional<std::u16string> name;
    } cases[] = {
        {"v1 of 544 bytes", IndexV1(u"C:\\Users\\x\\Docs\\report.txt"), u"report.txt"},
        {"v2", IndexV2(u"D:\\holiday photo.jpg"), u"holiday photo.jpg"},
        {"v2 with a 1,200-character path", IndexV2(longPath), u"long.txt"},
        {"v2 count beyond the data", IndexV2(u"C:\\a.txt", 100), std::nullopt},
        {"v2 count 0", IndexV2(u"C:\\a.txt", 0), std::nullopt},
        {"v2 count without its NUL", IndexV2(u"C:\\a.txt", 8), u"a.txt"},
        {"v2 count shorter than the path", IndexV2(u"C:\\ab.txt", 5), u"ab"},
        {"v2 header alone", IndexHeader(2), std::nullopt},
        {"version 3", WithVersion(IndexV2(u"C:\\a.txt"), 3), std::nullopt},
        {"version 0", WithSize(IndexHeader(0), 544), std::nullopt},
        {"24 bytes", IndexHeader(1), std::nullopt},
        {"fewer than 24 bytes", Bytes(10, 1), std::nullopt},
        {"no backslash: the whole path", IndexV1(u"plain.txt"), u"plain.txt"},
        {"trailing backslash", IndexV1(u"C:\\Users\\"), std::nullopt},
        {"v1 without NUL ends with the data", V1WithoutNul(u"C:\\abc"), u"abc"},
        {"v1 reads at most 260 characters", V1WithoutNul(u"C:\\" + std::u16string(300, u'z')),
         std::u16string(257, u'z')},
        {"a control character", IndexV1(u"C:\\a\x01b.txt"), std::nullopt},
        {"a lone surrogate", IndexV1(u"C:\\a\xD800.txt"), std::nullopt},
        {"a surrogate pair", IndexV1(u"C:\\\xD83D\xDE00.txt"), u"\xD83D\xDE00.txt"},
        {"dot", IndexV1(u"C:\\x\\."), std::nullopt},
        {"dot dot", IndexV1(u"C:\\x\\.."), std::nullopt},
        {"the longest path", IndexV2(longest, 32767), u"last"},
        {"65,563 bytes", WithSize(IndexV2(u"C:\\a.txt"), 65563), std::nullopt},
    };
    // The longest holds exactly 28 + 2 x 32767 bytes once its trailing NUL is dropped.
    cases[21].bytes.resize(kMostRecycleIndexBytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseRecycleIndex(c.bytes), c.name);
    }
}

// The bin (spelled as Windows 10 spells it) holds a pair itself and a per-user folder of pairs.
struct Bin {
    // An entry's position here is its key, so entries may be appended but not removed or reordered
    // once a key has been handed out.
    std::vector<FakeParser::Entry> entries;
    std::vector<std::int64_t> top;

    // Built from the iterator range, so the zero bytes inside an index file survive; a C string
    // would end at the first one.
    static std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }
    // Both links start at -1, meaning no child and no sibling, until Link sets them.
    std::int64_t Add(std::u16string name, bool folder, std::string bytes = "", bool deleted = false) {
        entries.push_back({std::move(name), folder, deleted, -1, -1, std::move(bytes)});
        return static_cast<std::int64_t>(entries.size()) - 1;
    }
    // Chains the children through the entries themselves: {i1, r1, user} makes i1 the first child,
    // then i1 points to r1 and r1 to user. Each entry has one sibling link, so it cannot stand in
    // the middle of two different lists.
    void Link(std::int64_t folder, const std::vector<std::int64_t>& children) {
        entries[static_cast<std::size_t>(folder)].firstChild = children.empty() ? -1 : children.front();
        // Comparing i + 1 with the size keeps an empty list out of the loop, where size() - 1
        // would wrap around. The last child's sibling link is left as it was.
        for (std::size_t i = 0; i + 1 < children.size(); ++i)
            entries[static_cast<std::size_t>(children[i])].nextSibling = children[i + 1];
    }
};

// One tree holds every pairing case, so a wrong match shows up as a changed name on some "$R"
// entry. The pairs lie at two depths, directly in the bin and in the user folder.
TEST(RecycleBinNamesTest, PassRenamesUnderEachRule) {
    Bin b;
    const auto bin = b.Add(u"$Recycle.Bin", true);
    const auto i1 = b.Add(u"$IAB12CD.txt", false, Bin::Str(IndexV1(u"C:\\Users\\x\\Docs\\report.txt")));
    const auto r1 = b.Add(u"$RAB12CD.txt", false, "report");
    const auto user = b.Add(u"S-1-5-21-1", true);
    const auto i2 = b.Add(u"$IX.jpg", false, Bin::Str(IndexV2(u"D:\\holiday photo.jpg")));
    const auto r2 = b.Add(u"$RX.jpg", false, "photo");
    const auto r2pad = b.Add(u"$RX.jpg  ", false, "photo too");
    // The lower-case "i" keeps this from counting as an index file, so "$RLOWER1.txt" finds no
    // former name.
    const auto lower = b.Add(u"$iLOWER1.txt", false, Bin::Str(IndexV1(u"C:\\lower.txt")));
    const auto rLower = b.Add(u"$RLOWER1.txt", false, "l");
    // Pairing swaps the leading "$I" for "$R" and nothing later in the name: "$IAB$I12.txt"
    // belongs to "$RAB$I12.txt", not to "$RAB$R12.txt".
    const auto twice = b.Add(u"$IAB$I12.txt", false, Bin::Str(IndexV1(u"C:\\twice.txt")));
    const auto rLeading = b.Add(u"$RAB$I12.txt", false, "t");
    const auto rBoth = b.Add(u"$RAB$R12.txt", false, "t");
    const auto iDir = b.Add(u"$IDIR0001", false, Bin::Str(IndexV2(u"C:\\Work\\Old Project")));
    const auto rDir = b.Add(u"$RDIR0001", true);
    const auto iBad = b.Add(u"$IBAD.txt", false, Bin::Str(WithVersion(IndexV2(u"C:\\bad.txt"), 3)));
    const auto rBad = b.Add(u"$RBAD.txt", false, "b");
    const auto iLive = b.Add(u"$IDEL.txt", false, Bin::Str(IndexV1(u"C:\\live.txt")));
    // Same name as the live index and linked after it, so a pass that let the last one win would
    // call the "$R" file "garbage.txt".
    const auto iDead = b.Add(u"$IDEL.txt", false, Bin::Str(IndexV1(u"C:\\garbage.txt")), true);
    const auto rDel = b.Add(u"$RDEL.txt", false, "d");
    const auto iBig = b.Add(u"$IBIG.txt", false, Bin::Str(WithSize(IndexV2(u"C:\\big.txt"), 65563)));
    const auto rBig = b.Add(u"$RBIG.txt", false, "g");
    // The path ends in "..", which is refused as a name, so the entry keeps its stored one.
    const auto iSneaky = b.Add(u"$ISNEAK.txt", false, Bin::Str(IndexV1(u"C:\\..\\..")));
    const auto rSneaky = b.Add(u"$RSNEAK.txt", false, "s");
    b.Link(bin, {i1, r1, user});
    b.Link(user, {i2, r2, r2pad, lower, rLower, twice, rLeading, rBoth, iDir, rDir, iBad, rBad, iLive, iDead, rDel,
                  iBig, rBig, iSneaky, rSneaky});
    b.entries[static_cast<std::size_t>(iDead)].deleted = true;
    b.top = {bin};

    struct Case {
        const char* what;
        RecycleRule rule;
        std::u16string padded;  // what "$RX.jpg  " is called afterwards
    } cases[] = {
        {"ntfs: exact", *kNtfsTraits.recycle, u"$RX.jpg  "},
        {"fat32: trailing blanks ignored", *kFat32Traits.recycle, u"holiday photo.jpg"},
        {"exfat as fat32", *kExFatTraits.recycle, u"holiday photo.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pass renames entries inside the parser, so every rule gets a parser of its own, with
        // the rule set before the pass runs.
        FakeParser parser(b.entries, b.top);
        parser.m_traits.recycle = c.rule;
        const RecycleNameMap last = RestoreRecycleBinNames(parser);
        EXPECT_EQ(parser.Name(r1), u"report.txt");
        EXPECT_EQ(parser.Name(r2), u"holiday photo.jpg");
        // With trailing blanks ignored, one index file names two entries: "$RX.jpg" and its padded
        // twin both become "holiday photo.jpg".
        EXPECT_EQ(parser.Name(r2pad), c.padded);
        EXPECT_EQ(parser.Name(rLower), u"$RLOWER1.txt");
        EXPECT_EQ(parser.Name(rLeading), u"twice.txt");
        EXPECT_EQ(parser.Name(rBoth), u"$RAB$R12.txt");
        EXPECT_EQ(parser.Name(rDir), u"Old Project");
        EXPECT_EQ(parser.Name(rBad), u"$RBAD.txt");
        EXPECT_EQ(parser.Name(rDel), u"live.txt");
        EXPECT_EQ(parser.Name(rBig), u"$RBIG.txt");
        EXPECT_EQ(parser.Name(rSneaky), u"$RSNEAK.txt");
        // The index files keep their names; the map holds the last folder's pairs.
        EXPECT_EQ(parser.Name(i2), u"$IX.jpg");
        // The four are "$IX.jpg", "$IAB$I12.txt", "$IDIR0001" and "$IDEL.txt". The refused index
        // files add nothing, and the bin's own "$IAB12CD.txt" belongs to the folder read before.
        EXPECT_EQ(last.size(), 4u);
        EXPECT_EQ(last.at(u"$IDEL.txt"), u"live.txt");
    }
}

TEST(RecycleBinNamesTest, NothingRenamedWithoutThePassOrTheBin) {
    struct Case {
        const char* what;
        std::u16string binName;
        bool binIsFolder;
        RecycleRule rule;
    } cases[] = {
        {"fat16: no pass", u"$RECYCLE.BIN", true, *kFat16Traits.recycle},
        {"another folder", u"RECYCLER", true, *kNtfsTraits.recycle},
        {"a file of the bin's name", u"$RECYCLEBIN", false, *kNtfsTraits.recycle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bin b;
        const auto bin = b.Add(c.binName, c.binIsFolder);
        const auto i = b.Add(u"$IA.txt", false, Bin::Str(IndexV1(u"C:\\a.txt")));
        const auto r = b.Add(u"$RA.txt", false, "a");
        b.Link(bin, {i, r});
        // The pair is also listed at the top level, so a pass that renamed outside a bin would be
        // noticed as well.
        b.top = {bin, i, r};
        FakeParser parser(b.entries, b.top);
        parser.m_traits.recycle = c.rule;
        EXPECT_TRUE(RestoreRecycleBinNames(parser).empty());
        EXPECT_EQ(parser.Name(r), u"$RA.txt");
    }
}

// The bin linked into itself through its user folder is read once.
TEST(RecycleBinNamesTest, LinkedBackFoldersEnd) {
    Bin b;
    const auto bin = b.Add(u"$RECYCLE.BIN", true);
    const auto user = b.Add(u"S-1", true);
    const auto i = b.Add(u"$IA.txt", false, Bin::Str(IndexV1(u"C:\\a.txt")));
    const auto r = b.Add(u"$RA.txt", false, "a");
    b.Link(bin, {user});
    // The bin goes last because Link then leaves its sibling link at -1; in an earlier place the
    // bin would gain a sibling at the top level too.
    b.Link(user, {i, r, bin});
    // Listing the bin twice adds a second way back to it, besides the link from the user folder.
    b.top = {bin, bin};
    FakeParser parser(b.entries, b.top);
    parser.m_traits.recycle = kNtfsTraits.recycle;
    RestoreRecycleBinNames(parser);
    EXPECT_EQ(parser.Name(r), u"a.txt");
}

}  // namespace
}  // namespace vanterra
