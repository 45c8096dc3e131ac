// The run-list decoder, the fixups, the record decoder and LZNT1, on hostile bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/fs/ntfs/NtfsRunList.h"
#include "engine/fs/ntfs/Lznt1.h"
#include "engine/fs/ntfs/NtfsRecordView.h"
#include "tests/support/NtfsImageBuilder.h"

namespace vanterra {
namespace {

// Hands hand-built byte arrays to the NTFS decoders and checks how much each keeps when a field is
// damaged. Small wrappers turn a decoder's output into a plain value that EXPECT_EQ can compare,
// and report its completion flag or result code beside it. Builder helpers make well-formed input,
// and the tests then overwrite single fields, so a changed result comes from that one field. The
// expectations share one pattern: what was decoded before the damage stays, and what follows is
// dropped. The tests share no state.
struct DecodedRun {
    std::int64_t vcn, lcn;
    std::uint64_t count;
    bool sparse;
};

// Runs the decoder from VCN 0. A sparse run has no place on the volume, so its start is replaced
// by -1 and whatever the decoder leaves in startCluster does not affect the comparison. The runs
// are returned even when the list is incomplete.
std::vector<DecodedRun> Decode(const std::vector<std::uint8_t>& bytes, std::uint64_t maxClusters, bool* complete = nullptr) {
    std::vector<DataRun> runs;
    const bool done = DecodeRunList(ByteView(bytes.data(), bytes.size()), 0, maxClusters, runs);
    if (complete) *complete = done;
    std::vector<DecodedRun> out;
    for (const auto& r : runs) out.push_back({r.firstVcn, r.sparse ? -1 : r.startCluster, r.clusterCount, r.sparse});
    return out;
}

// EXPECT_EQ on two vectors of runs needs this operator. It must compare each new field of
// DecodedRun too, or a difference there would pass unnoticed.
bool operator==(const DecodedRun& a, const DecodedRun& b) {
    return a.vcn == b.vcn && a.lcn == b.lcn && a.count == b.count && a.sparse == b.sparse;
}

// The low half of a run's header byte is the width of the count, the high half the width of the
// start, which is signed and relative to the previous run. In "relative back" the first run starts
// at 0x40 and 0xF0 is -16, so the second starts at 0x30. A sparse run has no start field and
// leaves the base alone: 0x20 + 1 gives 0x21 after it.
TEST(DataRun, DecodesTable) {
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        // Upper limit for the clusters of the whole list. With a limit of 6, two runs of 4 would
        // reach 8, so the second run is dropped and the list counts as incomplete.
        std::uint64_t max;
        std::vector<DecodedRun> runs;
        // False when the list breaks off at a bad run or lacks its 0x00 end marker. The runs
        // before that point are still expected.
        bool complete;
    } cases[] = {
        {"relative back", {0x11, 0x04, 0x40, 0x11, 0x05, 0xF0, 0x00}, 100, {{0, 0x40, 4, false}, {4, 0x30, 5, false}}, true},
        {"sparse keeps the running start", {0x11, 0x02, 0x20, 0x01, 0x08, 0x11, 0x01, 0x01, 0x00}, 100,
         {{0, 0x20, 2, false}, {2, -1, 8, true}, {10, 0x21, 1, false}}, true},
        {"LCN 0 is a real cluster", {0x11, 0x01, 0x00, 0x00}, 10, {{0, 0, 1, false}}, true},
        {"8-byte fields", {0x88, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0x00}, 10, {{0, 0x100000000000LL, 1, false}}, true},
        {"9-byte field ends the list", {0x11, 0x01, 0x05, 0x19, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x05, 0x00}, 10, {{0, 5, 1, false}}, false},
        {"count field of 0 bytes", {0x10, 0x05, 0x00}, 10, {}, false},
        {"runs off the attribute", {0x11, 0x01, 0x05, 0x21, 0x01}, 10, {{0, 5, 1, false}}, false},
        {"no end marker", {0x11, 0x01, 0x05}, 10, {{0, 5, 1, false}}, false},
        {"total beyond the VCN range", {0x11, 0x04, 0x05, 0x11, 0x04, 0x05, 0x00}, 6, {{0, 5, 4, false}}, false},
        {"start before cluster 0", {0x11, 0x01, 0x05, 0x11, 0x01, 0xF0, 0x00}, 10, {{0, 5, 1, false}}, false},
        {"clusters past INT64_MAX", {0x81, 0x02, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}, 10, {}, false},
    };
    for (const auto& c : cases) {
        bool complete = false;
        // This call also fills `complete`, so it has to come before the check of the flag.
        EXPECT_EQ(Decode(c.bytes, c.max, &complete), c.runs) << c.what;
        EXPECT_EQ(complete, c.complete) << c.what;
    }
}

// Builds a 1024-byte record of two 512-byte sectors. Both sectors end in the sequence number
// 0xAAAA, and the array at 0x30 holds that number followed by the real words 0x1111 and 0x2222.
// The array's size at offset 6 stays 0 until a test sets it.
std::vector<std::uint8_t> RecordWithSectorEnds() {
    std::vector<std::uint8_t> r(1024, 0);
    std::memcpy(r.data(), "FILE", 4);
    StoreLe(&r[4], 0x30, 2);
    StoreLe(&r[0x30], 0xAAAA, 2);
    StoreLe(&r[0x32], 0x1111, 2);
    StoreLe(&r[0x34], 0x2222, 2);
    StoreLe(&r[510], 0xAAAA, 2);
    StoreLe(&r[1022], 0xAAAA, 2);
    return r;
}

// The size counts the sequence number as well as the saved words: 3 restores both sector ends, 2
// restores the first, and 0 or 1 restores none.
TEST(Fixups, UpdateSequenceSizes) {
    const struct {
        std::uint16_t usaOffset, usaSize;
        std::uint16_t end1, end2;
    } cases[] = {
        {0x30, 0, 0xAAAA, 0xAAAA}, {0x30, 1, 0xAAAA, 0xAAAA}, {0x30, 3, 0x1111, 0x2222},
        {0x30, 2, 0x1111, 0xAAAA},
        // Words outside the record are not taken.
        {1020, 3, 0xAAAA, 0xAAAA}, {0xFFFF, 3, 0xAAAA, 0xAAAA},
    };
    for (const auto& c : cases) {
        auto r = RecordWithSectorEnds();
        StoreLe(&r[4], c.usaOffset, 2);
        StoreLe(&r[6], c.usaSize, 2);
        if (c.usaOffset == 1020) StoreLe(&r[1022], 0xAAAA, 2);
        // The call gets no length, so the buffer must hold a full record.
        ApplyFixups(r.data());
        const ByteView v(r.data(), r.size());
        EXPECT_EQ(v.Le16(510), c.end1) << c.usaOffset << "/" << c.usaSize;
        // With the array at 1020, the word at 1022 is both an array entry and the end of the
        // second sector, so just the first sector's end is compared.
        if (c.usaOffset != 1020) {
            EXPECT_EQ(v.Le16(1022), c.end2) << c.usaOffset << "/" << c.usaSize;
        }
    }
}

TEST(NtfsRecordView, DecodesAttributesNamesAndSpans) {
    // The attributes keep this order, which puts the named stream at index 3. It has the same
    // type, 0x80, as the file's main data and comes before it, so UnnamedData must look at the
    // name and not take the first match. VCNs 0 to 3 agree with the single run of 4 clusters.
    const auto raw = test::RecordBuilder(42)
                         .StandardInformation(10, 20, 30)
                         .FileName(5, u"LONGFI~1.TXT", false, 2)
                         .FileName(5, u"LongFileName.txt", false, 1)
                         .Resident(0x80, {'z', 'o', 'n', 'e'}, u"Zone.Identifier")
                         .NonResident(0x80, 0, 3, {0x11, 0x04, 0x40, 0x00}, 16000)
                         .Build();
    NtfsRecordView view;
    ASSERT_TRUE(view.Decode(raw.data(), 4096));
    EXPECT_EQ(view.RecordNumber(), 42);
    EXPECT_EQ(view.BaseRecord(), 0);
    ASSERT_EQ(view.Attributes().size(), 5u);
    const NtfsAttribute* data = view.UnnamedData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->nonResident);
    EXPECT_EQ(data->realSize, 16000);
    ASSERT_EQ(data->runs.size(), 1u);
    EXPECT_EQ(data->runs[0].startCluster, 0x40);
    EXPECT_EQ(view.Attributes()[3].name, u"Zone.Identifier");
    const auto names = view.FileNames();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].name, u"LONGFI~1.TXT");
    EXPECT_EQ(names[1].nameSpace, 1);
}

