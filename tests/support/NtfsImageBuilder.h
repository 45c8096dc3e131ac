/*
 * Writes NTFS structures directly into byte vectors, with no check on the values a test chooses.
 * RecordBuilder appends attributes to a zeroed 1024-byte record at m_pos, and Build returns a
 * finished copy with its end marker and update sequence. VolumeBuilder makes the boot sector and
 * two base records, then takes further records by number and raw bytes by offset. The caller must
 * keep attributes within their record and everything placed within the image.
 */
#pragma once
// Small NTFS volumes built in memory, record by record, so that each test shows the one
// shape it is about (hostile values included) without a fixture.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/ByteView.h"
#include "engine/base/OutputFolder.h"

namespace vanterra::test {

inline std::vector<std::uint8_t> Utf16Le(std::u16string_view text) {
    std::vector<std::uint8_t> bytes;
    for (const char16_t c : text) {
        // Low byte first: u"A" becomes 41 00.
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return bytes;
}

class RecordBuilder {
public:
    // A record with the update sequence at 0x30 (3 words) and attributes from 0x38.
    explicit RecordBuilder(std::uint32_t number, std::uint16_t flags = 1, std::uint64_t baseRecord = 0)
        : m_bytes(1024, 0) {
        std::memcpy(m_bytes.data(), "FILE", 4);
        StoreLe(&m_bytes[4], 0x30, 2);
        // Three words are one check value plus one saved word for each of the record's two
        // 512-byte sectors. They end at 0x36, and the attributes start at the next multiple of 8.
        StoreLe(&m_bytes[6], 3, 2);
        StoreLe(&m_bytes[0x14], 0x38, 2);
        StoreLe(&m_bytes[0x16], flags, 2);
        StoreLe(&m_bytes[0x1C], 1024, 4);
        StoreLe(&m_bytes[0x20], baseRecord, 8);
        StoreLe(&m_bytes[0x2C], number, 4);
        m_pos = 0x38;
    }

    RecordBuilder& Resident(std::uint32_t type, const std::vector<std::uint8_t>& value, std::u16string_view name = u"") {
        const std::size_t nameBytes = 2 * name.size();
        // The name follows the 0x18-byte header and the value starts at the next multiple of 8. A
        // 3-character name ends at 0x1E, so the value goes to 0x20; with 5 value bytes the
        // attribute ends at 0x25 and its length becomes 0x28.
        const std::size_t valueOffset = Align8(0x18 + nameBytes);
        const std::size_t length = Align8(valueOffset + value.size());
        std::uint8_t* a = &m_bytes[m_pos];
        StoreLe(a, type, 4);
        StoreLe(a + 4, length, 4);
        a[9] = static_cast<std::uint8_t>(name.size());
        StoreLe(a + 0x0A, 0x18, 2);
        StoreLe(a + 0x10, value.size(), 4);
        StoreLe(a + 0x14, valueOffset, 2);
        const auto n = Utf16Le(name);
        if (!n.empty()) std::memcpy(a + 0x18, n.data(), n.size());
        if (!value.empty()) std::memcpy(a + valueOffset, value.data(), value.size());
        m_pos += length;
        return *this;
    }

    RecordBuilder& NonResident(std::uint32_t type, std::int64_t firstVcn, std::int64_t lastVcn,
                               const std::vector<std::uint8_t>& runs, std::int64_t realSize,
                               std::int64_t initializedSize = -1, std::uint16_t flags = 0, std::uint16_t cuExponent = 0,
                               std::u16string_view name = u"") {
        const std::size_t nameOffset = 0x40;
        const std::size_t runOffset = Align8(nameOffset + 2 * name.size());
        // The extra byte is the zero that ends the run list; it is already there because the
        // record starts zeroed. Four run bytes without a name give 0x40 + 4 + 1, rounded up to
        // 0x48.
        const std::size_t length = Align8(runOffset + runs.size() + 1);
        std::uint8_t* a = &m_bytes[m_pos];
        StoreLe(a, type, 4);
        StoreLe(a + 4, length, 4);
        a[8] = 1;
        a[9] = static_cast<std::uint8_t>(name.size());
        StoreLe(a + 0x0A, nameOffset, 2);
        StoreLe(a + 0x0C, flags, 2);
        StoreLe(a + 0x10, static_cast<std::uint64_t>(firstVcn), 8);
        StoreLe(a + 0x18, static_cast<std::uint64_t>(lastVcn), 8);
        StoreLe(a + 0x20, runOffset, 2);
        StoreLe(a + 0x22, cuExponent, 2);
        // The allocated size follows from the last cluster, not from realSize: lastVcn 7 gives 8 *
        // 4096 = 32768.
        StoreLe(a + 0x28, static_cast<std::uint64_t>((lastVcn + 1) * 4096), 8);
        StoreLe(a + 0x30, static_cast<std::uint64_t>(realSize), 8);
        // A negative initializedSize stands for realSize, meaning that the whole stream has been
        // written.
        StoreLe(a + 0x38, static_cast<std::uint64_t>(initializedSize < 0 ? realSize : initializedSize), 8);
        const auto n = Utf16Le(name);
        if (!n.empty()) std::memcpy(a + nameOffset, n.data(), n.size());
        std::memcpy(a + runOffset, runs.data(), runs.size());
        m_pos += length;
        return *this;
    }

    // $FILE_NAME: parent record, name, namespace (1 Win32, 2 DOS), folder flag.
    RecordBuilder& FileName(std::int64_t parent, std::u16string_view name, bool folder = false,
                            std::uint8_t nameSpace = 1, std::uint32_t letters = 0x20) {
        std::vector<std::uint8_t> v(0x42 + 2 * name.size(), 0);
        // The reference's low 6 bytes hold the record number; its top 2, the sequence number, stay
        // zero.
        StoreLe(v.data(), static_cast<std::uint64_t>(parent) & 0xFFFFFFFFFFFFull, 6);
        StoreLe(&v[0x28], 4096, 8);
        // The folder mark is a bit of its own in this attribute's flags, added to whatever letters
        // holds.
        StoreLe(&v[0x38], letters | (folder ? 0x10000000u : 0u), 4);
        // The length is a single byte counting UTF-16 units, so a name may have at most 255.
        v[0x40] = static_cast<std::uint8_t>(name.size());
        v[0x41] = nameSpace;
        const auto n = Utf16Le(name);
        std::memcpy(&v[0x42], n.data(), n.size());
        return Resident(0x30, v);
    }

    RecordBuilder& StandardInformation(std::uint64_t creation, std::uint64_t modification, std::uint64_t access) {
        std::vector<std::uint8_t> v(0x48, 0);
        StoreLe(v.data(), creation, 8);
        StoreLe(&v[8], modification, 8);
        // Offset 0x10, the time the record itself changed, is skipped and stays zero.
        StoreLe(&v[0x18], access, 8);
        return Resident(0x10, v);
    }

    // Ends the attributes and protects the sector ends with the update sequence.
    std::vector<std::uint8_t> Build() const {
        // Works on a copy, so the builder can take more attributes and be built again.
        std::vector<std::uint8_t> r = m_bytes;
        StoreLe(&r[m_pos], 0xFFFFFFFF, 4);
        // The used size includes the 4-byte end marker, rounded up to 8.
        StoreLe(&r[0x18], m_pos + 8, 4);
        StoreLe(&r[0x30], 0x0101, 2);
        // Each sector's last two bytes (510 and 1022) move to 0x32 and 0x34, and 01 01 takes their
        // place. This has to come last, since a reader puts the saved bytes back over whatever
        // stands there.
        for (int k = 1; k <= 2; ++k) {
            r[0x30 + 2 * k] = r[512 * k - 2];
            r[0x30 + 2 * k + 1] = r[512 * k - 1];
            r[512 * k - 2] = 0x01;
            r[512 * k - 1] = 0x01;
        }
        return r;
    }

    // Read before an attribute is added, this is the offset that attribute will have in the built
    // record.
    std::size_t Used() const { return m_pos; }

private:
    static std::size_t Align8(std::size_t v) { return (v + 7) & ~std::size_t{7}; }
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_pos;
};

// A 4 KiB-cluster volume: boot sector at 0, MFT of `records` records at cluster 16, its
// mirror at cluster 8, data clusters from 64 on. Records 0 ($MFT) and 5 (".") are made.
class VolumeBuilder {
public:
    static constexpr std::int64_t kClusterSize = 4096;
    static constexpr std::int64_t kMftCluster = 16;

    explicit VolumeBuilder(std::uint32_t records = 32, std::int64_t clusters = 256)
        : m_image(static_cast<std::size_t>(clusters * kClusterSize), 0), m_records(records) {
        std::uint8_t* b = m_image.data();
        b[0] = 0xEB; b[1] = 0x52; b[2] = 0x90;
        std::memcpy(b + 3, "NTFS    ", 8);
        StoreLe(b + 0x0B, 512, 2);
        b[0x0D] = 8;
        // One sector less than the image holds, as NTFS leaves the volume's last sector out of the
        // count: 256 clusters give 2047.
        StoreLe(b + 0x28, static_cast<std::uint64_t>(clusters * 8 - 1), 8);
        StoreLe(b + 0x30, kMftCluster, 8);
        StoreLe(b + 0x38, 8, 8);
        b[510] = 0x55; b[511] = 0xAA;
        // Rounded up to whole clusters: 32 records fill 8, and 33 need 9.
        const std::int64_t mftClusters = (records * 1024 + kClusterSize - 1) / kClusterSize;
        // Header 0x11 means one length byte and one start byte, so 32 records give the run 8
        // clusters from cluster 16. The MFT must stay small enough for its cluster count to fit
        // that byte.
        std::vector<std::uint8_t> runs = {0x11, static_cast<std::uint8_t>(mftClusters), kMftCluster, 0};
        Put(0, RecordBuilder(0).StandardInformation(1, 1, 1).FileName(5, u"$MFT")
                   .NonResident(0x80, 0, mftClusters - 1, runs, records * 1024).Build());
        // Flags 3 mark the record as in use and as a folder. The root names itself, record 5, as
        // its parent.
        Put(5, RecordBuilder(5, 3).StandardInformation(1, 1, 1).FileName(5, u".", true).Build());
    }

    void Put(std::uint32_t number, const std::vector<std::uint8_t>& record) {
        // Always copies 1024 bytes, so the record must be at least that long, as Build's are. A
        // later Put with the same number replaces the earlier one, including records 0 and 5.
        std::memcpy(&m_image[static_cast<std::size_t>(kMftCluster * kClusterSize + number * 1024)], record.data(), 1024);
    }
    void PutBytes(std::int64_t offset, const std::vector<std::uint8_t>& bytes) {
        std::memcpy(&m_image[static_cast<std::size_t>(offset)], bytes.data(), bytes.size());
    }
    std::vector<std::uint8_t>& Image() { return m_image; }
    static std::int64_t RecordOffset(std::uint32_t number) { return kMftCluster * kClusterSize + number * 1024; }

private:
    std::vector<std::uint8_t> m_image;
    std::uint32_t m_records;
};

}  // namespace vanterra::test
