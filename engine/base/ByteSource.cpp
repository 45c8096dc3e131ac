/*
 * Serves reads from the in-memory vector, clipped to what remains: 8 bytes asked at offset 5 of 10
 * give 5.
 */
#include "engine/base/ByteSource.h"

#include <cstring>

namespace vanterra {

std::size_t MemoryByteSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const {
    if (offset >= m_bytes.size()) return 0;
    const auto left = static_cast<std::size_t>(m_bytes.size() - offset);
    const std::size_t n = count < left ? count : left;
    std::memcpy(buffer, m_bytes.data() + offset, n);
    return n;
}

}  // namespace vanterra
