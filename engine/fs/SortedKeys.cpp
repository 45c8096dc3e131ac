/*
 * Splits the key space into equal power-of-two ranges, so Find shifts a key to its range and runs
 * a binary search only there.
 */
#include "engine/fs/SortedKeys.h"

#include <algorithm>

namespace vanterra {

void SortedKeys::Index() {
    m_starts.clear();
    m_shift = 0;
    if (m_keys.empty()) return;
    const std::uint64_t last = m_keys.back();
    while ((last >> m_shift) + 1 > m_keys.size()) ++m_shift;
    const std::size_t ranges = static_cast<std::size_t>(last >> m_shift) + 1;
    // Keys {3, 5, 20} give shift 3 and starts {0, 2, 2, 3}; the extra last entry closes the final
    // range.
    m_starts.assign(ranges + 1, static_cast<std::uint32_t>(m_keys.size()));
    for (std::size_t at = m_keys.size(); at-- > 0;) m_starts[m_keys[at] >> m_shift] = static_cast<std::uint32_t>(at);
    // A range without keys begins where the next one does.
    for (std::size_t r = ranges; r-- > 0;) m_starts[r] = std::min(m_starts[r], m_starts[r + 1]);
}

std::size_t SortedKeys::Find(std::int64_t key) const {
    // Rejecting keys above the last one keeps the 32-bit cast lossless and range + 1 inside
    // m_starts.
    if (m_starts.empty() || key < 0 || key > m_keys.back()) return kAbsent;
    const auto k = static_cast<std::uint32_t>(key);
    const std::size_t range = k >> m_shift;
    const auto first = m_keys.begin() + m_starts[range];
    const auto end = m_keys.begin() + m_starts[range + 1];
    const auto it = std::lower_bound(first, end, k);
    return it != end && *it == k ? static_cast<std::size_t>(it - m_keys.begin()) : kAbsent;
}

void SortedKeys::Clear() {
    m_keys.clear();
    m_starts.clear();
    m_shift = 0;
}

}  // namespace vanterra
