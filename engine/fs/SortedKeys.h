#pragma once
// The 32-bit keys of a table (inode numbers, catalog ids) in rising order, one per record at
// the record's own position, with a table of where each range of keys begins: a key is found
// among a few neighbours instead of by a search of them all, as a walk asks for every entry.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vanterra {

class SortedKeys {
public:
    static constexpr std::size_t kAbsent = SIZE_MAX;

    // The keys, to be filled in rising order without repeats (or sorted before Index).
    std::vector<std::uint32_t>& Keys() { return m_keys; }
    const std::vector<std::uint32_t>& Keys() const { return m_keys; }
    std::size_t size() const { return m_keys.size(); }
    std::uint32_t operator[](std::size_t at) const { return m_keys[at]; }

    // Makes the range table; Find needs it, and a change of the keys needs it made again.
    void Index();
    // The position of `key`; kAbsent when the table does not hold it.
    std::size_t Find(std::int64_t key) const;
    void Clear();

private:
    std::vector<std::uint32_t> m_keys;
    // m_starts[r]: the first position whose key >> m_shift is r or more; no more ranges than
    // keys, so the table costs at most as much as the keys.
    std::vector<std::uint32_t> m_starts;
    unsigned m_shift = 0;
};

}  // namespace vanterra
