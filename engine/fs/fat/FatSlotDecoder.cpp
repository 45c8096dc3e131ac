#include "engine/fs/fat/FatSlotDecoder.h"

#include <algorithm>

namespace vanterra {
namespace {

constexpr std::uint8_t kDeletedMark = 0xE5;
constexpr std::uint8_t kLongNameAttributes = 0x0F;
constexpr std::uint8_t kLastPiece = 0x40;
// Where the 13 characters of a long-name slot lie.
constexpr std::size_t kLfnUnits[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

std::uint8_t ShortNameChecksum(const std::uint8_t* name11) {
    std::uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + name11[i]);
    return sum;
}

void ReadSlotFields(ByteView slot, FatEntry& entry) {
    entry.attributes = slot.U8(11);
    entry.createTenths = slot.U8(13);
    entry.createTime = slot.Le16(14);
    entry.createDate = slot.Le16(16);
    entry.accessDate = slot.Le16(18);
    entry.clusterHigh = slot.Le16(20);
    entry.writeTime = slot.Le16(22);
    entry.writeDate = slot.Le16(24);
    entry.clusterLow = slot.Le16(26);
    entry.size = slot.Le32(28);
    entry.deleted = 0;
}

std::u16string RawShortName(ByteView slot, const OemTable& oem) {
    const std::uint8_t caseBits = slot.U8(12);
    // Room for the dot TidyShortName puts in, so that a file's name is allocated once.
    std::u16string name;
    name.reserve(12);
    name.assign(11, u' ');
    for (std::size_t i = 0; i < 11; ++i) {
        std::uint8_t b = slot.U8(i);
        if (i == 0 && b == 0x05) b = kDeletedMark;
        char16_t c = oem[b];
        const bool lower = i < 8 ? (caseBits & 0x08) != 0 : (caseBits & 0x10) != 0;
        if (lower && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        name[i] = c;
    }
    if (slot.U8(0) == kDeletedMark) name[0] = u'_';
    return name;
}

std::u16string TidyShortName(std::u16string name) {
    if (name.size() > 3) name.insert(name.size() - 3, 1, u'.');
    while (!name.empty() && IsBlank(name.back())) name.pop_back();
    const std::size_t dot = name.rfind(u'.');
    if (dot != std::u16string::npos) {
        std::size_t blanks = dot;
        while (blanks > 1 && name[blanks - 1] == u' ') --blanks;
        name.erase(blanks, dot - blanks);
    }
    while (!name.empty() && name.back() == u'.') name.pop_back();
    return name;
}

void FatSlotDecoder::Reset() {
    m_run.clear();
    m_runTooLong = false;
}

bool FatSlotDecoder::RunBelongsTo(ByteView slot, bool deleted) const {
    if (m_run.empty() || m_runTooLong || deleted != m_runDeleted) return false;
    std::uint8_t name[11];
    for (std::size_t i = 0; i < 11; ++i) name[i] = slot.U8(i);
    if (!deleted) return m_runComplete && m_nextOrdinal == 0 && ShortNameChecksum(name) == m_runChecksum;
    // The deleted mark overwrote the first byte; some value of it must give the checksum.
    for (unsigned first = 0; first < 256; ++first) {
        name[0] = static_cast<std::uint8_t>(first);
        if (ShortNameChecksum(name) == m_runChecksum) return true;
    }
    return false;
}

FatSlotKind FatSlotDecoder::Feed(ByteView slot, FatEntry& entry) {
    const std::uint8_t first = slot.U8(0);
    const std::uint8_t attributes = slot.U8(11);
    if (first == 0x00) {
        // Unused space is mostly end marks (a FAT16 root is all of them past its entries):
        // nothing of theirs is read.
        Reset();
        return FatSlotKind::EndMark;
    }
    const bool deleted = first == kDeletedMark;
    if (attributes == kLongNameAttributes) {
        const std::uint8_t checksum = slot.U8(13);
        // A run ends where a name's last piece (stored first) begins, where deleted and live
        // slots meet, and where the checksum changes.
        const bool startsName = !deleted && (first & kLastPiece) != 0;
        if (startsName || deleted != m_runDeleted || checksum != m_runChecksum) Reset();
        const int ordinal = first & 0x3F;
        if (m_run.empty()) {
            m_runDeleted = deleted;
            m_runChecksum = checksum;
            // A live name starts with its last piece, numbered with the count of pieces.
            m_runComplete = startsName;
            m_nextOrdinal = ordinal;
        }
        if (!deleted && ordinal != m_nextOrdinal) m_runComplete = false;
        --m_nextOrdinal;
        if (m_run.size() == kMaxRun) {
            m_runTooLong = true;
            return FatSlotKind::LongName;
        }
        LfnSlot piece;
        for (std::size_t i = 0; i < 13; ++i) piece.units[i] = slot.Le16(kLfnUnits[i]);
        m_run.push_back(piece);
        return FatSlotKind::LongName;
    }
    if (first == '.') {
        Reset();
        return FatSlotKind::Dot;
    }
    if ((attributes & 0x08) != 0) {
        Reset();
        return FatSlotKind::Label;
    }
    ReadSlotFields(slot, entry);
    entry.deleted = deleted ? 1 : 0;
    entry.name.clear();
    if (RunBelongsTo(slot, deleted)) {
        for (auto piece = m_run.rbegin(); piece != m_run.rend(); ++piece)
            for (const char16_t c : piece->units) {
                if (c == 0) break;
                entry.name.push_back(c);
            }
    }
    if (entry.name.empty() || !RunBelongsTo(slot, deleted)) {
        entry.name = RawShortName(slot, m_oem);
        if (!entry.IsFolder()) entry.name = TidyShortName(std::move(entry.name));
    }
    Reset();
    return FatSlotKind::Entry;
}

}  // namespace vanterra
