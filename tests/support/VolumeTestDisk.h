#pragma once
// Small disks built in memory for the volume finder's tests: a sparse disk of any size that
// stores only the sectors written to it, the boot sectors and table sectors the tools write,
// and a sink that records what the finder delivers.

#include <array>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <map>
#include <ostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/ByteSource.h"
#include "engine/base/ByteView.h"
#include "engine/base/Utf16.h"
#include "engine/disk/BuildDiskReader.h"
#include "engine/disk/FileSystemRecognition.h"
#include "engine/disk/MemoryDiskReader.h"
#include "engine/disk/VolumeSink.h"
#include "tests/support/Fixture.h"
#include "tests/support/RecordingSinks.h"

namespace vanterra::test {

using Sector = std::array<std::uint8_t, 512>;

// The name of the row a classification found; empty for none.
inline std::u16string_view FoundName(const BootSectorClass& found) {
    return found.row ? found.row->name : std::u16string_view();
}

// The recognition row of the file-system name the volume list shows.
inline const RecognitionRow& RecognitionRowNamed(std::u16string_view name) {
    for (const RecognitionRow& row : RecognitionRows())
        if (row.name == name) return row;
    throw std::invalid_argument("no recognition row of that name");
}

// Zeros everywhere but in the sectors written. Reads stop at `size`, like a file's end.
class SparseDisk final : public ByteSource {
public:
    explicit SparseDisk(std::uint64_t size) : m_size(size) {}

    void Put(std::uint64_t sector, const Sector& bytes) { m_sectors[sector] = bytes; }
    Sector& At(std::uint64_t sector) { return m_sectors.try_emplace(sector, Sector{}).first->second; }

    std::uint64_t Size() const override { return m_size; }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override {
        if (offset >= m_size) return 0;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_size - offset));
        auto* out = static_cast<std::uint8_t*>(buffer);
        std::memset(out, 0, n);
        for (auto it = m_sectors.lower_bound(offset / 512); it != m_sectors.end() && it->first * 512 < offset + n; ++it) {
            const std::uint64_t from = std::max(offset, it->first * 512);
            const std::uint64_t to = std::min(offset + n, it->first * 512 + 512);
            std::memcpy(out + (from - offset), it->second.data() + (from - it->first * 512), static_cast<std::size_t>(to - from));
        }
        return n;
    }

private:
    std::uint64_t m_size;
    std::map<std::uint64_t, Sector> m_sectors;
};

constexpr std::uint64_t kMiB = 2048;  // sectors

inline void Text(Sector& s, std::size_t offset, const char* text) {
    std::memcpy(s.data() + offset, text, std::strlen(text));
}

