// The HFS+ decoders over crafted bytes: the checks that decide what the parser trusts.
#include <gtest/gtest.h>

#include <vector>

#include "engine/fs/hfsplus/HfsBTreeHeader.h"
#include "engine/fs/hfsplus/HfsCatalogRecordView.h"
#include "engine/fs/hfsplus/HfsNodeView.h"
#include "engine/fs/hfsplus/HfsOverflowRecordView.h"
#include "engine/fs/hfsplus/HfsVolumeHeader.h"
#include "tests/unit/fs/hfsplus/HfsImageBuilder.h"

namespace vanterra {
namespace {

using test::HfsImageBuilder;

// Only three fields are set and the rest stays zero, so these alone decide. Signature 0x482B goes
// with version 4 and 0x4858 with version 5; crossed pairs fail. The block sizes accepted here are
// powers of two from 512 to 65536: 256 and 131072 lie outside, and 3072 is no power of two.
TEST(HfsVolumeHeaderTest, SignatureVersionAndBlockSizeDecideValidity) {
    struct Case {
        std::uint16_t signature, version;
        std::uint32_t blockSize;
        bool valid;
    } cases[] = {
        {0x482B, 4, 4096, true},   {0x4858, 5, 4096, true},    {0x482B, 5, 4096, false}, {0x4858, 4, 4096, false},
        {0x4244, 4, 4096, false},  {0x482B, 4, 512, true},     {0x482B, 4, 8192, true},  {0x482B, 4, 65536, true},
        {0x482B, 4, 131072, false}, {0x482B, 4, 256, false},   {0x482B, 4, 0, false},    {0x482B, 4, 3072, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.signature << " v" << c.version << " " << std::dec << c.blockSize);
        std::vector<std::uint8_t> bytes(512, 0);
        StoreBe(&bytes[0], c.signature, 2);
        StoreBe(&bytes[2], c.version, 2);
        StoreBe(&bytes[40], c.blockSize, 4);
        EXPECT_EQ(HfsVolumeHeader::Decode(ByteView(bytes.data(), bytes.size())).Valid(), c.valid);
    }
    // Short bytes decode as nothing.
    const std::vector<std::uint8_t> shortBytes(100, 0x48);
    EXPECT_FALSE(HfsVolumeHeader::Decode(ByteView(shortBytes.data(), shortBytes.size())).Valid());
}

// The nodes must fit in the fork: 4 of 4096 bytes fill 16384 exactly and pass, while 5 would need
// 20480 and fail. A node size of 3000 is no power of two, 256 is too small, and a tree of zero
// nodes is refused.
TEST(HfsBTreeHeaderTest, NodeSizeAndNodeCountAreChecked) {
    struct Case {
        std::uint16_t nodeSize;
        std::uint32_t totalNodes;
        std::uint64_t forkBytes;
        bool valid;
    } cases[] = {
        {4096, 4, 16384, true},  {512, 1, 512, true},     {32768, 2, 65536, true}, {0, 4, 16384, false},
        {3000, 4, 16384, false}, {256, 4, 16384, false},  {4096, 5, 16384, false}, {4096, 0, 16384, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nodeSize << " x " << c.totalNodes);
        std::vector<std::uint8_t> node(512, 0);
        // Kind 1 marks a header node. Its header record begins after the 14-byte descriptor, so
        // the node size lies at 14 + 18 = 32 and the node count at 14 + 22 = 36.
        node[8] = 1;
        StoreBe(&node[32], c.nodeSize, 2);
        StoreBe(&node[36], c.totalNodes, 4);
        EXPECT_EQ(HfsBTreeHeader::Decode(ByteView(node.data(), node.size())).Valid(c.forkBytes), c.valid);
    }
    // Only a header node has a header record.
    std::vector<std::uint8_t> leaf(512, 0);
    // Size and count are those of the valid 512 x 1 case above, so only the kind byte can make
    // this one fail.
    leaf[8] = 0xFF;
    StoreBe(&leaf[32], 512, 2);
    StoreBe(&leaf[36], 1, 4);
    EXPECT_FALSE(HfsBTreeHeader::Decode(ByteView(leaf.data(), leaf.size())).Valid(512));
}

// A leaf of `count` thread records, each 18 bytes (its table written as the builder writes it).
std::vector<std::uint8_t> ThreadLeaf(std::size_t nodeSize, std::size_t count) {
    std::vector<std::vector<std::uint8_t>> records;
    for (std::size_t i = 0; i < count; ++i) {
        // An empty name leaves a key of 8 bytes: its length, the id and a name length of 0. The
        // ids rise by one from 100, so the keys are distinct and in order.
        std::vector<std::uint8_t> r = HfsImageBuilder::Key(static_cast<std::uint32_t>(100 + i), u"");
        r.resize(r.size() + 10, 0);
        // The body starts right after the key: type 3, a folder's thread, at 8, and the parent id,
        // here the root folder's 2, at 12.
        StoreBe(&r[8], 3, 2);
        StoreBe(&r[12], 2, 4);
        records.push_back(r);
    }
    std::vector<std::uint8_t> node(nodeSize, 0);
    HfsImageBuilder::WriteNode(node, -1, 1, 0, 0, records);
    return node;
}

TEST(HfsNodeViewTest, RecordOffsetsStopAtTheFirstThatDoesNotFit) {
    std::vector<std::uint8_t> node = ThreadLeaf(512, 4);
    // Makes a new view at each call and reads the node by reference, so every patch below is seen.
    const auto offsets = [&] { return HfsNodeView(ByteView(node.data(), node.size())).RecordOffsets(); };
    // The first record follows the 14-byte descriptor and each next one lies 18 bytes on. The
    // offsets themselves are stored backwards from the node's end: record 0 at 510, record 1 at
    // 508, record 2 at 506, record 3 at 504.
    EXPECT_EQ(offsets(), (std::vector<std::uint16_t>{14, 32, 50, 68}));
    // Record 2 before record 1: the list ends after record 1.
    StoreBe(&node[512 - 6], 20, 2);
    // Record 3 still has its good offset of 68, but nothing after the first bad offset is kept.
    EXPECT_EQ(offsets(), (std::vector<std::uint16_t>{14, 32}));
    // Record 0 not right after the descriptor: nothing.
    node = ThreadLeaf(512, 4);
    StoreBe(&node[510], 16, 2);
    EXPECT_TRUE(offsets().empty());
    // An offset inside the offset table.
    node = ThreadLeaf(512, 4);
    StoreBe(&node[512 - 8], 505, 2);
    // The table of four records and the free-space offset takes 10 bytes and begins at 502, so 505
    // points into it. The three records before it remain.
    EXPECT_EQ(offsets().size(), 3u);
    // A record count whose table would not fit in the node.
    node = ThreadLeaf(512, 4);
    // Three hundred records and the free-space offset would need 602 bytes of table in a node of
    // 512.
    StoreBe(&node[10], 300, 2);
    EXPECT_TRUE(offsets().empty());
}

TEST(HfsNodeViewTest, LeafTestTakesUpTo999Records) {
    struct Case {
        std::size_t records;
        bool plausible;
    } cases[] = {{1, true}, {999, true}, {1000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        // Even 1000 records fit here: 14 + 18000 bytes of records and 2002 of offsets make 20016
        // of 32768. Only the limit on the count can refuse them.
        std::vector<std::uint8_t> node = ThreadLeaf(32768, c.records);
        EXPECT_EQ(HfsNodeView(ByteView(node.data(), node.size())).PlausibleLeaf(), c.plausible);
        EXPECT_EQ(IsCatalogLeaf(ByteView(node.data(), node.size())), c.plausible);
    }
    std::vector<std::uint8_t> node = ThreadLeaf(512, 2);
    node[9] = 0;  // height 0
    EXPECT_FALSE(HfsNodeView(ByteView(node.data(), node.size())).PlausibleLeaf());
}

TEST(HfsCatalogRecordViewTest, KeysAndRecordsMustFitTheirLengths) {
    // Builds a key under parent 2 and a zeroed body with its type at 0 and its id at 8. The body
    // needs at least two bytes for the type.
    const auto record = [](std::u16string_view name, std::uint16_t type, std::size_t bodySize) {
        std::vector<std::uint8_t> r = HfsImageBuilder::Key(2, name);
        std::vector<std::uint8_t> body(bodySize, 0);
        StoreBe(&body[0], type, 2);
        // A thread body of 10 bytes has no room for four bytes at 8, so the id is left out there.
        if (bodySize >= 12) StoreBe(&body[8], 77, 4);
        r.insert(r.end(), body.begin(), body.end());
        return r;
    };
    using Kind = HfsCatalogRecordView::Kind;
    // Other means the key is good but the body is of no known type or too short for it: a folder
    // needs 88 bytes and a file 248. Invalid means the key itself fails, as with a name of 256
    // units.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        Kind kind;
    } cases[] = {
        {"folder", record(u"d", 1, 88), Kind::Folder},
        {"file", record(u"f", 2, 248), Kind::File},
        {"file record cut short", record(u"f", 2, 247), Kind::Other},
        {"folder record cut short", record(u"d", 1, 87), Kind::Other},
        {"thread", record(u"", 3, 10), Kind::Thread},
        {"unknown type", record(u"x", 9, 248), Kind::Other},
        {"name of 256 units", record(std::u16string(256, u'a'), 2, 248), Kind::Invalid},
        {"name of 255 units", record(std::u16string(255, u'a'), 2, 248), Kind::File},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HfsCatalogRecordView(ByteView(c.bytes.data(), c.bytes.size())).GetKind(), c.kind);
    }
    // A key length that disagrees with the name's.
    std::vector<std::uint8_t> bad = record(u"abc", 2, 248);
    // Three characters make a key length of 6 + 2 * 3 = 12, so 14 does not agree with the name.
    StoreBe(&bad[0], 14, 2);
    EXPECT_EQ(HfsCatalogRecordView(ByteView(bad.data(), bad.size())).GetKind(), Kind::Invalid);

