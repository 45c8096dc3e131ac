// Deep mode: the catalog's leaf nodes found by a sweep of the whole volume, wherever the
// catalog file's extents or its header say they are.
#include <algorithm>
#include <array>
#include <bit>

#include "engine/fs/hfsplus/HFSP.h"
#include "engine/fs/hfsplus/HfsBTreeHeader.h"
#include "engine/fs/hfsplus/HfsCatalogRecordView.h"
#include "engine/fs/hfsplus/HfsNodeView.h"

namespace vanterra {
namespace {

constexpr std::size_t kChunk = 0x3200000;  // 50 MiB
constexpr std::size_t kMaxNodeSize = 32768;
constexpr std::size_t kMinNodeSize = 512;
constexpr std::uint32_t kCatalogFileId = 4;
// The node sizes a tree can have, 512 .. 32768, as bits 0 .. 6.
constexpr int kNodeSizes = 7;

HfsNodeEntry LeafEntry(std::int64_t offset, std::int64_t blockSize, ByteView node) {
    const HfsNodeView view(node);
    HfsNodeEntry entry;
    entry.number = offset / blockSize;
    entry.offset = offset;
    entry.kind = view.Kind();
    entry.height = view.Height();
    entry.numRecords = view.NumRecords();
    entry.fLink = view.FLink();
    entry.recordOffsets = view.RecordOffsets();
    return entry;
}

}  // namespace

bool HFSP::HeaderFromAlternate() {
    const std::int64_t end = VolumeSize();
    if (end < 2 * HfsVolumeHeader::kOffset + static_cast<std::int64_t>(HfsVolumeHeader::kSize)) return false;
    std::vector<std::uint8_t> bytes(HfsVolumeHeader::kSize);
    ReadVolume(end - HfsVolumeHeader::kOffset, bytes.data(), bytes.size());
    const HfsVolumeHeader header = HfsVolumeHeader::Decode(ByteView(bytes.data(), bytes.size()));
    if (!header.Valid()) return false;
    UseHeader(header);
    return true;
}

std::int64_t HFSP::SweepEnd() const {
    std::int64_t end = VolumeSize();
    const std::uint64_t stated = std::uint64_t{m_volumeHeader.totalBlocks} * m_nBlockSize;
    const std::int64_t disk = DiskBytesAfterVolumeStart();
    if (disk >= 0 && stated > static_cast<std::uint64_t>(std::max<std::int64_t>(end, 0)) &&
        stated <= static_cast<std::uint64_t>(disk))
        end = static_cast<std::int64_t>(stated);
    return end;
}

bool HFSP::DeepScan() {
    m_bDeepMode = true;
    ScanStep sweep(*this);
    // The primary header may be the very thing that was lost; its copy sits at the end.
    if (!m_bHeaderValid) HeaderFromAlternate();
    const std::int64_t end = m_bHeaderValid ? SweepEnd() : 0;
    if (!m_bHeaderValid || end < static_cast<std::int64_t>(kMinNodeSize)) {
        SetStatus(u"BlockSize not valid .Aborting..");
        return false;
    }
    const auto bs = static_cast<std::int64_t>(m_nBlockSize);
    // The catalog's own extents mark its live leaves; its header, when it is still there, gives
    // the node size, else the leaves found give it.
    m_catalogFile = MapFork(m_volumeHeader.catalogFile, kCatalogFileId);
    std::vector<std::uint8_t> head(kMinNodeSize);
    ReadTreeBytes(m_catalogFile, 0, head.data(), head.size());
    const HfsBTreeHeader header = HfsBTreeHeader::Decode(ByteView(head.data(), head.size()));
    m_nCatalogNodeSize = HfsBTreeHeader::NodeSizeValid(header.nodeSize) ? header.nodeSize : 0;
    const std::size_t known = m_nCatalogNodeSize;
    const std::int64_t step = known != 0 ? std::min<std::int64_t>(bs, static_cast<std::int64_t>(known))
                                         : static_cast<std::int64_t>(kMinNodeSize);

    struct Candidate {
        std::int64_t offset;
        std::uint8_t sizes;  // bit k: a leaf of 512 << k bytes
    };
    std::vector<Candidate> candidates;
    m_catalogNodes.clear();
    // A chunk and one node more, so that a node beginning in the chunk's last block is whole.
    const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(end, static_cast<std::int64_t>(kChunk)));
    std::vector<std::uint8_t> buffer(chunk + kMaxNodeSize);
    ProgressRange(end / bs);
    bool stopped = false;
    for (std::int64_t base = 0; base < end && !stopped; base += static_cast<std::int64_t>(chunk)) {
        if (!sweep.Continue()) break;
        ProgressPosition(base / bs);
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(end - base, static_cast<std::int64_t>(buffer.size())));
        std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(count), buffer.end(), std::uint8_t{0});
        ReadVolume(base, buffer.data(), count);
        for (std::int64_t off = 0; off < static_cast<std::int64_t>(chunk) && base + off < end; off += step) {
            if ((off & 0xFFFFF) == 0 && off != 0 && !sweep.Continue()) {
                stopped = true;
                break;
            }
            const std::uint8_t* p = buffer.data() + off;
            // The descriptor's cheap tests first: a leaf of height above 0.
            if (p[8] != 0xFF || p[9] == 0) continue;
            const std::int64_t left = end - base - off;
            if (known != 0) {
                if (left >= static_cast<std::int64_t>(known) && IsCatalogLeaf(ByteView(p, known)))
                    m_catalogNodes.push_back(LeafEntry(base + off, bs, ByteView(p, known)));
                continue;
            }
            std::uint8_t sizes = 0;
            for (int k = 0; k < kNodeSizes; ++k) {
                const std::size_t size = kMinNodeSize << k;
                if (left < static_cast<std::int64_t>(size)) break;
                if (IsCatalogLeaf(ByteView(p, size))) sizes = static_cast<std::uint8_t>(sizes | (1u << k));
            }
            if (sizes != 0) candidates.push_back({base + off, sizes});
        }
    }
    if (known == 0 && !candidates.empty()) {
        // The node size most leaves agree on.
        std::array<std::size_t, kNodeSizes> votes{};
        for (const Candidate& c : candidates)
            for (int k = 0; k < kNodeSizes; ++k) votes[static_cast<std::size_t>(k)] += (c.sizes >> k) & 1u;
        const auto best = static_cast<int>(std::max_element(votes.begin(), votes.end()) - votes.begin());
        m_nCatalogNodeSize = kMinNodeSize << best;
        std::vector<std::uint8_t> node(m_nCatalogNodeSize);
        for (const Candidate& c : candidates) {
            if (((c.sizes >> best) & 1u) == 0) continue;
            ReadVolume(c.offset, node.data(), node.size());
            m_catalogNodes.push_back(LeafEntry(c.offset, bs, ByteView(node.data(), node.size())));
        }
    }
    for (HfsNodeEntry& entry : m_catalogNodes)
        for (const DataRun& run : m_catalogFile.runs)
            if (entry.offset / bs >= run.startCluster &&
                static_cast<std::uint64_t>(entry.offset / bs - run.startCluster) < run.clusterCount)
                entry.live = true;
    std::stable_partition(m_catalogNodes.begin(), m_catalogNodes.end(),
                          [](const HfsNodeEntry& e) { return e.live; });
    return true;
}

}  // namespace vanterra
