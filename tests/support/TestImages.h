#pragma once
// Small images built in memory for the reader tests: a disk with a known pattern, and that disk
// written as a sparse VMDK, a dynamic or fixed VHD and a VDI, laid out the way the tools lay
// them out, with knobs for the shapes the tools never make. Also byte sources that count the
// reads made of them or fail in a range.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/ByteSource.h"
#include "engine/base/ByteView.h"
#include "tests/support/TempFolder.h"

namespace vanterra::test {

using Bytes = std::vector<std::uint8_t>;

// `sectors` sectors of pseudo-random bytes; every third `zeroRun` bytes are left zero so that
// images built from it have holes.
inline Bytes PatternDisk(std::uint64_t sectors, std::uint32_t seed = 1, std::uint64_t zeroRun = 65536) {
    Bytes disk(static_cast<std::size_t>(sectors * 512));
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < disk.size(); ++i) {
        if ((i / zeroRun) % 3 == 1) continue;
        state = state * 1103515245u + 12345u;
        disk[i] = static_cast<std::uint8_t>(state >> 23);
    }
    return disk;
}

inline bool AllZero(const std::uint8_t* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (data[i] != 0) return false;
    return true;
}

// The images are sized once and filled in place: growing a vector step by step trips a false
// array-bounds warning in GCC 12 at -O3.

inline std::uint64_t RoundUp(std::uint64_t value, std::uint64_t step) { return (value + step - 1) / step * step; }

struct SparseVmdkShape {
    std::uint64_t grainSectors = 128;
    std::uint32_t entriesPerTable = 512;
    std::string descriptor;            // embedded text; empty leaves the area zero-filled
    std::uint64_t descriptorSectors = 20;
    std::uint32_t flags = 3;           // bit 1: the redundant directory is kept
    bool writeRedundant = true;        // write a redundant directory (else its offset is 0)
    bool zeroGrainMarker = false;      // all-zero grains get entry 1 instead of 0
    std::uint16_t compression = 0;
    std::uint64_t capacity = 0;        // sectors; 0: the disk's. Grains past the disk are zeros
    bool emptyTables = true;           // write the tables that hold no grain, as qemu-img does
};

// A hosted sparse extent of `disk`; all-zero grains are not stored and grains follow each
// other in disk order, as qemu-img writes them.
inline Bytes BuildSparseVmdk(const Bytes& disk, const SparseVmdkShape& shape = {}) {
    const std::uint64_t diskSectors = disk.size() / 512;
    const std::uint64_t capacity = shape.capacity != 0 ? shape.capacity : diskSectors;
    const std::uint64_t grain = shape.grainSectors;
    const std::uint64_t perTable = grain * shape.entriesPerTable;
    const std::uint64_t tables = (capacity + perTable - 1) / perTable;

    // Entries of the disk's own grains, whole tables of them; the rest are 0.
    const std::uint64_t grains = (diskSectors + grain - 1) / grain;
    std::vector<std::uint32_t> entries(static_cast<std::size_t>(RoundUp(grains, shape.entriesPerTable)));
    std::vector<std::uint64_t> stored;
    std::vector<bool> tableHasGrains(static_cast<std::size_t>(tables));
    for (std::uint64_t g = 0; g < grains; ++g) {
        const std::size_t start = static_cast<std::size_t>(g * grain * 512);
        const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(grain * 512), disk.size() - start);
        if (AllZero(disk.data() + start, length)) {
            entries[g] = shape.zeroGrainMarker ? 1 : 0;
        } else {
            stored.push_back(g);
            tableHasGrains[g / shape.entriesPerTable] = true;
        }
    }
    std::vector<std::uint64_t> written;  // the tables written, in order
    for (std::uint64_t t = 0; t < tables; ++t)
        if (shape.emptyTables || tableHasGrains[t]) written.push_back(t);

    const std::uint64_t directorySectors = RoundUp(tables * 4, 512) / 512;
    const std::uint64_t tableSectors = RoundUp(std::uint64_t{shape.entriesPerTable} * 4, 512) / 512;
    const std::uint64_t block = directorySectors + written.size() * tableSectors;
    const std::uint64_t redundant = 1 + shape.descriptorSectors;
    const std::uint64_t primary = shape.writeRedundant ? redundant + block : redundant;
    const std::uint64_t overhead = RoundUp(primary + block, grain);

    Bytes image(static_cast<std::size_t>((overhead + stored.size() * grain) * 512));
    std::uint8_t* h = image.data();
    StoreLe(h + 0, 0x564D444B, 4);
    StoreLe(h + 4, 1, 4);
    StoreLe(h + 8, shape.flags, 4);
    StoreLe(h + 12, capacity, 8);
    StoreLe(h + 20, grain, 8);
    StoreLe(h + 28, 1, 8);
    StoreLe(h + 36, shape.descriptorSectors, 8);
    StoreLe(h + 44, shape.entriesPerTable, 4);
    StoreLe(h + 48, shape.writeRedundant ? redundant : 0, 8);
    StoreLe(h + 56, primary, 8);
    StoreLe(h + 64, overhead, 8);
    std::memcpy(h + 73, "\n \r\n", 4);
    StoreLe(h + 77, shape.compression, 2);
    std::memcpy(image.data() + 512, shape.descriptor.data(),
                std::min<std::size_t>(shape.descriptor.size(), static_cast<std::size_t>(shape.descriptorSectors * 512)));

    for (std::size_t i = 0; i < stored.size(); ++i) {
        const std::uint64_t g = stored[i];
        const std::size_t start = static_cast<std::size_t>(g * grain * 512);
        const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(grain * 512), disk.size() - start);
        const std::uint64_t at = overhead + i * grain;
        entries[g] = static_cast<std::uint32_t>(at);
        std::memcpy(image.data() + at * 512, disk.data() + start, length);
    }
    auto writeDirectory = [&](std::uint64_t at) {
        for (std::size_t i = 0; i < written.size(); ++i) {
            const std::uint64_t t = written[i];
            const std::uint64_t table = at + directorySectors + i * tableSectors;
            StoreLe(image.data() + at * 512 + t * 4, table, 4);
            for (std::uint64_t e = 0, g = t * shape.entriesPerTable; e < shape.entriesPerTable && g < entries.size(); ++e, ++g)
                StoreLe(image.data() + table * 512 + e * 4, entries[g], 4);
        }
    };
    if (shape.writeRedundant) writeDirectory(redundant);
    writeDirectory(primary);
    return image;
}

