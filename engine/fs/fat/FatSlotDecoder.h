#pragma once
// The one decoder of FAT directory slots, shared by both parsers and both modes: a short-name
// slot into a FatEntry, the long name gathered from the slots before it, and the short name
// read through the OEM code page. Slots are fed in directory order; the decoder keeps only
// the long name being gathered.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/ByteView.h"
#include "engine/base/OemCodePage.h"
#include "engine/fs/fat/FatEntry.h"

namespace vanterra {

enum class FatSlotKind {
    EndMark,   // first byte 0x00
    LongName,  // a piece of a long name, kept for the slot that follows
    Dot,       // "." or ".."
    Label,     // a volume label: no record
    Entry,     // a file or folder
};

class FatSlotDecoder {
public:
    // The longest run of long-name slots a name takes (20 x 13 characters cover 255).
    static constexpr std::size_t kMaxRun = 20;

    explicit FatSlotDecoder(const OemTable& oem) : m_oem(oem) {}

    // Takes the next slot. For Entry, the slot's fields (attributes to size), name and deleted
    // mark are read into `entry`; every other kind leaves it as it was. The name is the
    // gathered long name when it belongs to this slot, else the short name: raw for a folder,
    // tidied for a file.
    FatSlotKind Feed(ByteView slot, FatEntry& entry);
    // Forgets the long name being gathered.
    void Reset();

private:
    bool RunBelongsTo(ByteView slot, bool deleted) const;

    const OemTable& m_oem;
    std::vector<LfnSlot> m_run;
    bool m_runDeleted = false;
    bool m_runTooLong = false;
    std::uint8_t m_runChecksum = 0;
    // A live run holds every piece, numbered down to 1 (a deleted run lost its numbers).
    bool m_runComplete = false;
    int m_nextOrdinal = 0;
};

// Bytes 11 to 31 of a slot into the entry's fields; deleted := 0.
void ReadSlotFields(ByteView slot, FatEntry& entry);
// The eleven characters of a short name: the lower-case bits of byte 12 applied, a first
// byte 0x05 read as 0xE5, the lost first character of a deleted name shown as "_".
std::u16string RawShortName(ByteView slot, const OemTable& oem);
// "README  TXT" -> "README.TXT", "FOO        " -> "FOO", "A       B  " -> "A.B".
std::u16string TidyShortName(std::u16string name);
// The checksum a long name's slots carry of the eleven bytes of their short name.
std::uint8_t ShortNameChecksum(const std::uint8_t* name11);

}  // namespace vanterra