// A FAT boot sector as mkfs.fat writes it: its own OEM name, FATSz16 of 32 for a 16 MiB FAT16
// (0 for FAT32), and TotSec16 when the total fits in it.
inline Sector FatBootSector(bool fat32, std::uint32_t totalSectors, std::uint16_t bytesPerSector = 512,
                            std::uint16_t fatSize16 = 32, const char* oem = "mkfs.fat") {
    Sector s{};
    s[0] = 0xEB;
    s[1] = fat32 ? 0x58 : 0x3C;
    s[2] = 0x90;
    Text(s, 3, oem);
    StoreLe(&s[11], bytesPerSector, 2);
    s[13] = 4;                         // sectors per cluster
    StoreLe(&s[14], fat32 ? 32 : 4, 2);  // reserved sectors
    s[16] = 2;                         // FATs
    if (!fat32 && totalSectors <= 0xFFFF)
        StoreLe(&s[19], totalSectors, 2);
    else
        StoreLe(&s[32], totalSectors, 4);
    StoreLe(&s[22], fat32 ? 0 : fatSize16, 2);
    if (fat32) {
        StoreLe(&s[36], std::max<std::uint32_t>(1, totalSectors / 1024), 4);
        StoreLe(&s[44], 2, 4);  // root cluster
    } else {
        StoreLe(&s[17], 512, 2);  // root entries
    }
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

inline Sector NtfsBootSector(std::uint64_t totalSectors) {
    Sector s{};
    s[0] = 0xEB;
    s[1] = 0x52;
    s[2] = 0x90;
    Text(s, 3, "NTFS    ");
    StoreLe(&s[11], 512, 2);
    s[13] = 8;
    StoreLe(&s[40], totalSectors, 8);
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

inline Sector ExFatBootSector(std::uint64_t volumeLength) {
    Sector s{};
    s[0] = 0xEB;
    s[1] = 0x76;
    s[2] = 0x90;
    Text(s, 3, "EXFAT   ");
    StoreLe(&s[72], volumeLength, 8);
    s[108] = 9;
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

// The HFS+ volume header, which lies two sectors into its volume.
inline Sector HfsPlusHeader(std::uint32_t blockSize, std::uint32_t blocks) {
    Sector s{};
    s[0] = 'H';
    s[1] = '+';
    s[2] = 0;
    s[3] = 4;
    StoreBe(&s[40], blockSize, 4);
    StoreBe(&s[44], blocks, 4);
    return s;
}

inline void TableEntry(Sector& s, int slot, std::uint8_t type, std::uint32_t first, std::uint32_t count) {
    std::uint8_t* e = &s[446 + 16 * static_cast<std::size_t>(slot)];
    e[4] = type;
    StoreLe(e + 8, first, 4);
    StoreLe(e + 12, count, 4);
    s[510] = 0x55;
    s[511] = 0xAA;
}

struct GptEntry {
    std::uint32_t index;  // slot in the array, from 0
    std::uint64_t first;
    std::uint64_t last;
    std::u16string name;
    std::uint8_t typeByte = 0xA2;  // first byte of the type GUID; 0 leaves the GUID all zero
};

// A protective MBR, the GPT header at sector 1 and the entry array at `arrayLba`.
inline void WriteGpt(SparseDisk& disk, const std::vector<GptEntry>& entries, std::uint64_t arrayLba = 2,
                     std::uint32_t count = 128, std::uint32_t entrySize = 128, const char* signature = "EFI PART") {
    Sector mbr{};
    TableEntry(mbr, 0, 0xEE, 1, 0xFFFFFFFF);
    disk.Put(0, mbr);
    Sector header{};
    Text(header, 0, signature);
    StoreLe(&header[72], arrayLba, 8);
    StoreLe(&header[80], count, 4);
    StoreLe(&header[84], entrySize, 4);
    disk.Put(1, header);
    for (const GptEntry& e : entries) {
        const std::uint64_t at = std::uint64_t{e.index} * entrySize;
        Sector& s = disk.At(arrayLba + at / 512);
        std::uint8_t* p = &s[at % 512];
        p[0] = e.typeByte;
        StoreLe(p + 32, e.first, 8);
        StoreLe(p + 40, e.last, 8);
        for (std::size_t i = 0; i < e.name.size() && i < 36; ++i) StoreLe(p + 56 + 2 * i, e.name[i], 2);
    }
}

struct Found {
    std::u16string name;
    std::int64_t start;
    std::u16string size;
    bool operator==(const Found&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Found& f) {
    out << '{' << std::string(f.name.begin(), f.name.end()) << ", " << f.start << ", \""
        << std::string(f.size.begin(), f.size.end()) << "\"}";
    return out;
}

class RecordingVolumes final : public VolumeSink {
public:
    void AppendVolume(const VolumeInfo& volume, bool insertRowAtTop) override {
        std::lock_guard lock(m_mutex);
        m_volumes.push_back(volume);
        m_rowAtTop.push_back(insertRowAtTop);
    }

    std::vector<VolumeInfo> Volumes() const {
        std::lock_guard lock(m_mutex);
        return m_volumes;
    }
    std::vector<bool> RowAtTop() const {
        std::lock_guard lock(m_mutex);
        return m_rowAtTop;
    }
    std::vector<Found> Finds() const {
        std::vector<Found> out;
        for (const VolumeInfo& v : Volumes()) out.push_back({v.m_strFileSystem, v.m_nStartSector, v.m_strSize});
        return out;
    }
    std::vector<std::pair<std::u16string, std::int64_t>> Starts() const {
        std::vector<std::pair<std::u16string, std::int64_t>> out;
        for (const VolumeInfo& v : Volumes()) out.emplace_back(v.m_strFileSystem, v.m_nStartSector);
        return out;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<VolumeInfo> m_volumes;
    std::vector<bool> m_rowAtTop;
};

// A disk fixture opened the way the program opens an image chosen on its image page. (Not
// FixtureDisk: that name is the road's, tests/support/FixtureDisk.h, and two classes of one
// name break the program that links both.)
struct OpenedDisk {
    RecordingMessages messages;  // outlives the reader, which keeps a pointer to it
    std::unique_ptr<readWriteInterface> reader;
};

inline std::unique_ptr<OpenedDisk> OpenFixtureDisk(const std::string& archive, const std::string& file,
                                                   ImageKind kind = ImageKind::Vmdk, std::u16string extentType = u"FLAT") {
    auto disk = std::make_unique<OpenedDisk>();
    disk->reader = BuildDiskReader({kImagePageId, kind, false, false, std::move(extentType)}, &disk->messages);
    if (!disk->reader || !disk->reader->Open(Utf8ToUtf16(FixturePath("disk", archive, file)))) disk->reader.reset();
    return disk;
}

}  // namespace vanterra::test
