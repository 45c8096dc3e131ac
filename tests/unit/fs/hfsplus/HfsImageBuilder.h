/*
 * Builds a complete HFS+ volume as one byte vector from a queue of folders and files. One Build
 * call hands out blocks in a fixed order: header area, bitmap, file data, extents-overflow tree,
 * catalog. File data has to be placed before the catalog because file records quote its extents,
 * and the bitmap and volume headers are filled in last because they need the final block count.
 * Node numbers, record offsets and extents are noted in a layout on the way, which callers read
 * afterwards to find the bytes they want to damage.
 */
#pragma once
// Small HFS+ volumes written in memory, so that each test shows the one shape it is about
// (block and node sizes no tool here makes, "HX", fragmented forks, hostile values) without a
// fixture. The catalog has thread records, an index root when it needs more than one leaf,
// and keys in order, as sleuthkit reads them: fls and icat read one of its volumes (blocks and
// nodes of 512 bytes, four records a leaf, a file in ten extents, two of them in the
// extents-overflow tree) as written.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/base/ByteView.h"

namespace vanterra::test {

class HfsImageBuilder {
public:
    struct Options {
        std::uint32_t blockSize = 4096;
        std::uint16_t nodeSize = 4096;
        // Nothing grows the volume, so this has to cover the header area, bitmap, file data with
        // its gaps, both trees and the end of the volume, where the alternate header goes.
        std::uint32_t totalBlocks = 256;
        bool hx = false;
        // Catalog leaves hold at most this many records (threads included), so small trees
        // still take several leaves.
        std::size_t recordsPerLeaf = 1000;
        // Free catalog nodes after the used ones.
        std::uint32_t spareNodes = 2;
    };

    struct Item {
        std::uint32_t cnid = 0;
        std::uint32_t parent = 0;
        bool folder = false;
        std::u16string name;
        std::vector<std::uint8_t> data;
        std::uint32_t createDate = 0, contentModDate = 0, attributeModDate = 0, accessDate = 0;
        std::uint16_t fileMode = 0x81A4;
        std::size_t fragments = 1;  // the data fork in this many extents, placed out of order
    };

    // Where things went.
    struct Layout {
        // Starts are allocation block numbers, the counts are in nodes; with 4096-byte nodes on
        // 2048-byte blocks one node covers two blocks.
        std::uint32_t extentsStart = 0, extentsNodes = 0;
        std::uint32_t catalogStart = 0, catalogNodes = 0;
        std::vector<std::uint32_t> leafNodes;                  // catalog node numbers of the leaves
        // The offset points at the record's key, so the record body begins 8 + 2 * name length
        // bytes later. Thread records are not noted.
        std::map<std::uint32_t, std::pair<std::uint32_t, std::uint16_t>> records;  // cnid -> node, offset
        // Runs are (first block, block count) in file order, not disk order. An empty file has an
        // entry without runs, a folder has no entry.
        std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>> extents;  // cnid -> runs
        // Widens before multiplying so that the offset is not cut to 32 bits. With the catalog at
        // block 10, node 2 and both sizes 4096, the result is 40960 + 8192 = 49152.
        std::int64_t CatalogNodeOffset(std::uint32_t node, std::uint32_t blockSize, std::uint16_t nodeSize) const {
            return std::int64_t{catalogStart} * blockSize + std::int64_t{node} * nodeSize;
        }
    };

    // The root folder is queued for every volume, and the folder count in the volume header relies
    // on that by taking one off.
    explicit HfsImageBuilder(Options options) : m_o(options) {
        Folder(2, 1, u"root");
    }

    HfsImageBuilder& Folder(std::uint32_t cnid, std::uint32_t parent, std::u16string name) {
        Item it;
        it.cnid = cnid;
        it.parent = parent;
        it.folder = true;
        it.name = std::move(name);
        m_items.push_back(std::move(it));
        return *this;
    }
    HfsImageBuilder& File(std::uint32_t cnid, std::uint32_t parent, std::u16string name, std::vector<std::uint8_t> data,
                          std::size_t fragments = 1) {
        Item it;
        it.cnid = cnid;
        it.parent = parent;
        it.name = std::move(name);
        it.data = std::move(data);
        it.fragments = fragments;
        it.createDate = it.contentModDate = it.attributeModDate = it.accessDate = 3'800'000'000u;
        m_items.push_back(std::move(it));
        return *this;
    }
    // The reference holds only until the next Folder or File call, which may move the items.
    Item& Last() { return m_items.back(); }

