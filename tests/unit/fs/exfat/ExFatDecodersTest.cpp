// The exFAT decoders on their own: the boot sector's checks, the entry-set decoder over a
// folder's stream and the sweep's test of a set.
#include <gtest/gtest.h>

#include <functional>

#include "engine/disk/FileSystemRecognition.h"
#include "engine/disk/ExFatBootSector.h"
#include "engine/fs/exfat/ExFatEntrySets.h"
#include "tests/unit/fs/exfat/ExFatImageBuilder.h"

namespace vanterra {
namespace {

using test::ExFatImageBuilder;
using test::ExFatSetSpec;

// Each case changes a valid 4 MiB image and asks for the verdict. Sector and cluster shift may add
// up to at most 25, that is 32 MiB: 12 + 13 passes, 9 + 17 does not. The volume has 8192 sectors,
// so a FAT at 8192 starts just past it. Its heap holds (4 MiB - 131072) / 4096 = 992 clusters
// numbered from 2, so 993 is the last and 994 is refused. 2^51 sectors of 4096 bytes make 2^63
// bytes, one more than a signed 64-bit size can hold.
TEST(ExFatBootSector, ChecksTheGeometryBeforeAnyoneTrustsIt) {
    struct Case {
        const char* what;
        std::function<void(std::uint8_t*)> patch;
        bool passes;
    };
    const Case cases[] = {
        {"as formatted", [](std::uint8_t*) {}, true},
        {"another name", [](std::uint8_t* b) { b[3] = 'N'; }, false},
        {"sector shift 8", [](std::uint8_t* b) { b[108] = 8; }, false},
        {"sector shift 13", [](std::uint8_t* b) { b[108] = 13; }, false},
        {"4096-byte sectors, cluster shift 13 (32 MiB)", [](std::uint8_t* b) { b[108] = 12, b[109] = 13, b[96] = 2; }, true},
        {"4096-byte sectors, cluster shift 30", [](std::uint8_t* b) { b[108] = 12, b[109] = 30; }, false},
        {"4096-byte sectors, cluster shift 0", [](std::uint8_t* b) { b[108] = 12, b[109] = 0; }, true},
        {"512-byte sectors, cluster shift 17", [](std::uint8_t* b) { b[109] = 17; }, false},
        {"FAT past the volume", [](std::uint8_t* b) { StoreLe(b + 80, 8192, 4); }, false},
        {"FAT at 0", [](std::uint8_t* b) { StoreLe(b + 80, 0, 4); }, false},
        {"heap past the volume", [](std::uint8_t* b) { StoreLe(b + 88, 9000, 4); }, false},
        {"root cluster 1", [](std::uint8_t* b) { StoreLe(b + 96, 1, 4); }, false},
        {"root cluster past the count", [](std::uint8_t* b) { StoreLe(b + 96, 994, 4); }, false},
        {"root cluster past the volume's end", [](std::uint8_t* b) { StoreLe(b + 92, 0xFFFFFFF0, 4), StoreLe(b + 96, 5000, 4); }, false},
        {"volume length 0", [](std::uint8_t* b) { StoreLe(b + 72, 0, 8); }, false},
        {"volume length 2^63", [](std::uint8_t* b) { StoreLe(b + 72, std::uint64_t{1} << 63, 8); }, false},
        {"4096-byte sectors, 2^51 of them", [](std::uint8_t* b) { b[108] = 12, StoreLe(b + 72, std::uint64_t{1} << 51, 8); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new image for each case, so patches do not add up.
        ExFatImageBuilder image;
        c.patch(image.Boot());
        const ExFatBootSector boot = DecodeExFatBootSector(ByteView(image.Boot(), 512));
        EXPECT_EQ(boot.Check(), c.passes);
        // The volume finder goes by the name alone, as it always has.
        const BootSectorClass found = ClassifyBootSector(ByteView(image.Boot(), 512));
        // Broken geometry therefore does not change what the finder says; only the case with
        // another name does.
        EXPECT_EQ(found.row != nullptr && found.row->name == u"FAT64", boot.named);
    }
}

// The boot sector stores sector numbers and shifts; these accessors give bytes, so the 4 MiB
// length is 8192 sectors times 512.
TEST(ExFatBootSector, DecodesTheFieldsTheParserUses) {
    ExFatImageBuilder image;
    const ExFatBootSector boot = DecodeExFatBootSector(ByteView(image.Boot(), 512));
    EXPECT_EQ(boot.FatBytes(), 65536);
    EXPECT_EQ(boot.HeapBytes(), 131072);
    EXPECT_EQ(boot.ClusterSize(), 4096);
    EXPECT_EQ(boot.firstClusterOfRootDirectory, 4u);
    EXPECT_EQ(boot.clusterCount, image.ClusterCount());
    EXPECT_EQ(boot.VolumeBytes(), std::int64_t{4} << 20);
}

// Joins the parts without padding, so a set's offset is the sum of the sizes before it.
std::vector<std::uint8_t> Stream(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> s;
    for (const auto& p : parts) ExFatImageBuilder::Append(s, p);
    return s;
}

TEST(ExFatEntrySets, EverySetStartsEmptyAndTakesExactlyItsOwnEntries) {
    // A long deleted set, then a short live one written over its head: the live set must not
    // take the deleted one's leftover names, and a set without a stream gets no record nor any
    // field of the set before it.
    std::vector<std::uint8_t> longDeleted = ExFatImageBuilder::Set({.name = u"a name of thirty-one characters", .deleted = true});
    const std::vector<std::uint8_t> shortLive = ExFatImageBuilder::Set({.name = u"short.txt", .firstCluster = 9, .size = 10});
    // The 31-character name takes three name entries of 15 characters, so the deleted set has 5
    // entries and the live one 3. Two deleted name entries stay behind the live set, and they must
    // not end up in its name.
    std::copy(shortLive.begin(), shortLive.end(), longDeleted.begin());
    std::vector<std::uint8_t> noStream = ExFatImageBuilder::Set({.name = u"nostream", .firstCluster = 7, .size = 99});
    noStream[32] = 0xC1;  // a name where the stream belongs
    const std::vector<std::uint8_t> stream = Stream({longDeleted, noStream, ExFatImageBuilder::Set({.name = u"last", .attributes = 0x10})});

    const ExFatFolderSets folder = DecodeFolder(ByteView(stream.data(), stream.size()));
    // The set without a stream leaves no record, so "last" comes second.
    ASSERT_EQ(folder.sets.size(), 2u);
    EXPECT_EQ(folder.sets[0].entry.name, u"short.txt");
    EXPECT_EQ(folder.sets[0].entry.validDataLength, 10u);
    EXPECT_EQ(folder.sets[1].entry.name, u"last");
    // Zero, not the 7 and 99 of the set that was dropped just before.
    EXPECT_EQ(folder.sets[1].entry.firstCluster, 0u);
    EXPECT_EQ(folder.sets[1].entry.validDataLength, 0u);
    // 5 entries and 3 entries of 32 bytes come before it, so the offset is 160 + 96 = 256.
    EXPECT_EQ(folder.sets[1].offset, longDeleted.size() + noStream.size());
}

// The name ends at whichever comes first: NameLength, the name entries that are there, or the end
// of the stream. A length of 255 would need 17 entries, but the single one present gives its 15
// characters. A set yields a record only with a stream entry and at least one name entry.
TEST(ExFatEntrySets, NamesAreBoundedByTheirCountAndLength) {
    struct Case {
        const char* what;
        ExFatSetSpec spec;
        // Counted from the end: cutting 2 of the 3 entries leaves the File entry alone.
        std::size_t cut;  // entries left in the stream
        bool record;
        std::u16string name;
    };
    const Case cases[] = {
        {"the name is cut at NameLength", {.name = u"abcdefghij", .nameLength = 4}, 0, true, u"abcd"},
        {"NameLength 255 with one name entry", {.name = u"fifteen letters", .nameLength = 255}, 0, true, u"fifteen letters"},
        {"SecondaryCount past the folder's end", {.name = u"abc", .secondaryCount = 40}, 0, true, u"abc"},
        {"the stream alone", {.name = u"abc", .secondaryCount = 1}, 0, false, u""},
        {"the folder ends inside the stream", {.name = u"abc"}, 2, false, u""},
        {"SecondaryCount 0", {.name = u"abc", .secondaryCount = 0}, 0, false, u""},
        {"a name entry past NameLength is not read", {.name = u"0123456789abcdefghij", .nameLength = 15}, 0, true, u"0123456789abcde"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> s = ExFatImageBuilder::Set(c.spec);
        s.resize(s.size() - c.cut * 32);
        ExFatEntry entry;
        const ExFatSetRead read = DecodeEntrySet(ByteView(s.data(), s.size()), 0, entry);
        EXPECT_EQ(read.record, c.record);
        // The entries reported as used must lie within the stream, even when SecondaryCount claims
        // 40.
        EXPECT_LE(read.entries * 32, std::max<std::size_t>(s.size(), 32));
        if (c.record) {
            EXPECT_EQ(entry.name, c.name);
        }
    }
}

// The root's head is in the stream twice, with 77 written as a later first cluster. The expected 2
// shows that the first bitmap is kept and a later one does not replace it.
TEST(ExFatEntrySets, AFolderNotesItsFirstAllocationBitmap) {
    std::vector<std::uint8_t> s = ExFatImageBuilder::RootHead();
    ExFatImageBuilder::Append(s, ExFatImageBuilder::RootHead());
    StoreLe(&s[64 + 32 + 20], 77, 4);
    const ExFatFolderSets folder = DecodeFolder(ByteView(s.data(), s.size()));
    EXPECT_TRUE(folder.bitmap.found);
    EXPECT_EQ(folder.bitmap.firstCluster, 2u);
    EXPECT_EQ(folder.bitmap.length, 4096u);
}

// The result is the number of entries in the set, or 0 when it is refused. A short name makes 3:
// File, stream and one name entry. The 30-letter name of the deleted set needs two name entries
// and makes 4. A NameLength of 16 also needs two, and with only one there the set is refused.
TEST(ExFatEntrySets, TheSweepKeepsRealSetsAndRefusesReservedBits) {
    struct Case {
        const char* what;
        ExFatSetSpec spec;
        // Changes bytes directly for fields the spec does not offer. The File entry starts at byte
        // 0, the stream at 32 and the first name entry at 64.
        std::function<void(std::vector<std::uint8_t>&)> patch;
        std::size_t entries;
    };
    auto none = [](std::vector<std::uint8_t>&) {};
    const Case cases[] = {
        {"a file", {.name = u"a.txt", .firstCluster = 5, .size = 3}, none, 3},
        {"archive and read-only", {.name = u"a.txt", .attributes = 0x21}, none, 3},
        {"archive and hidden", {.name = u"a.txt", .attributes = 0x22}, none, 3},
        {"archive, hidden and system", {.name = u"a.txt", .attributes = 0x26}, none, 3},
        {"a hidden folder", {.name = u"d", .attributes = 0x16, .firstCluster = 5, .size = 4096, .flags = 3}, none, 3},
        {"an empty file with stream flags 0", {.name = u"e", .flags = 0}, none, 3},
        {"a deleted set", {.name = u"a long name of thirty letters!", .deleted = true}, none, 4},
        {"flags 0 with data", {.name = u"e", .firstCluster = 5, .size = 1, .flags = 0}, none, 0},
        {"stream flag bit 2", {.name = u"e", .flags = 5}, none, 0},
        {"attribute bit 0x40", {.name = u"e", .attributes = 0x60}, none, 0},
        {"Reserved1 of the File entry", {.name = u"e"}, [](auto& s) { s[6] = 1; }, 0},
        {"Reserved2 of the File entry", {.name = u"e"}, [](auto& s) { s[31] = 1; }, 0},
        {"Reserved of the stream", {.name = u"e"}, [](auto& s) { s[32 + 2] = 1; }, 0},
        {"Reserved3 of the stream", {.name = u"e"}, [](auto& s) { s[32 + 17] = 1; }, 0},
        {"a name entry's flags", {.name = u"e"}, [](auto& s) { s[64 + 1] = 4; }, 0},
        {"NameLength 0", {.name = u"e", .nameLength = 0}, none, 0},
        {"fewer names than NameLength needs", {.name = u"e", .nameLength = 16}, none, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> s = ExFatImageBuilder::Set(c.spec);
        c.patch(s);
        // Two zeroed entries follow the set, so the count has to come from the set itself and not
        // from where the bytes end.
        s.resize(s.size() + 64);
        EXPECT_EQ(SweepSetEntries(ByteView(s.data(), s.size()), 0), c.entries);
    }
}

}  // namespace
}  // namespace vanterra
