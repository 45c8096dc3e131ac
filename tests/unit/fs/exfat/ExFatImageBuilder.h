#pragma once
// Small exFAT volumes built in memory, so that each test shows the one shape it is about
// (hostile values included) without a fixture. The layout: 512-byte sectors, the FAT at
// sector 128, the heap at sector 256, the allocation bitmap in cluster 2 and the root folder
// from cluster 4 on; folders are written as streams of entries over the clusters given.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/ByteView.h"

namespace vanterra::test {

// An exFAT timestamp: the DOS date and time words of a local (or offset) time.
constexpr std::uint32_t ExFatStamp(int year, int month, int day, int hour, int minute, int second) {
    return static_cast<std::uint32_t>((year - 1980) << 25 | month << 21 | day << 16 | hour << 11 | minute << 5 |
                                      second / 2);
}

struct ExFatSetSpec {
    std::u16string_view name;
    std::uint16_t attributes = 0x20;
    std::uint32_t firstCluster = 0;
    std::uint64_t size = 0;  // ValidDataLength and DataLength
    std::uint8_t flags = 0x01;
    bool deleted = false;
    std::uint32_t stamp = ExFatStamp(1999, 5, 6, 7, 8, 8);
    std::uint8_t utcOffset = 0x80;
    int secondaryCount = -1;  // -1: the stream and the names
    int nameLength = -1;      // -1: the name's length
};

class ExFatImageBuilder {
public:
    static constexpr std::int64_t kFatSector = 128;
    static constexpr std::int64_t kHeapSector = 256;
    static constexpr std::uint32_t kBitmapCluster = 2;
    static constexpr std::uint32_t kRootCluster = 4;

    explicit ExFatImageBuilder(std::int64_t bytes = std::int64_t{4} << 20, std::uint8_t clusterShift = 3)
        : m_bytes(static_cast<std::size_t>(bytes)), m_shift(clusterShift) {
        m_clusterCount = static_cast<std::uint32_t>((bytes - kHeapSector * 512) / ClusterSize());
        WriteBoot(0);
        WriteBoot(12 * 512);
        SetFat(0, 0xFFFFFFF8);
        SetFat(1, 0xFFFFFFFF);
        SetFat(kBitmapCluster, 0xFFFFFFFF);
        SetFat(kRootCluster, 0xFFFFFFFF);
        Use(kBitmapCluster);
        Use(kRootCluster);
    }

    std::vector<std::uint8_t>& Bytes() { return m_bytes; }
    std::int64_t ClusterSize() const { return std::int64_t{512} << m_shift; }
    std::uint32_t ClusterCount() const { return m_clusterCount; }
    std::int64_t ClusterOffset(std::uint32_t c) const { return kHeapSector * 512 + (std::int64_t{c} - 2) * ClusterSize(); }
    std::uint8_t* Boot() { return m_bytes.data(); }

    void SetFat(std::uint32_t cluster, std::uint32_t value) {
        StoreLe(&m_bytes[static_cast<std::size_t>(kFatSector * 512 + std::int64_t{cluster} * 4)], value, 4);
    }
    // Links the clusters in order and ends the chain; marks them in use.
    void Chain(const std::vector<std::uint32_t>& clusters) {
        for (std::size_t i = 0; i < clusters.size(); ++i) {
            SetFat(clusters[i], i + 1 < clusters.size() ? clusters[i + 1] : 0xFFFFFFFF);
            Use(clusters[i]);
        }
    }
    void Use(std::uint32_t cluster) {
        m_bytes[static_cast<std::size_t>(ClusterOffset(kBitmapCluster)) + (cluster - 2) / 8] |=
            static_cast<std::uint8_t>(1 << ((cluster - 2) % 8));
    }
    // Writes `bytes` over the clusters in order.
    void Put(const std::vector<std::uint32_t>& clusters, const std::vector<std::uint8_t>& bytes) {
        const auto cs = static_cast<std::size_t>(ClusterSize());
        for (std::size_t done = 0, i = 0; done < bytes.size() && i < clusters.size(); ++i, done += cs) {
            const std::size_t n = std::min(cs, bytes.size() - done);
            std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(done), bytes.begin() + static_cast<std::ptrdiff_t>(done + n),
                      m_bytes.begin() + ClusterOffset(clusters[i]));
        }
    }
    // The root's first entries: the allocation bitmap and the label.
    static std::vector<std::uint8_t> RootHead() {
        std::vector<std::uint8_t> e(64, 0);
        e[0] = 0x83;
        e[1] = 5;
        StoreLe(&e[2], u'F', 2);
        e[32] = 0x81;
        StoreLe(&e[32 + 20], kBitmapCluster, 4);
        StoreLe(&e[32 + 24], 4096, 8);
        return e;
    }
    static void Append(std::vector<std::uint8_t>& stream, const std::vector<std::uint8_t>& entries) {
        stream.insert(stream.end(), entries.begin(), entries.end());
    }
    static std::vector<std::uint8_t> Set(const ExFatSetSpec& s) {
        const std::size_t names = (s.name.size() + 14) / 15 == 0 ? 1 : (s.name.size() + 14) / 15;
        std::vector<std::uint8_t> e((2 + names) * 32, 0);
        e[0] = s.deleted ? 0x05 : 0x85;
        e[1] = static_cast<std::uint8_t>(s.secondaryCount >= 0 ? s.secondaryCount : static_cast<int>(names + 1));
        StoreLe(&e[4], s.attributes, 2);
        for (const std::size_t at : {8, 12, 16}) StoreLe(&e[at], s.stamp, 4);
        for (const std::size_t at : {22, 23, 24}) e[at] = s.utcOffset;
        std::uint8_t* st = &e[32];
        st[0] = s.deleted ? 0x40 : 0xC0;
        st[1] = s.flags;
        st[3] = static_cast<std::uint8_t>(s.nameLength >= 0 ? s.nameLength : static_cast<int>(s.name.size()));
        StoreLe(st + 8, s.size, 8);
        StoreLe(st + 20, s.firstCluster, 4);
        StoreLe(st + 24, s.size, 8);
        for (std::size_t n = 0; n < names; ++n) {
            std::uint8_t* ne = &e[(2 + n) * 32];
            ne[0] = s.deleted ? 0x41 : 0xC1;
            for (std::size_t c = 0; c < 15 && n * 15 + c < s.name.size(); ++c) StoreLe(ne + 2 + 2 * c, s.name[n * 15 + c], 2);
        }
        return e;
    }

private:
    void WriteBoot(std::size_t at) {
        std::uint8_t* b = &m_bytes[at];
        b[0] = 0xEB;
        b[1] = 0x76;
        b[2] = 0x90;
        std::copy_n("EXFAT   ", 8, b + 3);
        StoreLe(b + 72, m_bytes.size() / 512, 8);
        StoreLe(b + 80, kFatSector, 4);
        StoreLe(b + 84, kHeapSector - kFatSector, 4);
        StoreLe(b + 88, kHeapSector, 4);
        StoreLe(b + 92, m_clusterCount, 4);
        StoreLe(b + 96, kRootCluster, 4);
        b[108] = 9;
        b[109] = m_shift;
        b[110] = 1;
        b[510] = 0x55;
        b[511] = 0xAA;
    }

    std::vector<std::uint8_t> m_bytes;
    std::uint8_t m_shift;
    std::uint32_t m_clusterCount = 0;
};

}  // namespace vanterra::test
