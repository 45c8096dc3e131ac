// Advanced mode of a FAT volume: the search for copies of the FAT, then the rebuild from one
// of them without trusting the boot sector: a sweep of the volume for directory slots, the
// data area placed from what the sweep found, the root and its folders walked as in Standard
// mode along the chosen FAT, and every slot found that no walk reached under "ORPHAN ENTRY".

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <map>
#include <optional>

#include "engine/base/NumberText.h"
#include "engine/fs/fat/FatSlotDecoder.h"
#include "engine/fs/VolumeSweep.h"
#include "engine/fs/fat/FatVolumeParser.h"

namespace vanterra {
namespace {

constexpr std::int64_t kFixedRootBytes = 16384;
constexpr std::uint32_t kOrphanIndex = 1;
// The sweep visits a sector at a time; a "." slot at a sector's end is told by the ".." behind it.
constexpr std::int64_t kSector = 512;
constexpr std::int64_t kSweepReach = kSector + 32;

constexpr bool InRange(std::uint8_t b, std::uint8_t low, std::uint8_t high) { return b >= low && b <= high; }

// The first two bytes of a slot the sweep takes, by the class of parser and of slot.
constexpr bool FirstByteFits(std::uint8_t b, bool fat32, bool folder) {
    return InRange(b, 0x41, 0x5B) || InRange(b, fat32 ? 0x5F : 0x61, 0x7A) || InRange(b, '0', '9') || b == 0xE5 ||
           b == '~' || (folder && b == '$');
}

// The first bytes a slot the sweep keeps (a label's and a "." slot's too) may have: the sweep
// passes over the rest, most of all the zeros of unused space, without testing them further.
constexpr auto kMayStartSlot = [] {
    std::array<bool, 256> may{};
    for (std::size_t b = 0; b < may.size(); ++b)
        may[b] = FirstByteFits(static_cast<std::uint8_t>(b), true, true) || b == '.';
    return may;
}();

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

// Where a copy of the FAT starts: entry 0 holds the media byte 0xF8 with every other bit of the
// entry set, entry 1 an end-of-chain mark. Nothing else is compared: a FAT32 entry counts 28
// bits (formatters write the 4 above them as they like), and the two highest bits of entry 1
// are the clean-shutdown and hard-error flags, which a volume in use clears.
bool StartsFatCopy(ByteView bytes, bool fat32) {
    if (fat32) {
        constexpr std::uint32_t kEntryBits = 0x0FFFFFFF;
        constexpr std::uint32_t kFlags = 0x0C000000;
        return bytes.Has(0, 8) && (bytes.Le32(0) & kEntryBits) == 0x0FFFFFF8 &&
               ((bytes.Le32(4) | kFlags) & kEntryBits) >= 0x0FFFFFF8;
    }
    constexpr std::uint16_t kFlags = 0xC000;
    return bytes.Has(0, 4) && bytes.Le16(0) == 0xFFF8 && (bytes.Le16(2) | kFlags) >= 0xFFF8;
}

}  // namespace

std::vector<std::int64_t> FatVolumeParser::FindFatTables(std::int32_t maximum) {
    std::vector<std::int64_t> found;
    const auto most = static_cast<std::size_t>(maximum < 1 ? 3 : maximum);
    SweepArea area;
    area.end = VolumeBytes();
    area.step = kSector;
    area.reach = kSweepReach;
    // The same pass sweeps for the rebuild's slots: what it keeps does not depend on the geometry
    // chosen afterwards, and the volume is read once.
    SweepFinds finds;
    ProgressRange(1000);
    const SweepEnd end = VolumeSweep(
        Reader(), area,
        [&](std::int64_t position, const std::uint8_t* bytes, std::size_t available) {
            SweepSector(position, ByteView(bytes, available), finds);
            if (StartsFatCopy(ByteView(bytes, available), m_flavour.fat32)) {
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
    // A pass that ended early saw part of the volume: the rebuild sweeps it itself.
    m_bPassComplete = end == SweepEnd::Done;
    m_passFinds = m_bPassComplete ? std::move(finds) : SweepFinds{};
    ProgressPosition(1000);
    return found;
}

CandidateResult FatVolumeParser::FindCandidates(readWriteInterface* reader, std::int32_t maximum) {
    if (reader != nullptr) m_pReader = reader;
    PlaceVolume(reader);
    m_nVolumeSize = VolumeSize();
    CheckBootSector();
    if (!m_flavour.searchStatus.empty()) SetStatus(m_flavour.searchStatus);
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
    m_entries.Clear();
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
    BuildFromScan();
    SetStatus(m_flavour.rebuildTreeStatus);
    LinkTree();
    FillTree();
    const ScanResult result = EndResult();
    bool anyEntry = false;
    for (std::size_t i = 0; i < m_entries.Size() && !anyEntry; ++i)
        anyEntry = !m_entries.Has(static_cast<std::int64_t>(i), EntryTable::kPseudo);
    if (result == ScanResult::Done && !anyEntry) return ScanOutcome::NothingRebuilt();
    return ScanOutcome::CommonEnd(result, Traits().recycle->runs, BoxStyle::Titled, u"Scanning process completed...");
}

bool FatVolumeParser::SetRebuildGeometry(const AdvancedChoice& choice) {
    std::int64_t sectors = 0;
    if (choice.sectorsPerCluster)
        sectors = *choice.sectorsPerCluster;
    else if (m_bBootValid)
        sectors = m_nSectorsPerCluster;
    if (sectors < 1 || sectors > 128 || !std::has_single_bit(static_cast<std::uint64_t>(sectors))) return false;
    m_nClusterBytes = sectors * 512;
    return true;
}

std::optional<FatVolumeParser::ClusterTest> FatVolumeParser::SweepTest(ByteView slot) const {
    const std::uint8_t attributes = slot.U8(11);
    if ((attributes & 0xC0) != 0) return std::nullopt;
    const bool folder = (attributes & 0x10) != 0 && (attributes & 0x08) == 0;
    const bool file = (attributes & 0x18) == 0;
    if (!folder && !file) return std::nullopt;
    const bool fat32 = m_flavour.fat32;
    if (!FirstByteFits(slot.U8(0), fat32, folder) || !SecondByteFits(slot.U8(1), fat32, folder)) return std::nullopt;
    for (std::size_t i = 0; i < 11; ++i)
        if (!ShortNameByte(slot.U8(i), i)) return std::nullopt;
    const std::uint8_t caseBits = slot.U8(12);
    if ((caseBits & ~0x18) != 0 || !ValidClocks(slot)) return std::nullopt;
    const bool deleted = slot.U8(0) == 0xE5;
    const std::uint32_t size = slot.Le32(28);
    if (folder) {
        if (fat32) return deleted || size == 0 ? std::optional(ClusterTest::InVolume) : std::nullopt;
        if (deleted) return ClusterTest::None;
        return size == 0 ? std::optional(ClusterTest::InVolume) : std::nullopt;
    }
    if (fat32) return size != 0 ? std::optional(ClusterTest::InVolume) : std::nullopt;
    return ClusterTest::Below;
}

void FatVolumeParser::SweepSector(std::int64_t position, ByteView sector, SweepFinds& finds) const {
    // The 16 slots tested here: a call per slot would cost more than the tests of most slots,
    // which hold file data.
    const std::uint8_t* bytes = sector.data();
    for (std::size_t at = 0; at < kSector && at + 32 <= sector.size(); at += 32) {
        // Most sectors hold file data or nothing: a slot's attribute byte has its two high bits clear.
        if ((bytes[at + 11] & 0xC0) != 0 || !kMayStartSlot[bytes[at]]) continue;
        const ByteView slot = sector.Sub(at, 32);
        const std::int64_t offset = position + static_cast<std::int64_t>(at);
        if (finds.labelSlot < 0 && IsRootMarker(slot)) finds.labelSlot = offset;
        const std::uint32_t cluster = std::uint32_t{slot.Le16(20)} << 16 | slot.Le16(26);
        if (IsDotSlot(slot)) {
            if (cluster >= 2 && sector.Sub(at + 32).Matches(0, "..")) finds.dotSlots.push_back({offset, cluster});
        } else if (const std::optional<ClusterTest> test = SweepTest(slot)) {
            finds.slots.push_back({offset, cluster, *test});
        }
    }
}

void FatVolumeParser::KeepSlots(const SweepFinds& finds, std::size_t& from, std::int64_t end,
                                std::uint64_t maxCluster) {
    for (; from < finds.slots.size() && finds.slots[from].offset < end; ++from) {
        const SweptSlot& slot = finds.slots[from];
        const bool below = slot.cluster < maxCluster;
        const bool kept = slot.test == ClusterTest::None || (slot.test == ClusterTest::Below && below) ||
                          (slot.test == ClusterTest::InVolume && below && slot.cluster != 0);
        if (kept) m_foundSlots.push_back(slot.offset);
    }
}

void FatVolumeParser::ReportSweep(std::int64_t done, std::int64_t total) {
    ProgressPosition(done * 1000 / total);
    if (m_flavour.fat32)
        SetStatus(FormatText(u"found file or directory =  %d ", {m_foundSlots.size()}));
    else
        SetStatus(FormatText(u"currently at sector %lld of %lld", {done / 512, total / 512}));
}

void FatVolumeParser::ScanDirEntries() {
    const std::int64_t volume = VolumeBytes();
    const auto maxCluster = static_cast<std::uint64_t>(volume / m_nClusterBytes);
    std::size_t kept = 0;
    ProgressRange(1000);
    if (m_bPassComplete) {
        // The search's pass stands in for the sweep, kept for the next rebuild too; the job is
        // asked all the same (a paused job holds here, a stopped one keeps nothing).
        if (Continue()) {
            KeepSlots(m_passFinds, kept, volume, maxCluster);
            m_dotSlots = m_passFinds.dotSlots;
            m_labelSlot = m_passFinds.labelSlot;
            if (volume > 0) ReportSweep(volume, volume);
        }
    } else {
        SweepFinds finds;
        SweepArea area;
        area.end = volume;
        area.step = kSector;
        area.reach = kSweepReach;
        VolumeSweep(
            Reader(), area,
            [&](std::int64_t position, const std::uint8_t* bytes, std::size_t available) {
                SweepSector(position, ByteView(bytes, available), finds);
                return true;
            },
            [this] { return Continue(); },
            [&](std::int64_t done, std::int64_t total) {
                KeepSlots(finds, kept, done, maxCluster);
                ReportSweep(done, total);
            });
        m_dotSlots = std::move(finds.dotSlots);
        m_labelSlot = finds.labelSlot;
    }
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

void FatVolumeParser::BuildFromScan() {
    ResetRun();
    m_consumedSlots.assign(static_cast<std::size_t>(VolumeBytes() / 32) + 1, false);
    StartTable(ByteView(), true);
    FatEntry orphan;
    orphan.attributes = 0x10;
    orphan.name = u"ORPHAN ENTRY";
    orphan.index = kOrphanIndex;
    orphan.pseudo = true;
    Keep(orphan);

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
        if (!AppendRecord(kOrphanIndex, offset)) break;
        if (m_current.IsFolder())
            WalkFolders({m_current.index}, m_flavour.subFolderClusters, m_flavour.subFolderClusters);
    }
}

}  // namespace vanterra
