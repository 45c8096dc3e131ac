/*
 * Turns raw 32-byte directory entries into entry sets, with the same type tests for a folder walk
 * and for a probe of one position. DecodeFolder steps through a folder's bytes and passes each
 * File entry to DecodeEntrySet, which fills the entry and reports how many slots to skip, whether
 * or not it got a record. SweepSetEntries decodes no record: it checks the fields and returns a
 * length. No state is kept between calls.
 */
#include "engine/fs/exfat/ExFatEntrySets.h"

namespace vanterra {
namespace {

// The two values in each pair differ in bit 7, the in-use bit that deletion clears (0x85 becomes
// 0x05), so live and deleted sets are read by the same code.
bool IsFileEntry(std::uint8_t type) { return type == 0x85 || type == 0x05; }
bool IsStreamEntry(std::uint8_t type) { return type == 0xC0 || type == 0x40; }
bool IsNameEntry(std::uint8_t type) { return type == 0xC1 || type == 0x41; }
// Bit 6 of the type marks the secondary entries that may belong to a set; a primary entry (or
// an unused one) ends the set before its count.
bool IsSecondary(std::uint8_t type) { return (type & 0x40) != 0; }

constexpr std::size_t kNameCharacters = 15;

}  // namespace

ExFatSetRead DecodeEntrySet(ByteView stream, std::size_t offset, ExFatEntry& entry) {
    ExFatSetRead read;
    entry = ExFatEntry{};
    const ByteView file = stream.Sub(offset, kExFatEntrySize);
    if (file.size() < kExFatEntrySize || !IsFileEntry(file.U8(0))) return read;
    entry.type = file.U8(0);
    entry.attributes = file.Le16(4);
    entry.created = file.Le32(8);
    entry.modified = file.Le32(12);
    entry.accessed = file.Le32(16);
    entry.created10ms = file.U8(20);
    entry.modified10ms = file.U8(21);
    entry.createdUtcOffset = file.U8(22);
    entry.modifiedUtcOffset = file.U8(23);
    entry.accessedUtcOffset = file.U8(24);
    const std::size_t secondaryCount = file.U8(1);

    bool hasStream = false;
    std::size_t names = 0;
    std::u16string name;
    std::vector<ExFatNameSlot> slots;
    std::size_t taken = 0;
    while (taken < secondaryCount) {
        const ByteView e = stream.Sub(offset + (taken + 1) * kExFatEntrySize, kExFatEntrySize);
        if (e.size() < kExFatEntrySize || !IsSecondary(e.U8(0))) break;
        ++taken;
        // The Stream Extension must come first, since NameLength limits the names after it.
        // Another secondary here is already counted, so the walk skips two entries and gets no
        // record.
        if (taken == 1) {
            if (!IsStreamEntry(e.U8(0))) break;
            hasStream = true;
            entry.streamType = e.U8(0);
            entry.streamFlags = e.U8(1);
            entry.nameLength = e.U8(3);
            entry.validDataLength = e.Le64(8);
            entry.firstCluster = e.Le32(20);
            entry.dataLength = e.Le64(24);
        } else if (IsNameEntry(e.U8(0)) && names * kNameCharacters < entry.nameLength) {
            // With a NameLength of 20, slots are taken at 0 and 15 characters; a third name entry
            // is still counted in `taken` but not decoded.
            ExFatNameSlot slot;
            for (std::size_t c = 0; c < kNameCharacters; ++c) slot.units[c] = e.Le16(2 + 2 * c);
            slots.push_back(slot);
            ++names;
        }
    }
    read.entries = 1 + taken;
    if (!hasStream || names == 0) return read;
    for (const ExFatNameSlot& slot : slots) name.append(slot.units, kNameCharacters);
    // Slots are appended whole, padding included: two slots and a NameLength of 20 give 30
    // characters cut to 20. If just one slot was found, its 15 stay.
    name.resize(entry.nameLength < name.size() ? entry.nameLength : name.size());
    entry.name = std::move(name);
    read.record = true;
    return read;
}

ExFatFolderSets DecodeFolder(ByteView stream) {
    ExFatFolderSets folder;
    std::size_t offset = 0;
    while (offset + kExFatEntrySize <= stream.size()) {
        const std::uint8_t type = stream.U8(offset);
        if (type == 0x81 && !folder.bitmap.found) {
            folder.bitmap.found = true;
            folder.bitmap.firstCluster = stream.Le32(offset + 20);
            folder.bitmap.length = stream.Le64(offset + 24);
        }
        // A 0x00 end marker is stepped over like other types, so sets behind it are still found.
        if (!IsFileEntry(type)) {
            offset += kExFatEntrySize;
            continue;
        }
        ExFatDecodedSet set;
        set.offset = offset;
        const ExFatSetRead read = DecodeEntrySet(stream, offset, set.entry);
        if (read.record) folder.sets.push_back(std::move(set));
        // `entries` is at least 1, so the walk advances even when no record came out.
        offset += read.entries * kExFatEntrySize;
    }
    return folder;
}

std::size_t SweepSetEntries(ByteView stream, std::size_t offset) {
    const ByteView set = stream.Sub(offset, kExFatLongestSet * kExFatEntrySize);
    if (set.size() < 3 * kExFatEntrySize || !IsFileEntry(set.U8(0))) return 0;
    // FileAttributes: only read-only, hidden, system, directory and archive may be set.
    if ((set.Le16(4) & 0xFFC8) != 0 || set.Le16(6) != 0 || set.Le(25, 7) != 0) return 0;
    const ByteView s = set.Sub(kExFatEntrySize, kExFatEntrySize);
    if (!IsStreamEntry(s.U8(0)) || s.U8(2) != 0 || s.Le16(6) != 0 || s.Le32(16) != 0) return 0;
    // AllocationPossible and NoFatChain only; a stream that allocates nothing has no data.
    const std::uint8_t flags = s.U8(1);
    if ((flags & 0xFC) != 0) return 0;
    if (flags == 0 && (s.Le32(20) != 0 || s.Le64(24) != 0)) return 0;
    const std::size_t nameLength = s.U8(3);
    // Rounds up: 15 characters need one entry, 16 need two, and 255 need 17, which with the two
    // leading entries fills kExFatLongestSet.
    const std::size_t names = (nameLength + kNameCharacters - 1) / kNameCharacters;
    if (names == 0) return 0;
    for (std::size_t n = 0; n < names; ++n) {
        const std::size_t at = (2 + n) * kExFatEntrySize;
        if (!set.Has(at, kExFatEntrySize) || !IsNameEntry(set.U8(at)) || set.U8(at + 1) > 3) return 0;
    }
    return 2 + names;
}

}  // namespace vanterra
