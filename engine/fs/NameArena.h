#pragma once
// The names of a parser's entries, every file system's alike: kept one after another in large
// shared blocks instead of one string each, so a table of a million entries pays for their
// characters, a length unit and a 32-bit position apiece, not for a string object and an
// allocation per name. A record holds the position alone; a stored name never moves, and a
// rename stores the new name beside the others (renames are few).

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace vanterra {

class NameArena {
public:
    using Position = std::uint32_t;
    // Where no name is stored: it reads as the empty name.
    static constexpr Position kNone = UINT32_MAX;

    // Stores `name`; kNone for the empty name, and once the blocks can address no more.
    Position Add(std::u16string_view name);
    std::u16string_view Get(Position at) const;
    void Clear();

private:
    static constexpr unsigned kBlockBits = 20;
    static constexpr std::size_t kBlockUnits = std::size_t{1} << kBlockBits;

    // Each block holds kBlockUnits units; a name longer than that gets a block of its own that
    // takes the positions of as many blocks (their slots stay empty).
    std::vector<std::unique_ptr<char16_t[]>> m_blocks;
    std::size_t m_used = kBlockUnits;  // units taken in the last block
};

}  // namespace vanterra