// The descriptor qemu-img embeds in a monolithic sparse extent.
inline std::string MonolithicDescriptor(std::uint64_t sectors, const std::string& name = "disk.vmdk") {
    return "# Disk DescriptorFile\nversion=1\nCID=5654524d\nparentCID=ffffffff\n"
           "createType=\"monolithicSparse\"\n\n# Extent description\nRW " +
           std::to_string(sectors) + " SPARSE \"" + name +
           "\"\n\n# The Disk Data Base\n#DDB\n\nddb.virtualHWVersion = \"4\"\n"
           "ddb.geometry.cylinders = \"130\"\nddb.geometry.heads = \"16\"\nddb.geometry.sectors = \"63\"\n"
           "ddb.adapterType = \"ide\"\n";
}

inline Bytes VhdFooterBytes(std::uint64_t size, std::uint32_t diskType, std::uint64_t dataOffset) {
    Bytes f(512);
    std::memcpy(f.data(), "conectix", 8);
    StoreBe(f.data() + 8, 2, 4);
    StoreBe(f.data() + 12, 0x00010000, 4);
    StoreBe(f.data() + 16, dataOffset, 8);
    StoreBe(f.data() + 40, size, 8);
    StoreBe(f.data() + 48, size, 8);
    StoreBe(f.data() + 56, 1024, 2);
    f[58] = 16;
    f[59] = 63;
    StoreBe(f.data() + 60, diskType, 4);
    return f;
}

struct DynamicVhdShape {
    std::uint32_t blockSize = 2u << 20;
    std::uint64_t tableOffset = 1536;
    std::uint32_t diskType = 3;
    std::uint32_t maxTableEntries = 0;   // 0: one per block
    std::uint64_t diskSize = 0;          // the footer's size; 0: the disk's. Blocks past the disk are zeros
};

// A dynamic VHD of `disk`: footer copy, dynamic header, table, then bitmap + data per stored
// block, then the footer.
inline Bytes BuildDynamicVhd(const Bytes& disk, const DynamicVhdShape& shape = {}) {
    const std::uint64_t size = shape.diskSize != 0 ? shape.diskSize : disk.size();
    const std::uint64_t blocks = (size + shape.blockSize - 1) / shape.blockSize;
    const std::uint64_t bitmapBytes = (shape.blockSize / 512 + 4095) / 4096 * 512;
    const std::uint64_t dataStart = RoundUp(shape.tableOffset + blocks * 4, 512);
    std::vector<std::uint64_t> stored;
    for (std::uint64_t b = 0; b * shape.blockSize < disk.size(); ++b) {
        const std::size_t start = static_cast<std::size_t>(b * shape.blockSize);
        if (!AllZero(disk.data() + start, std::min<std::size_t>(shape.blockSize, disk.size() - start)))
            stored.push_back(b);
    }
    const std::uint64_t footerAt = dataStart + stored.size() * (bitmapBytes + shape.blockSize);
    Bytes image(static_cast<std::size_t>(footerAt + 512));
    const Bytes footer = VhdFooterBytes(size, shape.diskType, 512);
    std::memcpy(image.data(), footer.data(), 512);
    std::memcpy(image.data() + footerAt, footer.data(), 512);
    std::uint8_t* d = image.data() + 512;
    std::memcpy(d, "cxsparse", 8);
    StoreBe(d + 8, ~std::uint64_t{0}, 8);
    StoreBe(d + 16, shape.tableOffset, 8);
    StoreBe(d + 24, 0x00010000, 4);
    StoreBe(d + 28, shape.maxTableEntries != 0 ? shape.maxTableEntries : blocks, 4);
    StoreBe(d + 32, shape.blockSize, 4);
    for (std::uint64_t b = 0; b < blocks; ++b) StoreBe(image.data() + shape.tableOffset + b * 4, 0xFFFFFFFF, 4);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const std::uint64_t b = stored[i];
        const std::uint64_t at = dataStart + i * (bitmapBytes + shape.blockSize);
        StoreBe(image.data() + shape.tableOffset + b * 4, at / 512, 4);
        std::memset(image.data() + at, 0xFF, static_cast<std::size_t>(bitmapBytes));
        const std::size_t start = static_cast<std::size_t>(b * shape.blockSize);
        std::memcpy(image.data() + at + bitmapBytes, disk.data() + start,
                    std::min<std::size_t>(shape.blockSize, disk.size() - start));
    }
    return image;
}