    HfsCatalogRecord out;
    const std::vector<std::uint8_t> file = record(u"f\u00e9", 2, 248);
    ASSERT_TRUE(HfsCatalogRecordView(ByteView(file.data(), file.size())).Fill(out));
    EXPECT_EQ(out.name, u"f\u00e9");
    EXPECT_EQ(out.cnid, 77);
    EXPECT_EQ(out.parent, 2);
    EXPECT_EQ(out.type, 2);
    // Threads and empty names make no record.
    const std::vector<std::uint8_t> thread = record(u"", 3, 10);
    EXPECT_FALSE(HfsCatalogRecordView(ByteView(thread.data(), thread.size())).Fill(out));
}

TEST(HfsOverflowRecordViewTest, KeyLengthAndSizeAreChecked) {
    // An overflow record is a 2-byte key length, 10 bytes of key and eight extents of 8 bytes: 76
    // in all.
    std::vector<std::uint8_t> r(76, 0);
    StoreBe(&r[0], 10, 2);
    r[2] = 0xFF;
    StoreBe(&r[4], 40, 4);
    StoreBe(&r[8], 8, 4);
    StoreBe(&r[12], 100, 4);
    StoreBe(&r[16], 3, 4);
    HfsOverflowRecordView view(ByteView(r.data(), r.size()));
    ASSERT_TRUE(view.Valid());
    EXPECT_EQ(view.ForkType(), 0xFF);
    EXPECT_EQ(view.FileId(), 40u);
    EXPECT_EQ(view.StartBlock(), 8u);
    // The other seven extents are zero and are not listed.
    ASSERT_EQ(view.Entry().extents.size(), 1u);
    EXPECT_EQ(view.Entry().extents[0].startBlock, 100u);
    EXPECT_FALSE(HfsOverflowRecordView(ByteView(r.data(), 75)).Valid());
    // The key length has to be exactly 10; the bytes are otherwise those that passed above.
    StoreBe(&r[0], 12, 2);
    EXPECT_FALSE(HfsOverflowRecordView(ByteView(r.data(), r.size())).Valid());
}

}  // namespace
}  // namespace vanterra
