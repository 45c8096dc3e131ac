#include "engine/fs/NameArena.h"

#include <algorithm>

namespace vanterra {
namespace {

// A long name's length goes before it in two units, the high half first.
constexpr std::size_t kLongPrefix = 2;
constexpr std::size_t kLongestName = 0x7FFF'FFFF;
constexpr std::size_t kMaxBlocks = std::size_t{1} << 12;  // 2^32 positions

}  // namespace

NameArena::Ref NameArena::Add(std::u16string_view name) {
    if (name.empty() || name.size() > kLongestName) return {};
    const bool longName = name.size() >= kLong;
    const std::size_t need = (longName ? kLongPrefix : 0) + name.size();
    std::size_t start = 0;
    if (m_used + need > m_capacity) {
        const std::size_t slots = (need + kBlockUnits - 1) / kBlockUnits;
        if (m_blocks.size() + slots > kMaxBlocks) return {};
        const std::size_t capacity = std::max(need, BlockCapacity(m_blocks.size()));
        // Untouched units of a block cost no memory until a name fills them.
        m_blocks.push_back(std::make_unique_for_overwrite<char16_t[]>(capacity));
        start = (m_blocks.size() - 1) << kBlockBits;
        for (std::size_t i = 1; i < slots; ++i) m_blocks.emplace_back();
        // A block of more than one slot is the name's alone: the next name starts a block.
        m_capacity = capacity;
        m_used = slots > 1 ? capacity : need;
    } else {
        start = ((m_blocks.size() - 1) << kBlockBits) | m_used;
        m_used += need;
    }
    char16_t* at = m_blocks[start >> kBlockBits].get() + (start & (kBlockUnits - 1));
    if (longName) {
        *at++ = static_cast<char16_t>(name.size() >> 16);
        *at++ = static_cast<char16_t>(name.size() & 0xFFFF);
    }
    std::copy(name.begin(), name.end(), at);
    return {static_cast<std::uint16_t>(start & 0xFFFF), static_cast<std::uint16_t>(start >> 16),
            longName ? kLong : static_cast<std::uint16_t>(name.size())};
}

std::u16string_view NameArena::Get(const Ref& name) const {
    if (name.length == 0) return {};
    const std::size_t start = (std::size_t{name.startHigh} << 16) | name.startLow;
    const std::size_t block = start >> kBlockBits;
    if (block >= m_blocks.size() || !m_blocks[block]) return {};
    const char16_t* at = m_blocks[block].get() + (start & (kBlockUnits - 1));
    if (name.length != kLong) return {at, name.length};
    return {at + kLongPrefix, (std::size_t{at[0]} << 16) | at[1]};
}

void NameArena::Clear() {
    m_blocks.clear();
    m_used = 0;
    m_capacity = 0;
}

}  // namespace vanterra
