#include "engine/fs/NameArena.h"

#include <algorithm>

namespace vanterra {
namespace {

// A name is stored behind its length: one unit below 0x8000, else two (the high bit marks the
// first of them).
constexpr std::size_t kShortLength = 0x8000;
constexpr std::size_t kLongestName = 0x7FFF'FFFF;
constexpr std::size_t kMaxBlocks = std::size_t{1} << 12;  // 2^32 positions

}  // namespace

NameArena::Position NameArena::Add(std::u16string_view name) {
    if (name.empty() || name.size() > kLongestName) return kNone;
    const std::size_t prefix = name.size() < kShortLength ? 1 : 2;
    const std::size_t need = prefix + name.size();
    if (m_used + need > kBlockUnits || m_blocks.empty()) {
        const std::size_t slots = (need + kBlockUnits - 1) / kBlockUnits;
        if (m_blocks.size() + slots > kMaxBlocks) return kNone;
        // Untouched units of a block cost no memory until a name fills them.
        m_blocks.push_back(std::make_unique_for_overwrite<char16_t[]>(std::max(need, kBlockUnits)));
        for (std::size_t i = 1; i < slots; ++i) m_blocks.emplace_back();
        m_used = slots > 1 ? kBlockUnits : 0;
        if (slots > 1) {
            // The block is the name's alone; the next name starts a block of its own.
            char16_t* at = m_blocks[m_blocks.size() - slots].get();
            at[0] = static_cast<char16_t>(0x8000 | (name.size() >> 16));
            at[1] = static_cast<char16_t>(name.size() & 0xFFFF);
            std::copy(name.begin(), name.end(), at + 2);
            return static_cast<Position>((m_blocks.size() - slots) << kBlockBits);
        }
    }
    const std::size_t block = m_blocks.size() - 1;
    char16_t* at = m_blocks[block].get() + m_used;
    if (prefix == 1) {
        at[0] = static_cast<char16_t>(name.size());
    } else {
        at[0] = static_cast<char16_t>(0x8000 | (name.size() >> 16));
        at[1] = static_cast<char16_t>(name.size() & 0xFFFF);
    }
    std::copy(name.begin(), name.end(), at + prefix);
    const auto position = static_cast<Position>((block << kBlockBits) | m_used);
    m_used += need;
    return position;
}

std::u16string_view NameArena::Get(Position at) const {
    const std::size_t block = at >> kBlockBits;
    if (at == kNone || block >= m_blocks.size() || !m_blocks[block]) return {};
    const char16_t* p = m_blocks[block].get() + (at & (kBlockUnits - 1));
    if ((p[0] & 0x8000) == 0) return {p + 1, p[0]};
    return {p + 2, (std::size_t{p[0] & 0x7FFFu} << 16) | p[1]};
}

void NameArena::Clear() {
    m_blocks.clear();
    m_used = kBlockUnits;
}

}  // namespace vanterra