inline Bytes BuildFixedVhd(const Bytes& disk) {
    Bytes image(disk.size() + 512);
    std::memcpy(image.data(), disk.data(), disk.size());
    const Bytes footer = VhdFooterBytes(disk.size(), 2, ~std::uint64_t{0});
    std::memcpy(image.data() + disk.size(), footer.data(), 512);
    return image;
}

struct VdiShape {
    std::uint32_t blockSize = 1u << 20;
    std::uint32_t imageType = 1;
    std::uint32_t extraData = 0;
    std::uint64_t diskSize = 0;  // the header's size; 0: the disk's. Blocks past the disk are zeros
};

// A VDI of `disk`: header, block map, then the stored blocks in disk order.
inline Bytes BuildVdi(const Bytes& disk, const VdiShape& shape = {}) {
    const std::uint64_t size = shape.diskSize != 0 ? shape.diskSize : disk.size();
    const std::uint64_t blocks = (size + shape.blockSize - 1) / shape.blockSize;
    const std::uint64_t dataOffset = RoundUp(512 + blocks * 4, 512);
    std::vector<std::uint64_t> stored;
    for (std::uint64_t b = 0; b * shape.blockSize < disk.size(); ++b) {
        const std::size_t start = static_cast<std::size_t>(b * shape.blockSize);
        if (!AllZero(disk.data() + start, std::min<std::size_t>(shape.blockSize, disk.size() - start)))
            stored.push_back(b);
    }
    Bytes image(static_cast<std::size_t>(dataOffset + stored.size() * shape.blockSize));
    std::uint8_t* h = image.data();
    std::memcpy(h, "<<< Oracle VM VirtualBox Disk Image >>>\n", 40);
    StoreLe(h + 64, 0xBEDA107F, 4);
    StoreLe(h + 68, 0x00010001, 4);
    StoreLe(h + 72, 400, 4);
    StoreLe(h + 76, shape.imageType, 4);
    StoreLe(h + 340, 512, 4);
    StoreLe(h + 344, dataOffset, 4);
    StoreLe(h + 360, 512, 4);
    StoreLe(h + 368, size, 8);
    StoreLe(h + 376, shape.blockSize, 4);
    StoreLe(h + 380, shape.extraData, 4);
    StoreLe(h + 384, blocks, 4);
    StoreLe(h + 388, stored.size(), 4);
    for (std::uint64_t b = 0; b < blocks; ++b) StoreLe(h + 512 + b * 4, 0xFFFFFFFF, 4);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const std::size_t start = static_cast<std::size_t>(stored[i] * shape.blockSize);
        StoreLe(h + 512 + stored[i] * 4, i, 4);
        std::memcpy(image.data() + dataOffset + i * shape.blockSize, disk.data() + start,
                    std::min<std::size_t>(shape.blockSize, disk.size() - start));
    }
    return image;
}

// Records the reads made of the bytes it holds; safe to read from several threads.
class CountingByteSource final : public ByteSource {
public:
    struct Call {
        std::uint64_t offset;
        std::size_t count;
    };

    explicit CountingByteSource(Bytes bytes) : m_inner(std::move(bytes)) {}
    std::uint64_t Size() const override { return m_inner.Size(); }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.push_back({offset, count});
        }
        return m_inner.ReadAt(offset, buffer, count);
    }
    std::vector<Call> Calls() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    void Forget() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }

private:
    MemoryByteSource m_inner;
    mutable std::mutex m_mutex;
    mutable std::vector<Call> m_calls;
};

// A source whose bytes in one range cannot be read: a read that reaches the range stops
// short before it.
class FailingRange final : public ByteSource {
public:
    FailingRange(std::shared_ptr<const ByteSource> inner, std::uint64_t from, std::uint64_t to)
        : m_inner(std::move(inner)), m_from(from), m_to(to) {}
    std::uint64_t Size() const override { return m_inner->Size(); }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override {
        if (offset >= m_from && offset < m_to) return 0;
        if (offset < m_from && offset + count > m_from) count = static_cast<std::size_t>(m_from - offset);
        return m_inner->ReadAt(offset, buffer, count);
    }

private:
    std::shared_ptr<const ByteSource> m_inner;
    std::uint64_t m_from, m_to;
};

}  // namespace vanterra::test
