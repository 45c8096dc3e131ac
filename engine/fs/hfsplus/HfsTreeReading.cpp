// Standard mode: the volume header, the two B-trees read through their forks' extents, and the
// catalog records of the leaves.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "engine/fs/hfsplus/HFSP.h"
#include "engine/fs/hfsplus/HfsBTreeHeader.h"
#include "engine/fs/hfsplus/HfsCatalogRecordView.h"
#include "engine/fs/hfsplus/HfsNodeView.h"
#include "engine/fs/hfsplus/HfsOverflowRecordView.h"

namespace vanterra {
namespace {

constexpr std::uint32_t kExtentsFileId = 3;
constexpr std::uint32_t kCatalogFileId = 4;
// Tree files are read in pieces of about this size.
constexpr std::size_t kTreeChunk = 1 << 20;

}  // namespace

bool HFSP::CheckBootSector() {
    std::vector<std::uint8_t> bytes(HfsVolumeHeader::kSize);
    if (m_pReader == nullptr) return false;
    // The result of the read is not tested: a buffer left at zeros decodes to signature 0, which
    // Valid() refuses.
    ReadVolume(HfsVolumeHeader::kOffset, bytes.data(), bytes.size());
    const HfsVolumeHeader header = HfsVolumeHeader::Decode(ByteView(bytes.data(), bytes.size()));
    m_volumeHeader = header;
    if (header.Valid()) UseHeader(header);
    return m_bHeaderValid;
}

// Needs a header that passed Valid(), because the block size is a divisor here and in the later
// reads.
void HFSP::UseHeader(const HfsVolumeHeader& header) {
    m_volumeHeader = header;
    m_bHeaderValid = true;
    m_nBlockSize = header.blockSize;
    // No block past the disk's end holds anything: the trees and files end there.
    m_nTotalBlocks = header.totalBlocks;
    const std::int64_t disk = DiskBytesAfterVolumeStart();
    // The smaller count wins: 1,000,000 bytes of disk with 4096-byte blocks hold 244 whole blocks,
    // whatever the header claims. A negative disk size leaves the header's count as it is.
    if (disk >= 0) m_nTotalBlocks = std::min<std::uint64_t>(m_nTotalBlocks, static_cast<std::uint64_t>(disk) / m_nBlockSize);
}

// Appends one extent as a run. `blocks` is the number of file blocks described so far, and so the
// file position of this extent; it grows by the full extent even when the run is cut, so that
// later extents keep their places. On a volume of 1000 blocks, an extent of 20 blocks at 990 met
// with `blocks` at 5 gives a run of 10 blocks at file block 5 and leaves `blocks` at 25.
void HFSP::AddExtent(const HfsExtent& extent, std::uint64_t& blocks, std::vector<DataRun>& runs) const {
    const std::uint64_t first = blocks;
    blocks += extent.blockCount;
    // Blocks past the volume's end hold nothing of the file: they stay unmapped.
    if (extent.startBlock >= m_nTotalBlocks) return;
    const std::uint64_t count = std::min<std::uint64_t>(extent.blockCount, m_nTotalBlocks - extent.startBlock);
    runs.push_back({static_cast<std::int64_t>(first), extent.startBlock, count, false});
}

bool HFSP::FindOverflowExtents(std::uint64_t blocks, std::uint32_t cnid, std::uint64_t total,
                               std::vector<DataRun>& runs) const {
    // Each record must take the file further, so the walk ends after at most one step per
    // record.
    while (blocks < total) {
        // An overflow record is keyed by the file block it starts at, so the count reached so far
        // is the key of the next one: after 20 blocks in the fork's own extents, the record with
        // start block 20 is looked up.
        const auto it = m_overflowExtents.find((blocks << 32) | cnid);
        // Above 32 bits the shift drops high bits and could hit a record of another position, so
        // such a find is refused before it is used.
        if (blocks > UINT32_MAX || it == m_overflowExtents.end()) return false;
        const std::uint64_t before = blocks;
        for (const HfsExtent& e : it->second.extents) AddExtent(e, blocks, runs);
        // A record whose extents are all empty leaves the key unchanged and would be found again
        // without end.
        if (blocks == before) return false;
    }
    return true;
}

// Joins the extents in the fork with those in overflow records into one sorted run list, which
// RunAt() searches. A missing overflow record is no failure: the file just ends where its mapping
// does.
HFSP::TreeFile HFSP::MapFork(const HfsForkData& fork, std::uint32_t fileId) const {
    TreeFile file;
    const std::uint64_t total = std::min<std::uint64_t>(fork.totalBlocks, m_nTotalBlocks);
    std::uint64_t blocks = 0;
    for (const HfsExtent& e : fork.extents) AddExtent(e, blocks, file.runs);
    if (blocks < total) FindOverflowExtents(blocks, fileId, total, file.runs);
    SortRuns(file.runs);
    std::uint64_t mapped = 0;
    for (const DataRun& r : file.runs) mapped = std::max(mapped, static_cast<std::uint64_t>(r.firstVcn) + r.clusterCount);
    // The highest mapped block bounds the size: with 10 blocks of 4096 mapped, a logical size of
    // 50000 is cut to 40960. Holes below that block still count as part of the file.
    file.bytes = std::min<std::uint64_t>(fork.logicalSize, mapped * m_nBlockSize);
    return file;
}

bool HFSP::ReadTreeBytes(const TreeFile& file, std::uint64_t offset, std::uint8_t* buffer, std::size_t count) const {
    std::fill(buffer, buffer + count, std::uint8_t{0});
    // Comparing with the bytes left after `offset`, and not with offset + count, keeps a huge
    // offset from wrapping round.
    if (m_nBlockSize == 0 || offset > file.bytes || count > file.bytes - offset) return false;
    bool ok = true;
    const auto bs = static_cast<std::int64_t>(m_nBlockSize);
    for (std::size_t done = 0; done < count;) {
        const auto pos = static_cast<std::int64_t>(offset + done);
        const std::size_t r = RunAt(file.runs, pos / bs);
        if (r >= file.runs.size() || !file.runs[r].Contains(pos / bs)) {
            // No extent holds this block: zeros, and on with the next.
            done += static_cast<std::size_t>(std::min<std::int64_t>(bs - pos % bs, static_cast<std::int64_t>(count - done)));
            ok = false;
            continue;
        }
        const std::int64_t piece = BytesInClusters(file.runs[r].ClustersFrom(pos / bs), pos, bs,
                                                   static_cast<std::int64_t>(count - done));
        // The read stands before `&& ok` so that it still runs after an earlier piece failed; the
        // other way round, one bad block would leave the rest as zeros.
        ok = ReadVolume(TreeByteOnVolume(file, pos), buffer + done, static_cast<std::size_t>(piece)) && ok;
        done += static_cast<std::size_t>(piece);
    }
    return ok;
}

std::int64_t HFSP::TreeByteOnVolume(const TreeFile& file, std::int64_t pos) const {
    const auto bs = static_cast<std::int64_t>(m_nBlockSize);
    const std::size_t r = RunAt(file.runs, pos / bs);
    if (r >= file.runs.size() || !file.runs[r].Contains(pos / bs)) return -1;
    return VolumeOffset(file.runs[r], pos, bs, 0);
}

// Collects the leaves in two passes: all nodes are read in file order, then the leaf chain is
// followed through what was found. The result lists the chain's leaves first, marked live, and the
// others after them; callers rely on this order when a key occurs twice. A stop by the user still
// returns true with the leaves found so far.
bool HFSP::ReadTreeLeaves(const TreeFile& file, std::uint64_t& nodeSize, std::vector<HfsNodeEntry>& leaves) {
    std::vector<std::uint8_t> head(512);
    ReadTreeBytes(file, 0, head.data(), head.size());
    const HfsBTreeHeader header = HfsBTreeHeader::Decode(ByteView(head.data(), head.size()));
    if (!header.Valid(file.bytes)) return false;
    nodeSize = header.nodeSize;
    // Never more nodes a chunk than the tree holds: a small tree clears no chunk it never fills.
    const auto perChunk = static_cast<std::size_t>(
        std::max<std::uint64_t>(1, std::min<std::uint64_t>(kTreeChunk / nodeSize, header.totalNodes)));
    // With 8192-byte nodes a chunk takes 128 of them, or 10 when the tree has only 10. At least
    // one is taken, since the loop advances by this number.
    std::vector<std::uint8_t> chunk(perChunk * nodeSize);
    std::vector<HfsNodeEntry> found;
    std::unordered_map<std::uint32_t, std::size_t> byNumber;
    ScanStep step(*this);
    ProgressRange(header.totalNodes);
    bool stopped = false;
    // Node 0 is the header node decoded above, so the leaves are looked for from node 1 on.
    for (std::uint64_t first = 1; first < header.totalNodes && !stopped; first += perChunk) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(perChunk, header.totalNodes - first));
        // Blocks without an extent come back as zeros; a node of zeros has kind 0, which is not a
        // leaf, and is passed over below.
        ReadTreeBytes(file, first * nodeSize, chunk.data(), n * nodeSize);
        for (std::size_t j = 0; j < n; ++j) {
            if (!step.Continue()) {
                stopped = true;
                break;
            }
            const HfsNodeView view(ByteView(chunk.data() + j * nodeSize, nodeSize));
            if (view.Kind() != HfsNodeView::kLeaf || view.NumRecords() == 0) continue;
            HfsNodeEntry entry;
            entry.number = static_cast<std::int64_t>(first + j);
            entry.kind = view.Kind();
            entry.height = view.Height();
            entry.numRecords = view.NumRecords();
            entry.fLink = view.FLink();
            entry.offset = TreeByteOnVolume(file, entry.number * static_cast<std::int64_t>(nodeSize));
            entry.recordOffsets = view.RecordOffsets();
            // Without one usable offset there is no record to take, and the node stays out of the
            // chain walk too.
            if (entry.recordOffsets.empty()) continue;
            byNumber[static_cast<std::uint32_t>(entry.number)] = found.size();
            found.push_back(std::move(entry));
        }
        ProgressPosition(static_cast<std::int64_t>(first + n));
    }
    // The leaf chain holds the live records; a leaf outside it may be a freed node whose stale
    // records must not shadow them.
    std::vector<char> taken(found.size(), 0);
    std::unordered_set<std::uint32_t> visited;
    // Node number 0 ends the chain. The visited set ends it as well when a link leads back to a
    // node already taken, which would otherwise loop.
    for (std::uint32_t node = header.firstLeafNode; node != 0 && visited.insert(node).second;) {
        const auto it = byNumber.find(node);
        // A link to a node that was not kept cuts the chain: leaves past it are still handed on
        // below, but without the live mark.
        if (it == byNumber.end()) break;
        HfsNodeEntry& entry = found[it->second];
        entry.live = true;
        taken[it->second] = 1;
        // Copied and not moved, because the entry's forward link is read on the next line.
        leaves.push_back(entry);
        node = entry.fLink;
    }
    for (std::size_t i = 0; i < found.size(); ++i)
        if (!taken[i]) leaves.push_back(std::move(found[i]));
    return true;
}

