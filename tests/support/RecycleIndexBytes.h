#pragma once
// Recycle-bin index files as Windows writes them: version 1 with its 520-byte path field,
// version 2 with a character count and the path with its NUL.

#include <cstdint>
#include <string>
#include <vector>

namespace vanterra::test {

inline void PutLe(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void PutUtf16(std::vector<std::uint8_t>& out, std::u16string_view text) {
    for (const char16_t c : text) PutLe(out, c, 2);
}

inline std::vector<std::uint8_t> IndexHeader(std::uint64_t version) {
    std::vector<std::uint8_t> out;
    PutLe(out, version, 8);
    PutLe(out, 12345, 8);                   // the recycled file's size
    PutLe(out, 132000000000000000ull, 8);  // when it was deleted
    return out;
}

inline std::vector<std::uint8_t> IndexV1(std::u16string_view path) {
    std::vector<std::uint8_t> out = IndexHeader(1);
    PutUtf16(out, path);
    out.resize(24 + 520, 0);
    return out;
}

// `count` defaults to the path and its NUL.
inline std::vector<std::uint8_t> IndexV2(std::u16string_view path, std::int64_t count = -1) {
    std::vector<std::uint8_t> out = IndexHeader(2);
    PutLe(out, count < 0 ? path.size() + 1 : static_cast<std::uint64_t>(count), 4);
    PutUtf16(out, path);
    PutLe(out, 0, 2);
    return out;
}

}  // namespace vanterra::test
