#pragma once
// A read-only window on bytes that came from an image. Every multi-byte read names its byte
// order and is bounds-checked: reading past the end gives 0 instead of touching memory that
// is not there, so decoders of damaged structures stay safe. Use Has() where a short buffer
// must be told apart from a stored zero.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace vanterra {

class ByteView {
public:
    constexpr ByteView() = default;
    constexpr ByteView(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    ByteView(const void* data, std::size_t size)
        : m_data(static_cast<const std::uint8_t*>(data)), m_size(size) {}
    constexpr ByteView(std::span<const std::uint8_t> bytes) : m_data(bytes.data()), m_size(bytes.size()) {}

    constexpr const std::uint8_t* data() const { return m_data; }
    constexpr std::size_t size() const { return m_size; }
    constexpr bool empty() const { return m_size == 0; }

    // True when [offset, offset + count) lies inside the view.
    constexpr bool Has(std::size_t offset, std::size_t count) const {
        return offset <= m_size && count <= m_size - offset;
    }

    // The part [offset, offset + count), clipped to the view.
    constexpr ByteView Sub(std::size_t offset, std::size_t count = SIZE_MAX) const {
        if (offset >= m_size) return {};
        const std::size_t left = m_size - offset;
        return ByteView(m_data + offset, count < left ? count : left);
    }

    constexpr std::uint8_t U8(std::size_t offset) const { return offset < m_size ? m_data[offset] : 0; }

    constexpr std::uint16_t Le16(std::size_t offset) const { return Fixed<std::uint16_t, std::endian::little>(offset); }
    constexpr std::uint32_t Le32(std::size_t offset) const { return Fixed<std::uint32_t, std::endian::little>(offset); }
    constexpr std::uint64_t Le64(std::size_t offset) const { return Fixed<std::uint64_t, std::endian::little>(offset); }
    constexpr std::uint16_t Be16(std::size_t offset) const { return Fixed<std::uint16_t, std::endian::big>(offset); }
    constexpr std::uint32_t Be32(std::size_t offset) const { return Fixed<std::uint32_t, std::endian::big>(offset); }
    constexpr std::uint64_t Be64(std::size_t offset) const { return Fixed<std::uint64_t, std::endian::big>(offset); }

    // Little-endian unsigned value of `width` bytes (1..8), as packed fields such as NTFS run
    // lengths are stored.
    constexpr std::uint64_t Le(std::size_t offset, std::size_t width) const {
        if (width > 8 || !Has(offset, width)) return 0;
        std::uint64_t value = 0;
        for (std::size_t i = width; i-- > 0;) value = (value << 8) | m_data[offset + i];
        return value;
    }
    constexpr std::uint64_t Be(std::size_t offset, std::size_t width) const {
        if (width > 8 || !Has(offset, width)) return 0;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) value = (value << 8) | m_data[offset + i];
        return value;
    }

    // True when the bytes at `offset` equal `text` (without its terminating zero).
    template <std::size_t N>
    constexpr bool Matches(std::size_t offset, const char (&text)[N]) const {
        if (!Has(offset, N - 1)) return false;
        for (std::size_t i = 0; i + 1 < N; ++i)
            if (m_data[offset + i] != static_cast<std::uint8_t>(text[i])) return false;
        return true;
    }

private:
    // A field of T's width stored in `order`: one bounds check and one load. Decoders read
    // thousands of fields a structure, and a loop over the bytes costs several times the load
    // (most of all where each compare is traced, as in the fuzz builds).
    template <typename T, std::endian order>
    constexpr T Fixed(std::size_t offset) const {
        if (std::is_constant_evaluated())
            return static_cast<T>(order == std::endian::little ? Le(offset, sizeof(T)) : Be(offset, sizeof(T)));
        if (!Has(offset, sizeof(T))) return 0;
        T value;
        std::memcpy(&value, m_data + offset, sizeof value);
        if constexpr (order != std::endian::native) {
            if constexpr (sizeof(T) == 2) value = __builtin_bswap16(value);
            if constexpr (sizeof(T) == 4) value = __builtin_bswap32(value);
            if constexpr (sizeof(T) == 8) value = __builtin_bswap64(value);
        }
        return value;
    }

    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

// Little-endian stores into a buffer the caller owns, for patchers and test images.
inline void StoreLe(std::uint8_t* out, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline void StoreBe(std::uint8_t* out, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) out[width - 1 - i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace vanterra