TEST(NtfsRecordView, HostileRecordsEndTheWalkSafely) {
    const auto good = test::RecordBuilder(7).StandardInformation(1, 2, 3).FileName(5, u"a.txt").Build();
    // The first attribute starts at 0x38, with a 0x18-byte resident header and a 0x48-byte value,
    // so the $FILE_NAME attribute starts at 0x98. A change in what the builder puts first would
    // move this offset and make the patches hit other fields.
    const std::size_t fnOffset = 0x38 + 0x18 + 0x48;  // second attribute
    const struct {
        const char* what;
        std::size_t offset;
        std::uint64_t value;
        std::size_t width;
        // Attributes left after the patch: 1 is $STANDARD_INFORMATION alone, and 0 means that the
        // walk could not even start.
        std::size_t attributes;
    } cases[] = {
        {"attribute length past the record", fnOffset + 4, 0x10000, 4, 1},
        {"attribute length 0", fnOffset + 4, 0, 4, 1},
        {"first attribute outside the record", 0x14, 1020, 2, 0},
        {"value offset past the attribute", fnOffset + 0x14, 0x200, 2, 1},
        {"value length past the attribute", fnOffset + 0x10, 0x1000, 4, 1},
        {"attribute name past the attribute", fnOffset + 9, 200, 1, 1},
    };
    for (const auto& c : cases) {
        auto raw = good;
        StoreLe(&raw[c.offset], c.value, c.width);
        NtfsRecordView view;
        view.Decode(raw.data(), 0);
        EXPECT_EQ(view.Attributes().size(), c.attributes) << c.what;
        for (const auto& a : view.Attributes()) {
            const ByteView v = view.Value(a);
            // The values of the attributes that were kept must also end within the 1024 bytes of
            // the record.
            EXPECT_LE(v.data() + v.size(), view.Raw().data() + 1024) << c.what;
        }
    }
    // A $FILE_NAME whose name length runs past its value is not used.
    auto raw = good;
    // Offset 0x40 of the value is the name length in UTF-16 units. 100 units need 200 bytes, far
    // more than the value made for "a.txt" has.
    raw[fnOffset + 0x18 + 0x40] = 100;
    NtfsRecordView view;
    view.Decode(raw.data(), 0);
    EXPECT_TRUE(view.FileNames().empty());
}