bool HFSP::ReadExtentsOverflow() {
    // The leaves are read and then taken apart in one step.
    ScanStep step(*this);
    // In deep mode a missing header or an unreadable tree is no failure, only a lack of overflow
    // records; in standard mode it ends the scan.
    if (!m_bHeaderValid) return m_bDeepMode;
    const TreeFile file = MapFork(m_volumeHeader.extentsFile, kExtentsFileId);
    // A volume without an extents file has no overflow records.
    if (file.bytes == 0) return true;
    m_extentNodes.clear();
    if (!ReadTreeLeaves(file, m_nExtentsNodeSize, m_extentNodes)) return m_bDeepMode;
    for (const HfsNodeEntry& entry : m_extentNodes) {
        if (!step.Continue()) break;
        std::vector<std::uint8_t> node(m_nExtentsNodeSize);
        // The node is read a second time because ReadTreeLeaves() keeps only the record offsets of
        // a leaf, not its bytes.
        ReadTreeBytes(file, static_cast<std::uint64_t>(entry.number) * m_nExtentsNodeSize, node.data(), node.size());
        const HfsNodeView view(ByteView(node.data(), node.size()));
        for (std::size_t i = 0; i < entry.recordOffsets.size(); ++i) {
            const HfsOverflowRecordView record(view.Record(entry.recordOffsets, i));
            // The map's key has no fork type, so a resource fork's record with the same file and
            // start block would clash with the data fork's.
            if (!record.Valid() || record.ForkType() != HfsOverflowRecordView::kDataFork) continue;
            HfsOverflowEntry e = record.Entry();
            e.recordOffset = entry.recordOffsets[i];
            e.nodeBlock = entry.offset / static_cast<std::int64_t>(m_nBlockSize);
            // The key has the layout FindOverflowExtents() looks up. emplace() keeps the record
            // already there, and as the live leaves come first, a stale one cannot replace it.
            m_overflowExtents.emplace((std::uint64_t{record.StartBlock()} << 32) | record.FileId(), std::move(e));
        }
    }
    return true;
}

