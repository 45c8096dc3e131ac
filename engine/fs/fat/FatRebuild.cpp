// Advanced mode of a FAT volume: the search for copies of the FAT, then the rebuild from one
// of them without trusting the boot sector: a sweep of the volume for directory slots, the
// data area placed from what the sweep found, the root and its folders walked as in Standard
// mode along the chosen FAT, and every slot found that no walk reached under "ORPHAN ENTRY".

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>

#include "engine/base/NumberText.h"
#include "engine/fs/fat/FatSlotDecoder.h"
#include "engine/fs/VolumeSweep.h"
#include "engine/fs/fat/FatVolumeParser.h"

namespace vanterra {
namespace {

constexpr std::int64_t kFixedRootBytes = 16384;
constexpr std::uint32_t kOrphanIndex = 1;

bool InRange(std::uint8_t b, std::uint8_t low, std::uint8_t high) { return b >= low && b <= high; }

// The first two bytes of a slot the sweep takes, by the class of parser and of slot.
bool FirstByteFits(std::uint8_t b, bool fat32, bool folder) {
    return InRange(b, 0x41, 0x5B) || InRange(b, fat32 ? 0x5F : 0x61, 0x7A) || InRange(b, '0', '9') || b == 0xE5 ||
           b == '~' || (folder && b == '$');
}

bool SecondByteFits(std::uint8_t b, bool fat32, bool folder) {
    return InRange(b, 0x41, 0x5B) || InRange(b, fat32 ? 0x5F : 0x61, 0x7A) || InRange(b, '0', '9') || b == ' ' ||
           b == '~' || b == '.' || b == 0xE5 || (b == ')' && (folder || !fat32));
}

// A character a short name may hold, or the blanks that pad it.
bool ShortNameByte(std::uint8_t b, std::size_t position) {
    if (position == 0 && (b == 0xE5 || b == 0x05)) return true;
    if (b == ' ') return position > 0;
    if (b < 0x20 || b == 0x7F) return false;
    return std::strchr("\"*+,./:;<=>?[\\]|", b) == nullptr;
}

bool ValidDate(std::uint16_t d) {
    const int day = d & 0x1F, month = (d >> 5) & 0x0F;
    return day >= 1 && day <= 31 && month >= 1 && month <= 12;
}

bool ValidTime(std::uint16_t t) { return (t >> 11) < 24 && ((t >> 5) & 0x3F) < 60 && (t & 0x1F) < 30; }

bool ValidClocks(ByteView slot) {
    return ValidDate(slot.Le16(24)) && ValidDate(slot.Le16(16)) && ValidDate(slot.Le16(18)) &&
           ValidTime(slot.Le16(14)) && ValidTime(slot.Le16(22));
}

// A volume label or the recycle bin's folder: slots that lie in the root, the first of them
// often its first slot.
bool IsRootMarker(ByteView slot) {
    const std::uint8_t first = slot.U8(0), second = slot.U8(1);
    const bool firstFits = InRange(first, 'A', 'Z') || InRange(first, 'a', 'z') || InRange(first, '0', '9') ||
                           first == 0xE5 || first == '~' || first == '$';
    const bool secondFits = InRange(second, 'A', 'Z') || InRange(second, 'a', 'z') || InRange(second, '0', '9') ||
                            second == ' ' || second == '~' || second == '.' || second == ')' || second == 0xE5;
    const std::uint8_t caseBits = slot.U8(12);
    return (slot.U8(11) == 0x08 || slot.Matches(1, "RECYCLE")) && firstFits && secondFits &&
           (caseBits == 0x00 || caseBits == 0x18) && slot.U8(28) == 0;
}

bool IsDotSlot(ByteView slot) { return slot.Matches(0, ".          ") && (slot.U8(11) & 0x10) != 0; }

}  // namespace

std::vector<std::int64_t> FatVolumeParser::FindFatTables(std::int32_t maximum) {
    std::vector<std::int64_t> found;
    const auto most = static_cast<std::size_t>(maximum < 1 ? 3 : maximum);
    const std::vector<std::uint8_t>& signature = m_flavour.signature;
    SweepArea area;
    area.end = VolumeBytes();
    area.step = 512;
    area.reach = static_cast<std::int64_t>(signature.size());
    ProgressRange(1000);
    const SweepEnd end = VolumeSweep(
        Reader(), area,
        [&](std::int64_t position, const std::uint8_t* bytes, std::size_t available) {
            if (available >= signature.size() && std::memcmp(bytes, signature.data(), signature.size()) == 0) {
                found.push_back(position);
                SetStatus(FormatText(u"found fat entry  %d ", {found.size()}));
            }
            return found.size() < most;
        },
        [this] { return Continue(); },
        [this](std::int64_t done, std::int64_t total) {
            ProgressPosition(done * 1000 / total);
            if (m_flavour.fat32)
                SetStatus(FormatText(u"Parsing Disk Currently at position %f of the disk of size %f",
                                     {static_cast<double>(done), static_cast<double>(total)}));
        });
    m_bCandidateSearchStopped = end == SweepEnd::Stopped;
    ProgressPosition(1000);
    return found;
}

CandidateResult FatVolumeParser::FindCandidates(readWriteInterface* reader, std::int32_t maximum) {
    if (reader != nullptr) m_pReader = reader;
    PlaceVolume(reader);
    m_nVolumeSize = VolumeSize();
    CheckBootSector();
    m_fatCandidates = FindFatTables(maximum);
    CandidateResult result;
    result.lists.push_back({std::u16string(m_flavour.candidateLabel), m_fatCandidates});
    result.boot.valid = m_bBootValid;
    result.boot.sectorsPerCluster = m_bBootValid ? m_nSectorsPerCluster : 0;
    result.stopped = m_bCandidateSearchStopped;
    return result;
}

ScanOutcome FatVolumeParser::Rebuild(const AdvancedChoice& choice, std::u16string_view rootName) {
    // Every run starts afresh: Back and Next rebuild the same object.
    ResetTree(rootName);
    m_bRebuilding = true;
    m_entries.clear();
    m_entryCopy.clear();
    m_foundSlots.clear();
    m_dotSlots.clear();
    m_labelSlot = -1;
    m_chain.reset();
    m_bDriveFormatted = choice.driveFormatted;
    if (!SetRebuildGeometry(choice)) {
        ScanOutcome outcome;
        outcome.result = ScanResult::Failed;
        outcome.reason = u"Invalid sectors per cluster selected.";
        outcome.Then(EndStep::Kind::EnableBack).Then(EndStep::Kind::Status, outcome.reason);
        return outcome;
    }
    const bool chosen = choice.candidate >= 0 && choice.candidate < static_cast<std::int64_t>(m_fatCandidates.size());
    const std::int64_t fatOffset = chosen ? m_fatCandidates[static_cast<std::size_t>(choice.candidate)] : 0;
    ScanDirEntries();
    PlaceDataArea();
    LoadFatAt(fatOffset);
    SetStatus(u"Maintaining directory Structure in AdvanceScanning");
    m_entryCopy = BuildFromScan();
    SetStatus(m_flavour.rebuildTreeStatus);
    LinkTree();
    FillTree();
    return ScanOutcome::CommonEnd(EndResult(), m_flavour.recycleNames, BoxStyle::Titled,
                                  u"Scanning process completed...");
}

bool FatVolumeParser::SetRebuildGeometry(const AdvancedChoice& choice) {
    std::int64_t sectors = choice.sectorsPerCluster;
    if (sectors == 0 && m_bBootValid) sectors = m_nSectorsPerCluster;
    if (sectors < 1 || sectors > 128 || !std::has_single_bit(static_cast<std::uint64_t>(sectors))) return false;
    m_nClusterBytes = sectors * 512;
    return true;
}

bool FatVolumeParser::PassesSweep(ByteView slot, std::uint64_t maxCluster) const {
    const std::uint8_t attributes = slot.U8(11);
    if ((attributes & 0xC0) != 0) return false;
    const bool folder = (attributes & 0x10) != 0 && (attributes & 0x08) == 0;
    const bool file = (attributes & 0x18) == 0;
    if (!folder && !file) return false;
    const bool fat32 = m_flavour.fat32;
    if (!FirstByteFits(slot.U8(0), fat32, folder) || !SecondByteFits(slot.U8(1), fat32, folder)) return false;
    for (std::size_t i = 0; i < 11; ++i)
        if (!ShortNameByte(slot.U8(i), i)) return false;
    const std::uint8_t caseBits = slot.U8(12);
    if ((caseBits & ~0x18) != 0 || !ValidClocks(slot)) return false;
    const std::uint32_t cluster = std::uint32_t{slot.Le16(20)} << 16 | slot.Le16(26);
    const bool clusterInVolume = cluster != 0 && cluster < maxCluster;
    const bool deleted = slot.U8(0) == 0xE5;
    const std::uint32_t size = slot.Le32(28);
    if (folder) {
        if (fat32) return clusterInVolume && (deleted || size == 0);
        return deleted || (size == 0 && clusterInVolume);
    }
    if (fat32) return clusterInVolume && size != 0;
    return cluster < maxCluster;
}

void FatVolumeParser::ScanDirEntries() {
    // A sector at a time, its 16 slots tested here: a call per slot would cost more than the
    // tests of most slots, which hold file data.
    SweepArea area;
    area.end = VolumeBytes();
    area.step = 512;
    // A "." slot at a sector's end is told by the ".." behind it.
    area.reach = 512 + 32;
    const auto maxCluster = static_cast<std::uint64_t>(area.end / m_nClusterBytes);
    ProgressRange(1000);
    VolumeSweep(
        Reader(), area,
        [this, maxCluster](std::int64_t position, const std::uint8_t* bytes, std::size_t available) {
            const ByteView sector(bytes, available);
            for (std::size_t at = 0; at < 512 && at + 32 <= available; at += 32) {
                const ByteView slot = sector.Sub(at, 32);
                // Most sectors hold file data: a slot's attribute byte has its two high bits clear.
                if ((slot.U8(11) & 0xC0) != 0) continue;
                const std::int64_t offset = position + static_cast<std::int64_t>(at);
                if (m_labelSlot < 0 && IsRootMarker(slot)) m_labelSlot = offset;
                if (IsDotSlot(slot)) {
                    const std::uint32_t cluster = std::uint32_t{slot.Le16(20)} << 16 | slot.Le16(26);
                    if (cluster >= 2 && sector.Sub(at + 32).Matches(0, "..")) m_dotSlots.push_back({offset, cluster});
                } else if (PassesSweep(slot, maxCluster)) {
                    m_foundSlots.push_back(offset);
                }
            }
            return true;
        },
        [this] { return Continue(); },
        [this](std::int64_t done, std::int64_t total) {
            ProgressPosition(done * 1000 / total);
            if (m_flavour.fat32)
                SetStatus(FormatText(u"found file or directory =  %d ", {m_foundSlots.size()}));
            else
                SetStatus(FormatText(u"currently at sector %lld of %lld", {done / 512, total / 512}));
        });
    ProgressPosition(1000);
}

void FatVolumeParser::PlaceDataArea() {
    const std::int64_t cs = m_nClusterBytes;
    // A folder's "." names its own cluster: where most of them agree cluster 2 lies, the data
    // area begins.
    std::map<std::int64_t, std::int64_t> votes;
    for (const auto& [offset, cluster] : m_dotSlots) {
        const std::int64_t start = offset - static_cast<std::int64_t>(cluster - 2) * cs;
        if (start >= 0) ++votes[start];
    }
    std::int64_t dataOffset = -1;
    std::int64_t best = 0;
    for (const auto& [start, count] : votes)
        if (count > best) {
            best = count;
            dataOffset = start;
        }
    if (dataOffset < 0 && m_bBootValid) dataOffset = m_bpb.dataOffset;
    if (dataOffset < 0 && !m_flavour.fat32 && m_fatCandidates.size() >= 2) {
        // Two copies of the FAT, one behind the other, then the fixed root.
        const std::int64_t fatBytes = m_fatCandidates[1] - m_fatCandidates[0];
        dataOffset = m_fatCandidates[0] + 2 * fatBytes + kFixedRootBytes;
    }
    if (dataOffset < 0 && m_flavour.fat32) {
        // The root's label (or the recycle bin's folder) lies near the root's start, else the
        // first slot found is taken as the root's second.
        const std::int64_t marker = m_labelSlot >= 0        ? m_labelSlot
                                    : !m_foundSlots.empty() ? m_foundSlots.front() - 32
                                                            : -1;
        if (marker >= 0) dataOffset = marker / 512 * 512;
    }
    if (dataOffset < 0 && !m_flavour.fat32) {
        // Two FATs of the volume's cluster count behind the candidate, then the fixed root.
        const std::int64_t fatBytes = (VolumeBytes() / cs * 2 / 512 + 1) * 512;
        const std::int64_t fat = m_fatCandidates.empty() ? 0 : m_fatCandidates.front();
        dataOffset = fat + 2 * fatBytes + kFixedRootBytes;
    }
    m_nDataOffset = std::max<std::int64_t>(dataOffset, 0);
    m_nRootDirBytes = m_flavour.fat32 ? 0 : kFixedRootBytes;
    m_nRootDirOffset = m_flavour.fat32 ? 0 : std::max<std::int64_t>(m_nDataOffset - kFixedRootBytes, 0);
    const std::int64_t volume = VolumeBytes();
    const std::int64_t held = volume > m_nDataOffset ? (volume - m_nDataOffset) / cs : 0;
    const std::int64_t limit = m_flavour.fat32 ? 0x0FFFFFF5 : 0xFFF5;
    m_nClusterCount = static_cast<std::uint32_t>(std::min(held, limit));
}

void FatVolumeParser::LoadFatAt(std::int64_t offset) {
    // Offset 0 is no FAT: every chain ends at its first cluster.
    if (offset <= 0) return;
    const std::uint64_t entryBytes = m_flavour.fat32 ? 4 : 2;
    m_chain = std::make_unique<FatChain>(m_flavour.fat32 ? FatWidth::Fat32 : FatWidth::Fat16, Reader(), offset,
                                         (std::uint64_t{m_nClusterCount} + 2) * entryBytes, m_nClusterCount);
}

std::vector<FatEntry> FatVolumeParser::BuildFromScan() {
    ResetRun();
    m_consumedSlots.assign(static_cast<std::size_t>(VolumeBytes() / 32) + 1, false);
    StartTable(ByteView(), true);
    FatEntry orphan;
    orphan.attributes = 0x10;
    orphan.name = u"ORPHAN ENTRY";
    orphan.index = kOrphanIndex;
    orphan.pseudo = true;
    m_entries.push_back(std::move(orphan));

    DirectoryPieces root;
    if (m_flavour.fat32) {
        const std::uint32_t rootCluster = m_bBootValid && m_nClusterBytes == m_bpb.clusterBytes ? m_bpb.rootCluster : 2;
        root = PiecesOf(DirectoryClusters(rootCluster, ClusterLimit(m_flavour.topFolderClusters)));
    } else {
        root.offsets.push_back(m_nRootDirOffset);
        root.pieceBytes = m_nRootDirBytes;
    }
    std::vector<std::uint32_t> folders;
    if (Continue()) {
        DirectoryCheck check;
        check.root = true;
        ParseDirectory(0, root, check, folders);
        WalkFolders(std::move(folders), m_flavour.topFolderClusters, m_flavour.subFolderClusters);
    }
    // What no walk reached hangs under "ORPHAN ENTRY", with the long name in front of it.
    std::uint8_t window[(FatSlotDecoder::kMaxRun + 1) * 32];
    for (const std::int64_t offset : m_foundSlots) {
        if (!Continue()) break;
        if (m_consumedSlots[static_cast<std::size_t>(offset / 32)]) continue;
        const std::int64_t from = std::max<std::int64_t>(offset - static_cast<std::int64_t>(FatSlotDecoder::kMaxRun) * 32, 0);
        const auto length = static_cast<std::size_t>(offset - from) + 32;
        ReadVolume(from, window, length);
        FatSlotDecoder decoder(*m_oem);
        FatSlotKind kind = FatSlotKind::EndMark;
        for (std::size_t pos = 0; pos < length; pos += 32) kind = decoder.Feed(ByteView(window + pos, 32), m_current);
        if (kind != FatSlotKind::Entry) continue;
        AppendRecord(kOrphanIndex, offset);
        if (m_current.IsFolder())
            WalkFolders({m_current.index}, m_flavour.subFolderClusters, m_flavour.subFolderClusters);
    }
    return m_entries;
}

}  // namespace vanterra