// The run bytes are valid by themselves; the VCN range from 10 down to 5 is what rules them out.
// The attribute stays visible, with no runs.
TEST(NtfsRecordView, LastVcnBelowFirstGivesNoRuns) {
    const auto raw = test::RecordBuilder(9).NonResident(0x80, 10, 5, {0x11, 0x04, 0x40, 0x00}, 100).Build();
    NtfsRecordView view;
    view.Decode(raw.data(), 0);
    ASSERT_NE(view.UnnamedData(), nullptr);
    EXPECT_TRUE(view.UnnamedData()->runs.empty());
}

TEST(AttributeList, WalkStopsAtBadLengths) {
    std::vector<std::uint8_t> list(0x40 * 3, 0);
    // Three entries of 0x20 bytes fill the first 0x60 bytes, and the views below end there. The
    // second entry's length field is therefore at 0x20 + 4 = 0x24.
    for (int k = 0; k < 3; ++k) {
        std::uint8_t* e = &list[0x20 * k];
        StoreLe(e, 0x80, 4);
        StoreLe(e + 4, 0x20, 2);
        StoreLe(e + 8, 10 * k, 8);
        StoreLe(e + 0x10, 20 + k, 6);
    }
    EXPECT_EQ(DecodeAttributeList(ByteView(list.data(), 0x60)).size(), 3u);
    StoreLe(&list[0x24], 0, 2);  // length 0 ends the walk
    EXPECT_EQ(DecodeAttributeList(ByteView(list.data(), 0x60)).size(), 1u);
    StoreLe(&list[0x24], 0x1000, 2);  // past the value
    EXPECT_EQ(DecodeAttributeList(ByteView(list.data(), 0x60)).size(), 1u);
}

// Decompresses into a buffer of the given capacity and cuts it to the length reported, so the size
// of the returned vector is the number of bytes produced. A result of 0 is a normal end, 1 an
// early stop; bytes produced before a stop are returned too.
std::vector<std::uint8_t> Lznt(const std::vector<std::uint8_t>& in, std::size_t capacity, int* result) {
    std::vector<std::uint8_t> out(capacity, 0xEE);
    Lznt1State s;
    s.input = in.data();
    s.inputLength = in.size();
    s.output = out.data();
    s.outputCapacity = capacity;
    *result = DecompressLznt1(s);
    out.resize(s.outputLength);
    return out;
}

TEST(Lznt1, StoredAndCompressedChunkHeaders) {
    // Little-endian header 0x3FFF: the top bit is clear, so the chunk is stored, and the low 12
    // bits hold the size less one, 0xFFF for 4096 bytes.
    std::vector<std::uint8_t> in = {0xFF, 0x3F};
    for (int k = 0; k < 4096; ++k) in.push_back(static_cast<std::uint8_t>(k * 7));
    int result = -1;
    auto out = Lznt(in, 65536, &result);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(out.size(), 4096u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), in.begin() + 2));
    // 0xBFFF: same length, decoded as groups (flag bytes 0: literals).
    in[1] = 0xBF;
    out = Lznt(in, 65536, &result);
    EXPECT_NE(out.size(), 4096u);
}