    // Meant for one call per builder: leaf numbers and extents are appended to the layout, not
    // cleared first. `next` is the first block not handed out yet, and each part of the volume
    // takes its blocks by moving it on.
    std::vector<std::uint8_t> Build() {
        const std::uint32_t bs = m_o.blockSize;
        const std::uint32_t ns = m_o.nodeSize;
        m_image.assign(std::size_t{m_o.totalBlocks} * bs, 0);
        std::uint32_t next = (2048 + bs - 1) / bs;  // boot blocks and the header
        // A node smaller than a block still reserves a whole block, so 512-byte nodes on 4096-byte
        // blocks leave the tail of their fork unused.
        const std::uint32_t nodeBlocks = std::max<std::uint32_t>(1, ns / bs);
        // Allocation bitmap.
        const std::uint32_t bitmapBlocks = (m_o.totalBlocks / 8 + bs - 1) / bs;
        const std::uint32_t bitmapStart = next;
        next += bitmapBlocks;

        // Data first: extents of every file, fragmented ones backwards.
        std::vector<std::vector<std::uint8_t>> overflow;  // extents-overflow records
        for (Item& it : m_items) {
            if (it.folder) continue;
            const std::uint32_t blocks = static_cast<std::uint32_t>((it.data.size() + bs - 1) / bs);
            // Made before the empty check, because RecordBytes looks the entry up with at(), which
            // would throw for an empty file without one.
            auto& runs = m_layout.extents[it.cnid];
            if (blocks == 0) continue;
            const std::size_t parts = std::min<std::size_t>(std::max<std::size_t>(1, it.fragments), blocks);
            const std::uint32_t per = static_cast<std::uint32_t>(blocks / parts);
            std::vector<std::uint32_t> sizes(parts, per);
            // The last part takes the remainder: 41 blocks in 20 parts give nineteen extents of 2
            // blocks and one of 3.
            sizes.back() += blocks - per * static_cast<std::uint32_t>(parts);
            // Later parts first on the disk, a free block between them, so no two join up.
            std::vector<std::uint32_t> starts(parts);
            for (std::size_t k = parts; k-- > 0;) {
                starts[k] = next;
                next += sizes[k] + (parts > 1 ? 1 : 0);
            }
            std::uint32_t logical = 0;
            for (std::size_t k = 0; k < parts; ++k) {
                runs.push_back({starts[k], sizes[k]});
                std::memcpy(&m_image[std::size_t{starts[k]} * bs], it.data.data() + std::size_t{logical} * bs,
                            std::min<std::size_t>(std::size_t{sizes[k]} * bs, it.data.size() - std::size_t{logical} * bs));
                logical += sizes[k];
            }
            // The catalog record holds the first eight extents; each further group of up to eight
            // becomes one record with a 12-byte key. Byte 2 stays 0 for the data fork, and the key
            // ends in the file block where the group begins: 16 and 32 for the 20 parts above. The
            // records are not sorted, so files that need them have to be added in cnid order.
            for (std::size_t k = 8; k < parts; k += 8) {
                std::vector<std::uint8_t> rec(12 + 64, 0);
                StoreBe(&rec[0], 10, 2);
                StoreBe(&rec[4], it.cnid, 4);
                std::uint32_t first = 0;
                for (std::size_t j = 0; j < k; ++j) first += sizes[j];
                StoreBe(&rec[8], first, 4);
                for (std::size_t j = k; j < std::min(parts, k + 8); ++j) {
                    StoreBe(&rec[12 + 8 * (j - k)], starts[j], 4);
                    StoreBe(&rec[16 + 8 * (j - k)], sizes[j], 4);
                }
                overflow.push_back(std::move(rec));
            }
        }

        // Extents overflow tree: a header node and at most one leaf.
        m_layout.extentsNodes = overflow.empty() ? 2 : 3;
        m_layout.extentsStart = next;
        next += m_layout.extentsNodes * nodeBlocks;
        std::vector<std::vector<std::uint8_t>> extentsNodes(m_layout.extentsNodes, std::vector<std::uint8_t>(ns, 0));
        // All overflow records have to fit this one leaf: at 76 bytes plus a 2-byte offset each, a
        // 512-byte node takes six.
        if (!overflow.empty()) WriteNode(extentsNodes[1], -1, 1, 0, 0, overflow);
        WriteHeaderNode(extentsNodes[0], overflow.empty() ? 0 : 1, overflow.empty() ? 0 : 1, overflow.empty() ? 0 : 1,
                        static_cast<std::uint32_t>(overflow.size()), m_layout.extentsNodes, 10, 0);

        // Catalog: records sorted by key, packed into leaves.
        struct Rec {
            std::uint32_t parent;
            std::u16string name;
            std::vector<std::uint8_t> bytes;
            std::uint32_t cnid;  // of a folder or file record; 0 for threads
        };
        std::vector<Rec> recs;
        // Each item gives two records: its own under (parent, name), and a thread under (cnid,
        // empty name) that leads from an id back to its parent and name. The empty name puts a
        // folder's thread before its children.
        for (const Item& it : m_items) {
            recs.push_back({it.parent, it.name, RecordBytes(it), it.cnid});
            std::vector<std::uint8_t> thread = Key(it.cnid, u"");
            std::vector<std::uint8_t> body(10 + 2 * it.name.size(), 0);
            StoreBe(&body[0], it.folder ? 3 : 4, 2);
            StoreBe(&body[4], it.parent, 4);
            StoreBe(&body[8], it.name.size(), 2);
            for (std::size_t i = 0; i < it.name.size(); ++i) StoreBe(&body[10 + 2 * i], it.name[i], 2);
            thread.insert(thread.end(), body.begin(), body.end());
            recs.push_back({it.cnid, u"", thread, 0});
        }
        // Readers search by key, so records go by parent first and name second, with ASCII case
        // ignored unless the volume is HX.
        std::stable_sort(recs.begin(), recs.end(), [&](const Rec& a, const Rec& b) {
            if (a.parent != b.parent) return a.parent < b.parent;
            return Folded(a.name) < Folded(b.name);
        });
        std::vector<std::vector<std::size_t>> leaves(1);
        std::size_t used = 14 + 2;
        for (std::size_t i = 0; i < recs.size(); ++i) {
            const std::size_t need = recs[i].bytes.size() + 2;
            // Each record costs its bytes plus a 2-byte offset. With recordsPerLeaf at 4, the
            // root, one folder and two files make eight records and so two leaves. The limit has
            // to be at least 1, or the first leaf stays empty.
            if (leaves.back().size() >= m_o.recordsPerLeaf || used + need > ns) {
                leaves.emplace_back();
                used = 14 + 2;
            }
            leaves.back().push_back(i);
            used += need;
        }
        const bool index = leaves.size() > 1;
        // Node 0 is the header. A single leaf is its own root in node 1; with more leaves node 1
        // becomes the index and the leaves start at 2.
        const std::uint32_t firstLeaf = index ? 2 : 1;
        m_layout.catalogNodes = firstLeaf + static_cast<std::uint32_t>(leaves.size()) + m_o.spareNodes;
        m_layout.catalogStart = next;
        next += m_layout.catalogNodes * nodeBlocks;
        std::vector<std::vector<std::uint8_t>> catNodes(m_layout.catalogNodes, std::vector<std::uint8_t>(ns, 0));
        std::vector<std::vector<std::uint8_t>> indexRecs;
        for (std::size_t l = 0; l < leaves.size(); ++l) {
            const std::uint32_t number = firstLeaf + static_cast<std::uint32_t>(l);
            m_layout.leafNodes.push_back(number);
            std::vector<std::vector<std::uint8_t>> bytes;
            std::uint16_t offset = 14;
            for (const std::size_t i : leaves[l]) {
                if (recs[i].cnid != 0) m_layout.records[recs[i].cnid] = {number, offset};
                offset = static_cast<std::uint16_t>(offset + recs[i].bytes.size());
                bytes.push_back(recs[i].bytes);
            }
            const std::uint32_t fLink = l + 1 < leaves.size() ? number + 1 : 0;
            const std::uint32_t bLink = l > 0 ? number - 1 : 0;
            WriteNode(catNodes[number], -1, 1, fLink, bLink, bytes);
            std::vector<std::uint8_t> ix = Key(recs[leaves[l].front()].parent, recs[leaves[l].front()].name);
            ix.resize(ix.size() + 4);
            StoreBe(&ix[ix.size() - 4], number, 4);
            indexRecs.push_back(std::move(ix));
        }
        // There is one index level, so the first keys of all leaves have to fit in this node.
        if (index) WriteNode(catNodes[1], 0, 2, 0, 0, indexRecs);
        // The greatest key length, 516, is 6 + 2 * 255: a name of 255 UTF-16 units by the rule in
        // Key.
        WriteHeaderNode(catNodes[0], index ? 2 : 1, index ? 1 : firstLeaf, firstLeaf,
                        static_cast<std::uint32_t>(recs.size()), m_layout.catalogNodes, 516,
                        firstLeaf + static_cast<std::uint32_t>(leaves.size()) - 1);
        Put(m_layout.extentsStart, extentsNodes);
        Put(m_layout.catalogStart, catNodes);

        // Bitmap: every block up to `next`, and the last one (the alternate header's).
        for (std::uint32_t b = 0; b < next; ++b) Mark(bitmapStart, b);
        Mark(bitmapStart, m_o.totalBlocks - 1);

        std::vector<std::uint8_t> h(512, 0);
        StoreBe(&h[0], m_o.hx ? 0x4858 : 0x482B, 2);
        StoreBe(&h[2], m_o.hx ? 5 : 4, 2);
        StoreBe(&h[4], 0x100, 4);  // cleanly unmounted
        StoreBe(&h[8], 0x31302E30, 4);
        std::uint32_t files = 0, folders = 0, maxCnid = 15;
        for (const Item& it : m_items) {
            (it.folder ? folders : files)++;
            maxCnid = std::max(maxCnid, it.cnid);
        }
        StoreBe(&h[32], files, 4);
        StoreBe(&h[36], folders - 1, 4);
        StoreBe(&h[40], bs, 4);
        StoreBe(&h[44], m_o.totalBlocks, 4);
        StoreBe(&h[48], m_o.totalBlocks - next - 1, 4);
        StoreBe(&h[52], next, 4);
        StoreBe(&h[56], bs, 4);
        StoreBe(&h[60], bs, 4);
        StoreBe(&h[64], maxCnid + 1, 4);
        Fork(&h[112], std::uint64_t{bitmapBlocks} * bs, bitmapStart, bitmapBlocks);
        Fork(&h[192], std::uint64_t{m_layout.extentsNodes} * ns, m_layout.extentsStart, m_layout.extentsNodes * nodeBlocks);
        Fork(&h[272], std::uint64_t{m_layout.catalogNodes} * ns, m_layout.catalogStart, m_layout.catalogNodes * nodeBlocks);
        std::memcpy(&m_image[1024], h.data(), 512);
        // The alternate header begins 1024 bytes before the end of the volume, so a test can wipe
        // either copy and keep the other.
        std::memcpy(&m_image[m_image.size() - 1024], h.data(), 512);
        return m_image;
    }

