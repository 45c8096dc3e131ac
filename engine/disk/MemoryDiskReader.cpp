/*
 * Wraps a byte source, or a byte vector turned into one, as a flat disk image.
 */
#include "engine/disk/MemoryDiskReader.h"

#include "engine/disk/FlatDiskImage.h"

namespace vanterra {

MemoryDiskReader::MemoryDiskReader(std::vector<std::uint8_t> bytes)
    : MemoryDiskReader(std::make_shared<MemoryByteSource>(std::move(bytes))) {}

MemoryDiskReader::MemoryDiskReader(std::shared_ptr<const ByteSource> source) {
    // Taken before `source` is moved away below; 1300 bytes give 2 whole sectors.
    const std::uint64_t size = source->Size();
    m_nFileSize = static_cast<std::int64_t>(size);
    SetImage(std::make_shared<FlatDiskImage>(std::move(source), size), size / 512, false);
}

bool MemoryDiskReader::Open(const std::u16string& /*path*/) { return false; }

}  // namespace vanterra