// A chunk of `literals` literal bytes ('a' + i % 26) and then one back-reference.
std::vector<std::uint8_t> ChunkWithReference(std::size_t literals, std::uint16_t token) {
    std::vector<std::uint8_t> data;
    std::size_t k = 0;
    while (k < literals) {
        const std::size_t group = std::min<std::size_t>(8, literals - k);
        std::uint8_t flags = 0;
        // A last group of fewer than 8 literals has room for the reference, so the bit after the
        // literals marks it. With 17 literals the last group has one, and the flag byte is 1 << 1
        // = 2.
        if (group < 8) flags = static_cast<std::uint8_t>(1u << group);
        data.push_back(flags);
        for (std::size_t j = 0; j < group; ++j, ++k) data.push_back(static_cast<std::uint8_t>('a' + k % 26));
        if (group < 8) {
            data.push_back(static_cast<std::uint8_t>(token));
            data.push_back(static_cast<std::uint8_t>(token >> 8));
        }
    }
    // When the literals fill their groups exactly, the reference needs a new group, whose flag
    // byte 1 marks its first item.
    if (literals % 8 == 0) {
        data.push_back(1);
        data.push_back(static_cast<std::uint8_t>(token));
        data.push_back(static_cast<std::uint8_t>(token >> 8));
    }
    std::vector<std::uint8_t> chunk(2 + data.size());
    // The size field holds the data length less one. 17 literals make 9 + 9 + 2 bytes plus a
    // 2-byte token, 22 in all, so the header is 0x8015.
    StoreLe(chunk.data(), 0x8000 | (data.size() - 1), 2);
    std::copy(data.begin(), data.end(), chunk.begin() + 2);
    return chunk;
}

TEST(Lznt1, DisplacementSplitFollowsPosition) {
    // produced, displacement bits: 16 -> 4/12, 17 -> 5/11, 33 -> 6/10.
    const struct {
        std::size_t produced;
        std::uint16_t token;
        // A token stores the displacement less 1 and the length less 3. After 16 bytes, (15 << 12)
        // | 2 means 16 back and 5 long.
        std::size_t displacement, length;
    } cases[] = {
        {16, static_cast<std::uint16_t>((15 << 12) | 2), 16, 5},
        {17, static_cast<std::uint16_t>((16 << 11) | 3), 17, 6},
        {33, static_cast<std::uint16_t>((32 << 10) | 1), 33, 4},
        {5, static_cast<std::uint16_t>((0 << 12) | 4), 1, 7},
    };
    for (const auto& c : cases) {
        int result = -1;
        const auto out = Lznt(ChunkWithReference(c.produced, c.token), 4096, &result);
        EXPECT_EQ(result, 0) << c.produced;
        ASSERT_EQ(out.size(), c.produced + c.length) << c.produced;
        // Comparing byte by byte also covers a reference that overlaps its own output: after 5
        // literals, displacement 1 and length 7 repeat the last letter seven times.
        for (std::size_t k = 0; k < c.length; ++k)
            EXPECT_EQ(out[c.produced + k], out[c.produced + k - c.displacement]) << c.produced;
    }
}

TEST(Lznt1, DamagedInputStopsEarly) {
    int result = -1;
    // A reference reaching before the chunk start.
    auto out = Lznt(ChunkWithReference(4, static_cast<std::uint16_t>((9 << 12) | 0)), 4096, &result);
    // The token asks for 10 bytes back when 4 exist. The four literals are kept.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out.size(), 4u);
    // A reference at the chunk's first byte.
    out = Lznt({0x02, 0xB0, 0x01, 0x00, 0x10}, 4096, &result);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(out.empty());
    // A chunk longer than the input.
    out = Lznt({0x10, 0xB0, 0x00, 'a'}, 4096, &result);
    // The header claims 17 bytes of data and two follow.
    EXPECT_EQ(result, 1);
    // A full output.
    out = Lznt(ChunkWithReference(8, static_cast<std::uint16_t>((7 << 12) | 0xFFF)), 64, &result);
    // The reference is 0xFFF + 3 = 4098 bytes long, so it is cut off where the 64-byte buffer is
    // full.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out.size(), 64u);
    // A size field of 0 ends the unit normally.
    out = Lznt({0x00, 0xB0, 0x00}, 4096, &result);
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace vanterra