    const Layout& GetLayout() const { return m_layout; }
    const Options& GetOptions() const { return m_o; }

    // The UTF-16 big-endian catalog key of (parent, name).
    static std::vector<std::uint8_t> Key(std::uint32_t parent, std::u16string_view name) {
        // The length field leaves out its own two bytes: (2, "docs") stores 6 + 8 = 14 and takes
        // 16 bytes in all.
        std::vector<std::uint8_t> k(8, 0);
        StoreBe(&k[0], 6 + 2 * name.size(), 2);
        StoreBe(&k[2], parent, 4);
        StoreBe(&k[6], name.size(), 2);
        for (const char16_t c : name) {
            k.push_back(static_cast<std::uint8_t>(c >> 8));
            k.push_back(static_cast<std::uint8_t>(c));
        }
        return k;
    }

    // A node of `kind` holding `records` from offset 14, its offset table at the end.
    static void WriteNode(std::vector<std::uint8_t>& node, std::int8_t kind, std::uint8_t height, std::uint32_t fLink,
                          std::uint32_t bLink, const std::vector<std::vector<std::uint8_t>>& records) {
        std::fill(node.begin(), node.end(), std::uint8_t{0});
        StoreBe(&node[0], fLink, 4);
        StoreBe(&node[4], bLink, 4);
        node[8] = static_cast<std::uint8_t>(kind);
        node[9] = height;
        StoreBe(&node[10], records.size(), 2);
        std::size_t offset = 14;
        // One pass more than there are records, to store where the free space begins. Offsets run
        // backwards from the node's end: two 76-byte records in a 4096-byte node put 14 at 4094,
        // 90 at 4092 and 166 at 4090.
        for (std::size_t i = 0; i <= records.size(); ++i) {
            StoreBe(&node[node.size() - 2 * (i + 1)], offset, 2);
            if (i == records.size()) break;
            std::memcpy(&node[offset], records[i].data(), records[i].size());
            offset += records[i].size();
        }
    }

private:
    std::vector<std::uint8_t> RecordBytes(const Item& it) const {
        std::vector<std::uint8_t> r = Key(it.parent, it.name);
        std::vector<std::uint8_t> body(it.folder ? 88 : 248, 0);
        StoreBe(&body[0], it.folder ? 1 : 2, 2);
        StoreBe(&body[8], it.cnid, 4);
        StoreBe(&body[12], it.createDate, 4);
        StoreBe(&body[16], it.contentModDate, 4);
        StoreBe(&body[20], it.attributeModDate, 4);
        StoreBe(&body[24], it.accessDate, 4);
        StoreBe(&body[42], it.folder ? 0x41ED : it.fileMode, 2);
        if (!it.folder) {
            const auto& runs = m_layout.extents.at(it.cnid);
            std::uint32_t blocks = 0;
            for (const auto& run : runs) blocks += run.second;
            StoreBe(&body[88], it.data.size(), 8);
            // The block total counts all runs while only the first eight are listed here; the
            // difference tells a reader to look in the overflow tree.
            StoreBe(&body[100], blocks, 4);
            for (std::size_t k = 0; k < std::min<std::size_t>(8, runs.size()); ++k) {
                StoreBe(&body[104 + 8 * k], runs[k].first, 4);
                StoreBe(&body[108 + 8 * k], runs[k].second, 4);
            }
        }
        r.insert(r.end(), body.begin(), body.end());
        return r;
    }

