// Advanced mode: the candidate searches, the sweep for entry sets and the rebuild from them.
#include <algorithm>
#include <cstring>

#include "engine/base/NumberText.h"
#include "engine/base/ProgressThrottle.h"
#include "engine/fs/exfat/ExFatEntrySets.h"
#include "engine/fs/exfat/Fat64Class.h"
#include "engine/fs/RunWriter.h"

namespace vanterra {
namespace {

constexpr std::uint8_t kFatStart[8] = {0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::uint8_t kHeapStart[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::int64_t kLongestShift = 16;
// The passes visit a sector at a time and test its 16 entry slots themselves; a set that starts
// in the sector's last slot is read whole.
constexpr std::int64_t kSector = 512;
constexpr auto kSweepReach = kSector + static_cast<std::int64_t>(kExFatEntrySize * (kExFatLongestSet - 1));

}  // namespace

std::int64_t Fat64Class::VolumeEnd() const {
    const std::int64_t disk = DiskBytesAfterVolumeStart();
    const std::int64_t size = VolumeSize();
    if (size <= 0) return std::max<std::int64_t>(disk, 0);
    return disk >= 0 ? std::min(size, disk) : size;
}

std::int64_t Fat64Class::ClustersFrom(std::int64_t heap, std::int64_t volumeBytes) const {
    const std::int64_t disk = DiskBytesAfterVolumeStart();
    const std::int64_t end = disk >= 0 ? std::min(volumeBytes, disk) : volumeBytes;
    return m_nClusterSize > 0 && end > heap ? (end - heap) / m_nClusterSize : 0;
}

bool Fat64Class::Sweep(std::int64_t step, std::int64_t reach, const SweepVisitor& visit) {
    SweepArea area;
    area.end = VolumeEnd();
    area.step = step;
    area.reach = reach;
    ProgressRange(1000);
    const SweepEnd end = VolumeSweep(Reader(), area, visit, [this] { return Continue(); },
                                     [this](std::int64_t done, std::int64_t total) {
                                         ProgressPosition(total > 0 ? done * 1000 / total : 1000);
                                     });
    return end != SweepEnd::Stopped;
}

std::vector<std::int64_t> Fat64Class::FindFatTables(std::int64_t maxCount) {
    m_fatCandidates.clear();
    m_heapCandidates.clear();
    m_bCandidatesSearched = true;
    const auto fatLimit = static_cast<std::size_t>(std::max<std::int64_t>(maxCount, 1));
    const std::size_t heapLimit = fatLimit + 1;
    // The same pass finds the entry sets for the rebuild's sweep: they do not depend on the
    // geometry chosen afterwards, and the volume is read once.
    SweepFinds finds;
    m_bSearchStopped = !Sweep(kSector, kSweepReach, [&](std::int64_t position, const std::uint8_t* data, std::size_t available) {
        if (available >= 8) {
            if (m_fatCandidates.size() < fatLimit && std::memcmp(data, kFatStart, 8) == 0) {
                m_fatCandidates.push_back(position);
                SetStatus(FormatText(u"found fat entry  %d ", {m_fatCandidates.size()}));
            }
            if (m_heapCandidates.size() < heapLimit && std::memcmp(data, kHeapStart, 8) == 0)
                m_heapCandidates.push_back(position);
        }
        SweepSector(position, ByteView(data, available), finds);
        return true;
    });
    m_passFinds = m_bSearchStopped ? SweepFinds{} : std::move(finds);
    m_bPassComplete = !m_bSearchStopped;
    return m_fatCandidates;
}

std::vector<std::int64_t> Fat64Class::FindHeapOffsets(std::int64_t maxCount) {
    if (!m_bCandidatesSearched) FindFatTables(maxCount);
    return m_heapCandidates;
}

bool Fat64Class::SetClusterShift(std::int64_t shift) {
    ++m_nAdvancedHeap;
    if (shift < 0 || shift > kLongestShift) return false;
    m_nSectorsPerClusterShift = static_cast<std::uint8_t>(shift);
    m_nClusterSize = std::int64_t{512} << shift;
    return true;
}

bool Fat64Class::SweepAt(std::int64_t position, ByteView bytes, SweepFinds& finds) const {
    // A set is taken where its File entry lies, and read whole though it runs past a chunk's
    // end; the sweep goes on after its last entry.
    if (position < finds.next) return false;
    const std::uint8_t type = bytes.U8(0);
    if (type == 0x83 && !finds.labelSeen && bytes.Has(0, kExFatEntrySize) && bytes.Le64(24) == 0) {
        finds.labelSeen = true;
        finds.label = position;
        return false;
    }
    if (type != 0x85 && type != 0x05) return false;
    const std::size_t entries = SweepSetEntries(bytes, 0);
    if (entries == 0) return false;
    finds.next = position + static_cast<std::int64_t>(entries * kExFatEntrySize);
    ExFatEntry entry;
    if (!DecodeEntrySet(bytes, 0, entry).record) return false;
    finds.positions.push_back(position);
    return true;
}

bool Fat64Class::SweepSector(std::int64_t position, ByteView bytes, SweepFinds& finds) const {
    bool taken = false;
    const std::size_t end = std::min<std::size_t>(bytes.size(), kSector);
    for (std::size_t at = 0; at < end; at += kExFatEntrySize) {
        // Most slots start nothing the sweep takes: their type byte says so at once.
        const std::uint8_t type = bytes.data()[at];
        if (type == 0x85 || type == 0x05 || type == 0x83)
            taken = SweepAt(position + static_cast<std::int64_t>(at), bytes.Sub(at), finds) || taken;
    }
    return taken;
}

void Fat64Class::ScanDirEntries() {
    SweepFinds finds;
    // The candidate pass's sets stand in for the sweep; the job is asked all the same (a
    // paused job holds here, a stopped one finds nothing).
    if (m_bPassComplete) {
        if (Continue()) finds = m_passFinds;
    } else {
        ProgressThrottle throttle;
        throttle.SetRange(0, VolumeEnd() / kSector);
        Sweep(kSector, kSweepReach, [&](std::int64_t position, const std::uint8_t* data, std::size_t available) {
            if (SweepSector(position, ByteView(data, available), finds) && throttle.ShouldReport(position / kSector))
                SetStatus(FormatText(u"found Entry %d ", {finds.positions.size()}));
            return true;
        });
    }
    SetStatus(FormatText(u"found Entry %d ", {finds.positions.size()}));
    // Each sweep names its own first label.
    m_nVolumeLabelPos = finds.label;
    m_foundSets = std::move(finds.positions);
}

bool Fat64Class::CutsParentCycle(std::size_t child, std::size_t parent, const std::vector<std::int64_t>& parents) const {
    // The parent must not lie below the child already.
    std::size_t steps = 0;
    for (std::int64_t p = static_cast<std::int64_t>(parent); p >= 0 && steps <= parents.size(); ++steps) {
        if (static_cast<std::size_t>(p) == child) return true;
        p = parents[static_cast<std::size_t>(p)];
    }
    return false;
}

void Fat64Class::ReadFoundSets() {
    // The sweep decoded each set from the bytes it read, cut at the volume's end: the same
    // bytes, read again, decode to the same sets. Sets that lie close together (a folder's) are
    // read with one call, the gaps between them only when they are small.
    constexpr std::int64_t kLongestRead = 1048576;
    constexpr std::int64_t kLongestGap = 65536;
    constexpr auto kSetBytes = static_cast<std::int64_t>(kExFatLongestSet * kExFatEntrySize);
    const std::int64_t end = VolumeEnd();
    auto setEnd = [end](std::int64_t position) { return std::min(position + kSetBytes, end); };
    std::vector<std::uint8_t> bytes;
    for (std::size_t first = 0; first < m_foundSets.size();) {
        const std::int64_t start = m_foundSets[first];
        std::int64_t readEnd = setEnd(start);
        std::size_t last = first + 1;
        for (; last < m_foundSets.size(); ++last) {
            const std::int64_t next = m_foundSets[last];
            if (next - readEnd > kLongestGap || setEnd(next) - start > kLongestRead) break;
            readEnd = std::max(readEnd, setEnd(next));
        }
        bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(readEnd - start, 0)));
        ReadOrZero(Reader(), start, bytes.data(), bytes.size());
        for (std::size_t i = first; i < last; ++i) {
            const std::int64_t position = m_foundSets[i];
            ExFatEntry entry;
            DecodeEntrySet(ByteView(bytes.data() + (position - start),
                                    static_cast<std::size_t>(std::max<std::int64_t>(setEnd(position) - position, 0))),
                           0, entry);
            if (Keep(entry) == kNoKey) return;
        }
        first = last;
    }
}

void Fat64Class::AddSplitSets(std::int64_t rootStart) {
    // The folders to read: every live folder found, and the root from the cluster of its region.
    std::vector<ExFatFields> folders;
    for (std::size_t k = 2; k < m_entries.Size(); ++k)
        if (At(static_cast<std::int64_t>(k)).IsFolder() && !At(static_cast<std::int64_t>(k)).IsDeletedSet())
            folders.push_back(At(static_cast<std::int64_t>(k)));
    if (rootStart >= m_nAdvHeapOffset) {
        ExFatFields root;
        root.firstCluster = static_cast<std::uint32_t>(
            std::min<std::int64_t>((rootStart - m_nAdvHeapOffset) / m_nClusterSize + 2, UINT32_MAX));
        folders.push_back(root);
    }
    std::vector<std::pair<std::int64_t, ExFatEntry>> split;
    for (const ExFatFields& folder : folders) {
        const std::vector<std::uint32_t> clusters = FolderClusters(folder);
        const std::vector<std::uint8_t> bytes = ReadClusters(clusters);
        for (ExFatDecodedSet& set : DecodeFolder(ByteView(bytes.data(), bytes.size())).sets) {
            const std::int64_t cluster = clusters[set.offset / static_cast<std::size_t>(m_nClusterSize)];
            const std::int64_t position = m_nAdvHeapOffset + (cluster - 2) * m_nClusterSize +
                                          static_cast<std::int64_t>(set.offset) % m_nClusterSize;
            if (std::binary_search(m_foundSets.begin(), m_foundSets.end(), position)) continue;
            split.emplace_back(position, std::move(set.entry));
        }
    }
    if (split.empty()) return;
    // A set two folders share is taken once, as the first folder read it.
    std::stable_sort(split.begin(), split.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    split.erase(std::unique(split.begin(), split.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                split.end());
    // Behind the found sets in the table, then every set moved to its place in disk order.
    const std::size_t found = m_foundSets.size();
    std::size_t kept = 0;
    for (const auto& [position, entry] : split) {
        if (Keep(entry) == kNoKey) break;
        ++kept;
    }
    std::vector<std::uint32_t> order(m_entries.Size());
    std::vector<std::int64_t> positions;
    positions.reserve(found + kept);
    order[0] = 0;
    order[1] = 1;
    std::size_t f = 0, s = 0;
    while (f < found || s < kept) {
        const bool fromSplit = f == found || (s < kept && split[s].first < m_foundSets[f]);
        order[positions.size() + 2] = static_cast<std::uint32_t>(fromSplit ? found + 2 + s : f + 2);
        positions.push_back(fromSplit ? split[s++].first : m_foundSets[f++]);
    }
    m_entries.ReorderEntries(order);
    m_foundSets = std::move(positions);
}

void Fat64Class::BuildFromScan(std::int64_t heapOffset, std::int64_t fatOffset) {
    m_nAdvHeapOffset = heapOffset;
    m_nFatOffset = fatOffset;
    m_nClusterCount = ClustersFrom(heapOffset, VolumeEnd());
    // Offset 0 is no FAT, never the boot sector read as one.
    if (fatOffset > 0)
        MakeFatChain();
    else
        m_fat.reset();
    m_bitmap = {};
    m_entries.Clear();
    if (m_foundSets.empty()) return;
    const std::int64_t rootStart = m_nVolumeLabelPos != 0 ? m_nVolumeLabelPos : m_foundSets.front();
    Keep(PseudoEntry(u"DUMMY ENTRY", 0));
    Keep(PseudoEntry(u"ORPHAN ENTRY", 1));
    ReadFoundSets();
    AddSplitSets(rootStart);
    const std::size_t found = m_entries.Size() - 2;

    // Each folder's clusters claim the sets inside them, live folders before deleted ones.
    std::vector<std::int64_t> parents(found, -1);
    for (const bool deletedRound : {false, true}) {
        for (std::size_t f = 0; f < found; ++f) {
            const ExFatFields& folder = At(static_cast<std::int64_t>(f + 2));
            if (!folder.IsFolder() || folder.IsDeletedSet() != deletedRound) continue;
            for (const std::uint32_t c : FolderClusters(folder)) {
                const std::int64_t begin = heapOffset + (std::int64_t{c} - 2) * m_nClusterSize;
                auto it = std::lower_bound(m_foundSets.begin(), m_foundSets.end(), begin);
                for (; it != m_foundSets.end() && *it < begin + m_nClusterSize; ++it) {
                    const auto s = static_cast<std::size_t>(it - m_foundSets.begin());
                    if (parents[s] >= 0 || s == f || CutsParentCycle(s, f, parents)) continue;
                    parents[s] = static_cast<std::int64_t>(f);
                }
            }
        }
    }

    // What no folder holds lies in the root's cluster, or is an orphan.
    const std::int64_t rootEnd = rootStart + m_nClusterSize;
    for (std::size_t s = 0; s < found; ++s) {
        std::uint32_t parent = m_foundSets[s] > rootEnd ? 1 : 0;
        if (parents[s] >= 0) parent = static_cast<std::uint32_t>(parents[s] + 2);
        m_entries.SetParent(static_cast<std::int64_t>(s + 2), parent);
    }
    m_foundSets.clear();
}

}  // namespace vanterra
