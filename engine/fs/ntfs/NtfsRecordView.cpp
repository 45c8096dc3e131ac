/*
 * Turns a raw 1024-byte MFT record into a private, fixed-up copy and a list of attributes whose
 * offsets refer to that copy. Decode does the walk, and the lookups then work from its result
 * until the next Decode replaces it. File names and attribute lists are decoded from value bytes
 * on request, with the same rule that a length must fit before it is used.
 */
#include "engine/fs/ntfs/NtfsRecordView.h"

#include <cstring>

#include "engine/base/Utf16.h"
#include "engine/fs/ntfs/NtfsRunList.h"

namespace vanterra {

void ApplyFixups(std::uint8_t* record) {
    const ByteView view(record, kMftRecordSize);
    const std::size_t usaOffset = view.Le16(4);
    const std::size_t usaSize = view.Le16(6);
    if (usaSize < 2) return;
    // Word 0 of the array is the check value, so the saved words start at k = 1. With the array at
    // 0x30 and a size of 3, the words at 0x32 and 0x34 go to bytes 510 and 1022.
    for (std::size_t k = 1; k < usaSize && 512 * k <= kMftRecordSize; ++k) {
        const std::size_t word = usaOffset + 2 * k;
        if (word + 2 > kMftRecordSize) break;
        record[512 * k - 2] = record[word];
        record[512 * k - 1] = record[word + 1];
    }
}

std::int64_t NtfsRecordView::RecordNumber() const {
    // The field exists only where the update sequence starts after it.
    if (Bytes().Le16(4) < 0x30) return -1;
    return Bytes().Le32(0x2C);
}

bool NtfsRecordView::Decode(const std::uint8_t* raw, std::int64_t recordOffset) {
    std::memcpy(m_bytes.data(), raw, kMftRecordSize);
    m_recordOffset = recordOffset;
    m_attributes.clear();
    // Must come before the walk: an attribute that crosses byte 510 would otherwise be read with
    // the check value in place of its own bytes.
    ApplyFixups(m_bytes.data());
    const ByteView record = Bytes();
    std::size_t offset = record.Le16(0x14);
    while (record.Has(offset, 8)) {
        const std::uint32_t type = record.Le32(offset);
        if (type == kAttrEnd) break;
        const std::uint32_t length = record.Le32(offset + 4);
        // A minimum length also keeps the offset moving forward, so a length of 0 cannot loop
        // forever.
        if (length < 24 || !record.Has(offset, length)) break;
        const ByteView attr = record.Sub(offset, length);
        NtfsAttribute a;
        a.type = type;
        a.offset = static_cast<std::uint32_t>(offset);
        a.length = length;
        a.nonResident = attr.U8(8) != 0;
        a.flags = attr.Le16(0x0C);
        const std::size_t nameLength = attr.U8(9);
        const std::size_t nameOffset = attr.Le16(0x0A);
        if (nameLength > 0) {
            if (!attr.Has(nameOffset, 2 * nameLength)) break;
            a.name = Utf16FromLe(attr.data() + nameOffset, nameLength, false);
        }
        if (!a.nonResident) {
            a.valueLength = attr.Le32(0x10);
            const std::size_t valueOffset = attr.Le16(0x14);
            if (!attr.Has(valueOffset, a.valueLength)) break;
            // Kept relative to the record, not to the attribute, so that Value can slice the
            // record directly.
            a.valueOffset = static_cast<std::uint32_t>(offset + valueOffset);
        } else {
            if (length < 0x40) break;
            a.firstVcn = static_cast<std::int64_t>(attr.Le64(0x10));
            a.lastVcn = static_cast<std::int64_t>(attr.Le64(0x18));
            a.runListOffset = attr.Le16(0x20);
            a.compressionUnitExponent = attr.Le16(0x22);
            a.allocatedSize = static_cast<std::int64_t>(attr.Le64(0x28));
            a.realSize = static_cast<std::int64_t>(attr.Le64(0x30));
            a.initializedSize = static_cast<std::int64_t>(attr.Le64(0x38));
            if (a.allocatedSize < 0 || a.realSize < 0 || a.initializedSize < 0) break;
            // A lastVcn one below firstVcn passes as an empty extent: 0 and -1 give 0 clusters.
            // When a test fails, the attribute is still kept, with no runs and runsComplete false.
            if (a.firstVcn >= 0 && a.lastVcn >= a.firstVcn - 1 && a.lastVcn < INT64_MAX && a.runListOffset < length) {
                const std::uint64_t clusters =
                    static_cast<std::uint64_t>(a.lastVcn) - static_cast<std::uint64_t>(a.firstVcn) + 1;
                a.runsComplete = DecodeRunList(attr.Sub(a.runListOffset), a.firstVcn, clusters, a.runs);
            }
        }
        m_attributes.push_back(std::move(a));
        offset += length;
    }
    // The walk runs whatever the signature is, so a false result can still leave attributes
    // behind.
    return HasFileSignature();
}

ByteView NtfsRecordView::Value(const NtfsAttribute& attribute) const {
    // Bytes outside the record have to be read through the attribute's runs instead, as
    // ntfs::AttributeValue does.
    if (attribute.nonResident) return {};
    return Bytes().Sub(attribute.valueOffset, attribute.valueLength);
}

const NtfsAttribute* NtfsRecordView::UnnamedData() const {
    for (const auto& a : m_attributes)
        if (a.type == kAttrData && a.name.empty()) return &a;
    return nullptr;
}

const NtfsAttribute* NtfsRecordView::Find(std::uint32_t type) const {
    for (const auto& a : m_attributes)
        if (a.type == type) return &a;
    return nullptr;
}

bool DecodeFileName(ByteView value, NtfsFileName& name) {
    if (!value.Has(0, 0x42)) return false;
    std::uint64_t parent = value.Le(0, 6);
    // Extends the sign of the 48-bit number: 0xFFFFFFFFFFFF becomes -1, while 5 stays 5.
    if ((parent >> 47) != 0) parent |= ~0ull << 48;
    name.parent = static_cast<std::int64_t>(parent);
    name.allocatedSize = static_cast<std::int64_t>(value.Le64(0x28));
    name.realSize = static_cast<std::int64_t>(value.Le64(0x30));
    name.flags = value.Le32(0x38);
    name.nameSpace = value.U8(0x41);
    // The length byte counts UTF-16 units, 255 (the longest name NTFS allows) included.
    const std::size_t length = value.U8(0x40);
    // By now the other fields of name are written, so a caller must drop it on false, as FileNames
    // does.
    if (!value.Has(0x42, 2 * length)) return false;
    name.name = Utf16FromLe(value.data() + 0x42, length, false);
    return true;
}

std::vector<NtfsFileName> NtfsRecordView::FileNames() const {
    std::vector<NtfsFileName> names;
    for (const auto& a : m_attributes) {
        if (a.type != kAttrFileName || a.nonResident) continue;
        NtfsFileName name;
        if (DecodeFileName(Value(a), name)) names.push_back(std::move(name));
    }
    return names;
}

std::vector<NtfsAttributeListItem> DecodeAttributeList(ByteView value) {
    std::vector<NtfsAttributeListItem> items;
    std::size_t pos = 0;
    while (value.Has(pos, 0x1A)) {
        NtfsAttributeListItem item;
        item.type = value.Le32(pos);
        if (item.type == 0 || item.type == kAttrEnd) break;
        const std::size_t length = value.Le16(pos + 4);
        if (length < 0x1A || !value.Has(pos, length)) break;
        const std::size_t nameLength = value.U8(pos + 6);
        const std::size_t nameOffset = value.U8(pos + 7);
        // A name that runs past its entry becomes "?" and not an empty string, because callers
        // take an item with an empty name for the unnamed attribute.
        if (nameLength > 0 && nameOffset + 2 * nameLength <= length)
            item.name = Utf16FromLe(value.data() + pos + nameOffset, nameLength, false);
        else if (nameLength > 0)
            item.name = u"?";
        item.firstVcn = static_cast<std::int64_t>(value.Le64(pos + 8));
        item.recordNumber = static_cast<std::int64_t>(value.Le(pos + 0x10, 6));
        items.push_back(std::move(item));
        pos += length;
    }
    return items;
}

}  // namespace vanterra