    // Gives the form of a name used for sorting only; records keep the name as written. HX volumes
    // compare names exactly, so there it comes back unchanged.
    std::u16string Folded(const std::u16string& name) const {
        std::u16string f = name;
        if (!m_o.hx)
            for (char16_t& c : f)
                if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        return f;
    }

    // Writes the three records of a header node: tree header, 128 spare bytes and node map. The
    // map takes what the 14-byte descriptor, the other two records and four 2-byte offsets leave,
    // 3840 bytes in a 4096-byte node, and has to hold one bit per node. Header fields are counted
    // from the record's start; in the node they lie 14 bytes further on, so the node size is at
    // byte 32 and the node count at 36.
    void WriteHeaderNode(std::vector<std::uint8_t>& node, std::uint16_t depth, std::uint32_t root, std::uint32_t firstLeaf,
                         std::uint32_t leafRecords, std::uint32_t totalNodes, std::uint16_t maxKey,
                         std::uint32_t lastLeaf) const {
        std::vector<std::uint8_t> header(106, 0), user(128, 0), map(m_o.nodeSize - 14 - 106 - 128 - 8, 0);
        StoreBe(&header[0], depth, 2);
        StoreBe(&header[2], root, 4);
        StoreBe(&header[6], leafRecords, 4);
        StoreBe(&header[10], firstLeaf, 4);
        StoreBe(&header[14], lastLeaf, 4);
        StoreBe(&header[18], m_o.nodeSize, 2);
        StoreBe(&header[20], maxKey, 2);
        StoreBe(&header[22], totalNodes, 4);
        std::uint32_t usedNodes = 0;
        for (std::uint32_t n = 0; n < totalNodes; ++n) {
            // For a catalog with two leaves and two spare nodes, nodes 0 to 3 are in use, the
            // first map byte is 0xF0 and two nodes count as free.
            const bool usedNode = n == 0 || (root != 0 && n <= lastLeaf);
            if (usedNode) {
                ++usedNodes;
                map[n / 8] = static_cast<std::uint8_t>(map[n / 8] | (0x80 >> (n % 8)));
            }
        }
        StoreBe(&header[26], totalNodes - usedNodes, 4);
        StoreBe(&header[32], m_o.nodeSize, 4);
        // Tells readers how names were sorted, by exact value or without regard to case, so it has
        // to agree with Folded.
        header[37] = m_o.hx ? 0xBC : 0xCF;
        StoreBe(&header[38], 6, 4);
        WriteNode(node, 1, 0, 0, 0, {header, user, map});
    }

