#pragma once
// Small FAT16 and FAT32 volumes built in memory, slot by slot and cluster by cluster, so that
// each test shows the one shape it is about (hostile values included) without a fixture.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/ByteView.h"
#include "engine/fs/fat/FatSlotDecoder.h"

namespace vanterra::test {

using FatSlot = std::array<std::uint8_t, 32>;

// 2005-03-04 05:06:08 as DOS fields.
constexpr std::uint16_t kDosDate = ((2005 - 1980) << 9) | (3 << 5) | 4;
constexpr std::uint16_t kDosTime = (5 << 11) | (6 << 5) | 4;

// A short-name slot; `name11` holds the eleven bytes (base and extension, blank-padded).
inline FatSlot ShortSlot(std::string_view name11, std::uint8_t attributes, std::uint32_t cluster, std::uint32_t size,
                         std::uint8_t caseBits = 0) {
    FatSlot s{};
    std::memset(s.data(), ' ', 11);
    std::memcpy(s.data(), name11.data(), std::min<std::size_t>(name11.size(), 11));
    s[11] = attributes;
    s[12] = caseBits;
    StoreLe(&s[14], kDosTime, 2);
    StoreLe(&s[16], kDosDate, 2);
    StoreLe(&s[18], kDosDate, 2);
    StoreLe(&s[20], cluster >> 16, 2);
    StoreLe(&s[22], kDosTime, 2);
    StoreLe(&s[24], kDosDate, 2);
    StoreLe(&s[26], cluster & 0xFFFF, 2);
    StoreLe(&s[28], size, 4);
    return s;
}

inline FatSlot Deleted(FatSlot s) {
    s[0] = 0xE5;
    return s;
}

// The long-name slots of `name` for `shortSlot`, in disk order (the last piece first), then
// the short slot itself.
inline std::vector<FatSlot> Named(std::u16string_view name, const FatSlot& shortSlot) {
    static constexpr std::size_t kUnits[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    const std::uint8_t checksum = ShortNameChecksum(shortSlot.data());
    // The name, a terminating zero unless it fills its last piece, and 0xFFFF to that end.
    std::u16string units(name);
    if (units.size() % 13 != 0) units.push_back(u'\0');
    while (units.size() % 13 != 0) units.push_back(u'\xFFFF');
    const std::size_t pieces = units.size() / 13;
    std::vector<FatSlot> slots;
    for (std::size_t p = pieces; p-- > 0;) {
        FatSlot s{};
        s[0] = static_cast<std::uint8_t>((p + 1) | (p + 1 == pieces ? 0x40 : 0));
        s[11] = 0x0F;
        s[13] = checksum;
        for (std::size_t i = 0; i < 13; ++i) StoreLe(&s[kUnits[i]], units[p * 13 + i], 2);
        slots.push_back(s);
    }
    slots.push_back(shortSlot);
    return slots;
}

// A name's slots with every first byte the deleted mark.
inline std::vector<FatSlot> AllDeleted(std::vector<FatSlot> slots) {
    for (FatSlot& s : slots) s[0] = 0xE5;
    return slots;
}

inline FatSlot Dot(std::uint32_t cluster) { return ShortSlot(".", 0x10, cluster, 0); }
inline FatSlot DotDot(std::uint32_t cluster) { return ShortSlot("..", 0x10, cluster, 0); }

// 512-byte sectors, two FATs; FAT32: 32 reserved sectors, root at cluster 2; FAT16: 4
// reserved sectors and a root of 512 entries.
class FatImageBuilder {
public:
    FatImageBuilder(bool fat32, std::uint32_t clusters = 5000, std::uint8_t sectorsPerCluster = 1)
        : m_fat32(fat32), m_clusters(clusters), m_spc(sectorsPerCluster) {
        m_reserved = fat32 ? 32 : 4;
        const std::uint32_t entryBytes = fat32 ? 4 : 2;
        m_fatSectors = ((clusters + 2) * entryBytes + 511) / 512;
        m_rootSectors = fat32 ? 0 : 32;
        m_dataSector = m_reserved + 2 * m_fatSectors + m_rootSectors;
        const std::uint32_t total = m_dataSector + clusters * sectorsPerCluster;
        m_bytes.assign(std::size_t{total} * 512, 0);
        std::uint8_t* b = m_bytes.data();
        b[0] = 0xEB;
        b[1] = fat32 ? 0x58 : 0x3C;
        b[2] = 0x90;
        std::memcpy(b + 3, "mkfs.fat", 8);
        StoreLe(b + 11, 512, 2);
        b[13] = sectorsPerCluster;
        StoreLe(b + 14, m_reserved, 2);
        b[16] = 2;
        StoreLe(b + 17, fat32 ? 0 : 512, 2);
        if (!fat32 && total <= 0xFFFF)
            StoreLe(b + 19, total, 2);
        else
            StoreLe(b + 32, total, 4);
        b[21] = 0xF8;
        if (fat32) {
            StoreLe(b + 36, m_fatSectors, 4);
            StoreLe(b + 44, 2, 4);
        } else {
            StoreLe(b + 22, m_fatSectors, 2);
        }
        b[510] = 0x55;
        b[511] = 0xAA;
        SetFat(0, fat32 ? 0x0FFFFFF8 : 0xFFF8);
        SetFat(1, fat32 ? 0x0FFFFFFF : 0xFFFF);
        if (fat32) SetFat(2, EndOfChain());
    }

    std::uint32_t EndOfChain() const { return m_fat32 ? 0x0FFFFFFF : 0xFFFF; }
    std::int64_t ClusterBytes() const { return std::int64_t{m_spc} * 512; }
    std::int64_t FatOffset(int copy = 0) const { return (m_reserved + std::int64_t{copy} * m_fatSectors) * 512; }
    std::int64_t RootOffset() const { return m_fat32 ? ClusterOffset(2) : (m_reserved + 2 * std::int64_t{m_fatSectors}) * 512; }
    std::int64_t ClusterOffset(std::uint32_t cluster) const {
        return std::int64_t{m_dataSector} * 512 + (std::int64_t{cluster} - 2) * ClusterBytes();
    }

    // Sets entry `cluster` in both FATs.
    void SetFat(std::uint32_t cluster, std::uint32_t value) {
        for (int copy = 0; copy < 2; ++copy)
            StoreLe(&m_bytes[static_cast<std::size_t>(FatOffset(copy)) + cluster * (m_fat32 ? 4u : 2u)], value,
                    m_fat32 ? 4 : 2);
    }
    // Links the clusters in order; the last ends the chain.
    void Chain(const std::vector<std::uint32_t>& clusters) {
        for (std::size_t i = 0; i < clusters.size(); ++i)
            SetFat(clusters[i], i + 1 < clusters.size() ? clusters[i + 1] : EndOfChain());
    }
    void Write(std::int64_t offset, const void* data, std::size_t count) {
        std::memcpy(&m_bytes[static_cast<std::size_t>(offset)], data, count);
    }
    // Slots from `offset` on, one after the other.
    void WriteSlots(std::int64_t offset, const std::vector<FatSlot>& slots) {
        for (std::size_t i = 0; i < slots.size(); ++i) Write(offset + static_cast<std::int64_t>(i) * 32, slots[i].data(), 32);
    }
    // Slots spread over the clusters given, in order, with the chain linked.
    void Directory(const std::vector<std::uint32_t>& clusters, const std::vector<FatSlot>& slots) {
        Chain(clusters);
        const auto perCluster = static_cast<std::size_t>(ClusterBytes() / 32);
        for (std::size_t i = 0; i < slots.size(); ++i)
            Write(ClusterOffset(clusters.at(i / perCluster)) + static_cast<std::int64_t>(i % perCluster) * 32,
                  slots[i].data(), 32);
    }
    void Root(const std::vector<FatSlot>& slots) {
        if (m_fat32)
            Directory({2}, slots);
        else
            WriteSlots(RootOffset(), slots);
    }
    // A file's bytes along its clusters, chain linked.
    void File(const std::vector<std::uint32_t>& clusters, const std::vector<std::uint8_t>& data, bool link = true) {
        if (link) Chain(clusters);
        for (std::size_t at = 0; at < data.size(); at += static_cast<std::size_t>(ClusterBytes())) {
            const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(ClusterBytes()), data.size() - at);
            Write(ClusterOffset(clusters.at(at / static_cast<std::size_t>(ClusterBytes()))), data.data() + at, n);
        }
    }

    std::vector<std::uint8_t>& Bytes() { return m_bytes; }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    bool m_fat32;
    std::uint32_t m_clusters;
    std::uint8_t m_spc;
    std::uint32_t m_reserved = 0;
    std::uint32_t m_fatSectors = 0;
    std::uint32_t m_rootSectors = 0;
    std::uint32_t m_dataSector = 0;
    std::vector<std::uint8_t> m_bytes;
};

// Bytes whose every position tells where it lies in the file.
inline std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
    return bytes;
}

}  // namespace vanterra::test