bool HFSP::ReadCatalogNodes() {
    if (!m_bHeaderValid) return false;
    // The mapping is kept in a member because ReadNodes() reads the catalog through it again
    // during ScanTree().
    m_catalogFile = MapFork(m_volumeHeader.catalogFile, kCatalogFileId);
    m_catalogNodes.clear();
    return ReadTreeLeaves(m_catalogFile, m_nCatalogNodeSize, m_catalogNodes);
}

bool HFSP::ReadNodes(const HfsNodeEntry& first, std::size_t count, std::vector<std::uint8_t>& nodes) const {
    nodes.assign(count * m_nCatalogNodeSize, 0);
    // Deep-scan nodes are known by their place on the volume, so a batch is one straight read. In
    // standard mode neighbours by number may lie in different extents, and ReadTreeBytes() splits
    // the read where needed.
    if (m_bDeepMode) return ReadVolume(first.offset, nodes.data(), nodes.size());
    return ReadTreeBytes(m_catalogFile, static_cast<std::uint64_t>(first.number) * m_nCatalogNodeSize, nodes.data(),
                         nodes.size());
}

// Decodes the records of the collected nodes into the entry table, in node order. A stop keeps the
// entries made so far, and they are still sorted.
bool HFSP::ScanTree() {
    ScanStep step(*this);
    const std::size_t total = m_catalogNodes.size();
    const std::size_t nodeSize = m_nCatalogNodeSize;
    ProgressRange(static_cast<std::int64_t>(total));
    // Nodes that lie one after another are read at once, up to this many bytes.
    constexpr std::size_t kBatchBytes = 1 << 20;
    const auto follows = [&](const HfsNodeEntry& a, const HfsNodeEntry& b) {
        return m_bDeepMode ? b.offset == a.offset + static_cast<std::int64_t>(nodeSize) : b.number == a.number + 1;
    };
    std::vector<std::uint8_t> batch;
    bool stopped = false;
    // One record decoded at a time, into the same strings.
    HfsCatalogRecord record;
    for (std::size_t at = 0; at < total && !stopped;) {
        // A batch starts with one node whatever its size, so the loop always advances; with
        // 8192-byte nodes it grows to at most 128.
        std::size_t count = 1;
        while (at + count < total && (count + 1) * nodeSize <= kBatchBytes &&
               follows(m_catalogNodes[at + count - 1], m_catalogNodes[at + count]))
            ++count;
        ReadNodes(m_catalogNodes[at], count, batch);
        for (std::size_t k = 0; k < count; ++k) {
            if (!step.Continue()) {
                stopped = true;
                break;
            }
            const HfsNodeEntry& entry = m_catalogNodes[at + k];
            ProgressPosition(static_cast<std::int64_t>(at + k + 1));
            const HfsNodeView view(ByteView(batch.data() + k * nodeSize, nodeSize));
            for (std::size_t r = 0; r < entry.recordOffsets.size(); ++r) {
                // Records that Fill() does not take, and those with CNID 0, make no entry.
                if (!HfsCatalogRecordView(view.Record(entry.recordOffsets, r)).Fill(record) || record.cnid == 0) continue;
                HfsEntry kept;
                kept.parent = record.parent;
                kept.name = m_names.Add(record.name);
                kept.type = static_cast<std::int8_t>(record.type);
                kept.totalBlocks = record.totalBlocks;
                kept.logicalSize = record.logicalSize;
                kept.createDate = record.createDate;
                kept.contentModDate = record.contentModDate;
                kept.accessDate = record.accessDate;
                kept.fileMode = record.fileMode;
                // Taken before the insert below, so that it points at the first of this record's
                // extents in the shared list.
                kept.firstExtent = static_cast<std::uint32_t>(m_extents.size());
                kept.extentCount = static_cast<std::uint8_t>(record.extents.size());
                m_extents.insert(m_extents.end(), record.extents.begin(), record.extents.end());
                // An entry and its CNID are pushed as a pair, so the two lists grow in step.
                m_entries.push_back(kept);
                m_cnids.Keys().push_back(record.cnid);
            }
        }
        at += count;
    }
    // A CNID met again keeps the record met first: the live leaves come first.
    SortByCnid();
    return true;
}

}  // namespace vanterra