    void Put(std::uint32_t startBlock, const std::vector<std::vector<std::uint8_t>>& nodes) {
        std::size_t at = std::size_t{startBlock} * m_o.blockSize;
        for (const auto& n : nodes) {
            std::memcpy(&m_image[at], n.data(), n.size());
            at += n.size();
        }
    }

    // The highest bit stands for the lowest block: block 10 is bit 0x20 of byte 1.
    void Mark(std::uint32_t bitmapStart, std::uint32_t block) {
        std::uint8_t& byte = m_image[std::size_t{bitmapStart} * m_o.blockSize + block / 8];
        byte = static_cast<std::uint8_t>(byte | (0x80 >> (block % 8)));
    }

    // One extent is enough since each of these forks is laid out in one piece; the clump size and
    // the other seven extents stay zero.
    static void Fork(std::uint8_t* at, std::uint64_t logicalSize, std::uint32_t start, std::uint32_t blocks) {
        StoreBe(at, logicalSize, 8);
        StoreBe(at + 12, blocks, 4);
        StoreBe(at + 16, start, 4);
        StoreBe(at + 20, blocks, 4);
    }

    Options m_o;
    std::vector<Item> m_items;
    Layout m_layout;
    std::vector<std::uint8_t> m_image;
};

}  // namespace vanterra::test
