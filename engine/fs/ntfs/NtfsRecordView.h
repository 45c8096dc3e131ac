#pragma once
// One MFT record, fixed up and decoded: the one bounds-checked decoder every NTFS loader
// uses. Every offset, length and count in a record is checked against the attribute and the
// record before it is used; a damaged attribute ends the walk with the attributes before it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/ByteView.h"
#include "engine/fs/DataRun.h"

namespace vanterra {

constexpr std::size_t kMftRecordSize = 1024;

enum NtfsAttributeType : std::uint32_t {
    kAttrStandardInformation = 0x10,
    kAttrAttributeList = 0x20,
    kAttrFileName = 0x30,
    kAttrData = 0x80,
    kAttrEnd = 0xFFFFFFFF,
};

struct NtfsAttribute {
    std::uint32_t type = 0;
    std::uint32_t offset = 0;   // of the attribute within the record
    std::uint32_t length = 0;
    bool nonResident = false;
    std::uint16_t flags = 0;    // compression bits 0x00FF, sparse 0x8000, encrypted 0x4000
    std::u16string name;
    // Resident: the value's span within the record.
    std::uint32_t valueOffset = 0;
    std::uint32_t valueLength = 0;
    // Non-resident.
    std::int64_t firstVcn = 0;
    std::int64_t lastVcn = -1;
    std::uint16_t compressionUnitExponent = 0;
    std::int64_t allocatedSize = 0;
    std::int64_t realSize = 0;
    std::int64_t initializedSize = 0;
    std::uint32_t runListOffset = 0;  // within the attribute
    std::vector<DataRun> runs;
    bool runsComplete = false;
};

struct NtfsFileName {
    std::int64_t parent = 0;          // low 48 bits of the reference, signed
    std::int64_t allocatedSize = 0;
    std::int64_t realSize = 0;
    std::uint32_t flags = 0;
    std::uint8_t nameSpace = 0;       // 0 POSIX, 1 Win32, 2 DOS, 3 Win32 and DOS
    std::u16string name;
};

struct NtfsAttributeListItem {
    std::uint32_t type = 0;
    std::int64_t firstVcn = 0;
    std::int64_t recordNumber = 0;    // low 48 bits of the reference
    std::u16string name;
};

class NtfsRecordView {
public:
    // Copies and fixes up a raw record and walks its attributes.
    bool Decode(const std::uint8_t* raw, std::int64_t recordOffset);

    bool HasFileSignature() const { return Bytes().Matches(0, "FILE"); }
    ByteView Bytes() const { return ByteView(m_bytes.data(), m_bytes.size()); }
    const std::array<std::uint8_t, kMftRecordSize>& Raw() const { return m_bytes; }
    std::int64_t RecordOffset() const { return m_recordOffset; }
    std::uint16_t Flags() const { return Bytes().Le16(0x16); }
    // An extension record names its base record at 0x20; a base record keeps all 8 bytes 0.
    // (The extensions of $MFT name record 0, so only the sequence number tells them apart.)
    bool IsExtension() const { return Bytes().Le64(0x20) != 0; }
    std::int64_t BaseRecord() const { return static_cast<std::int64_t>(Bytes().Le(0x20, 6)); }
    // The record's own number, kept by NTFS 3.1 at 0x2C; -1 when the header is too short for it.
    std::int64_t RecordNumber() const;
    const std::vector<NtfsAttribute>& Attributes() const { return m_attributes; }

    // The resident value of an attribute (bounded by the attribute and the record).
    ByteView Value(const NtfsAttribute& attribute) const;
    // The unnamed $DATA, or null.
    const NtfsAttribute* UnnamedData() const;
    const NtfsAttribute* Find(std::uint32_t type) const;
    // Every resident $FILE_NAME that decodes, in record order.
    std::vector<NtfsFileName> FileNames() const;

private:
    std::array<std::uint8_t, kMftRecordSize> m_bytes{};
    std::int64_t m_recordOffset = 0;
    std::vector<NtfsAttribute> m_attributes;
};

// Applies the update sequence to a 1024-byte record in place: the last two bytes of each
// sector get their saved word. The check value is not compared.
void ApplyFixups(std::uint8_t* record);

// The $FILE_NAME value, or false when it is too short.
bool DecodeFileName(ByteView value, NtfsFileName& name);

// The entries of an attribute list's value; the walk ends at a type of 0 or 0xFFFFFFFF, a
// length below the entry header or past the value's end.
std::vector<NtfsAttributeListItem> DecodeAttributeList(ByteView value);

}  // namespace vanterra
