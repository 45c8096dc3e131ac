#pragma once
// The names of a parser's entries, every file system's alike: kept one after another in large
// shared blocks instead of one string each, so a table of a million entries pays for their
// characters and a six-byte reference apiece, not for a string object and an allocation per
// name. A stored name never moves; a rename stores the new name beside the others (renames are
// few).

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace vanterra {

class NameArena {
public:
    // Where a name lies and how long it is, as a record keeps it. Its parts are two-byte words
    // so that it fills the room between a record's four-byte fields; the default is the empty
    // name.
    struct Ref {
        std::uint16_t startLow = 0;
        std::uint16_t startHigh = 0;
        // The name's length; kLong: longer, and its length is kept in the arena before it.
        std::uint16_t length = 0;
    };
    static constexpr std::uint16_t kLong = UINT16_MAX;

    // Stores `name`; the empty name when the blocks can address no more.
    Ref Add(std::u16string_view name);
    std::u16string_view Get(const Ref& name) const;
    void Clear();

private:
    static constexpr unsigned kBlockBits = 20;
    static constexpr std::size_t kBlockUnits = std::size_t{1} << kBlockBits;
    // The first blocks are smaller, doubling up to kBlockUnits, so that a parser of a few names
    // (a small volume) allocates kilobytes rather than megabytes.
    static constexpr unsigned kFirstBlockBits = 12;
    static std::size_t BlockCapacity(std::size_t block) {
        return block >= kBlockBits - kFirstBlockBits ? kBlockUnits : std::size_t{1} << (kFirstBlockBits + block);
    }

    // Each block takes kBlockUnits positions, holds up to its capacity and no name crosses its
    // end; a name longer than a block gets a block of its own that takes the positions of as
    // many blocks (their slots stay empty).
    std::vector<std::unique_ptr<char16_t[]>> m_blocks;
    std::size_t m_used = 0;      // units taken in the last block
    std::size_t m_capacity = 0;  // units the last block holds
};

}  // namespace vanterra
