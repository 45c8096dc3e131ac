#include "engine/disk/VmdkSparseImage.h"

#include <algorithm>

#include "engine/base/ByteView.h"

namespace vanterra {
namespace {

// A few MiB of grain tables: with the usual 2 KiB tables that covers 64 GiB of disk.
constexpr std::uint64_t kCacheBytes = 4u << 20;

}  // namespace

VmdkSparseImage::VmdkSparseImage(std::shared_ptr<const ByteSource> source, const VmdkSparseHeader& header,
                                 std::vector<std::uint32_t> directory)
    : m_source(std::move(source)),
      m_capacity(header.capacity),
      m_grainBytes(header.grainSize * 512),
      m_tableBytes(header.SectorsPerGrainTable() * 512),
      m_entriesPerTable(header.entriesPerGrainTable),
      m_directory(std::move(directory)),
      m_tables(static_cast<std::size_t>(kCacheBytes / (std::uint64_t{header.entriesPerGrainTable} * 4))) {}

GrainTable VmdkSparseImage::LoadTable(std::uint32_t tableSector) const {
    std::vector<std::uint8_t> bytes(std::size_t{m_entriesPerTable} * 4);
    const std::size_t got = m_source->ReadAt(std::uint64_t{tableSector} * 512, bytes.data(), bytes.size());
    GrainTable table;
    table.entries.resize(got / 4);
    const ByteView view(bytes.data(), got);
    for (std::size_t i = 0; i < table.entries.size(); ++i) table.entries[i] = view.Le32(4 * i);
    return table;
}

DiskRun VmdkSparseImage::Map(std::uint64_t offset, std::uint64_t maxLength) const {
    DiskRun run;
    const std::uint64_t tableIndex = offset / m_tableBytes;
    const std::uint64_t inTable = offset % m_tableBytes;
    const std::uint64_t grainIndex = inTable / m_grainBytes;
    const std::uint64_t inGrain = inTable % m_grainBytes;

    const std::uint32_t tableSector = tableIndex < m_directory.size() ? m_directory[tableIndex] : 0;
    if (tableSector == 0) {
        // No grain table: every grain it would cover reads as zeros, and so do those of the
        // missing tables after it.
        run.kind = DiskRun::Kind::Hole;
        run.length = SameBlocksLength(tableIndex, inTable, m_tableBytes, m_directory.size(), maxLength,
                                      [&](std::uint64_t next) { return m_directory[next] == 0; });
        return run;
    }

    const auto table = m_tables.Get(tableIndex, [&] { return LoadTable(tableSector); });
    if (grainIndex >= table->entries.size()) {
        // The file ends inside the table: none of its later grains can be read.
        run.kind = DiskRun::Kind::Unreadable;
        run.length = std::min(maxLength, m_tableBytes - inTable);
        return run;
    }
    const std::uint32_t grainSector = table->entries[grainIndex];
    if (grainSector <= 1) {
        // 0: never written; 1: written as zeros.
        run.kind = DiskRun::Kind::Hole;
        run.length = SameBlocksLength(grainIndex, inGrain, m_grainBytes, table->entries.size(), maxLength,
                                      [&](std::uint64_t next) { return table->entries[next] <= 1; });
        return run;
    }
    run.length = std::min(maxLength, m_grainBytes - inGrain);
    run.kind = DiskRun::Kind::Stored;
    run.source = m_source.get();
    run.sourceOffset = std::uint64_t{grainSector} * 512 + inGrain;
    return run;
}

bool VmdkSparseImage::RefersPastEnd() const {
    const std::uint64_t fileSize = m_source->Size();
    const std::uint64_t diskBytes = m_capacity * 512;
    for (std::uint64_t tableIndex = 0; tableIndex < m_directory.size(); ++tableIndex) {
        if (m_directory[tableIndex] == 0) continue;
        // Not through the cache: one pass over every table would only push out the ones in use.
        const GrainTable table = LoadTable(m_directory[tableIndex]);
        if (table.entries.size() < m_entriesPerTable) return true;
        for (std::uint64_t grain = 0; grain < table.entries.size(); ++grain) {
            const std::uint64_t diskOffset = tableIndex * m_tableBytes + grain * m_grainBytes;
            if (table.entries[grain] <= 1 || diskOffset >= diskBytes) continue;
            // The last grain of a disk that ends inside it need only hold the disk's end.
            const std::uint64_t needed = std::min(m_grainBytes, diskBytes - diskOffset);
            if (std::uint64_t{table.entries[grain]} * 512 + needed > fileSize) return true;
        }
    }
    return false;
}

}  // namespace vanterra
