#pragma once
// A growable array of a parser's records in chunks of 2^kBits: growing allocates one chunk and
// moves nothing, so a table of millions of records never holds two copies of itself (as a
// vector does while it doubles), and its size need not be known ahead.

#include <cstddef>
#include <memory>
#include <vector>

namespace vanterra {

template <typename T, unsigned kBits = 12>
class ChunkedArray {
public:
    static constexpr std::size_t kChunk = std::size_t{1} << kBits;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T& operator[](std::size_t i) { return m_chunks[i >> kBits][i & (kChunk - 1)]; }
    const T& operator[](std::size_t i) const { return m_chunks[i >> kBits][i & (kChunk - 1)]; }
    void push_back(const T& value) {
        if ((m_size >> kBits) == m_chunks.size()) m_chunks.push_back(std::make_unique<T[]>(kChunk));
        (*this)[m_size++] = value;
    }
    void pop_back() { --m_size; }
    // `value` at `at`, the records from there on one further up.
    void insert(std::size_t at, const T& value) {
        push_back(value);
        for (std::size_t i = m_size - 1; i > at; --i) (*this)[i] = (*this)[i - 1];
        (*this)[at] = value;
    }
    // Keeps the first `count` records and frees the chunks past them.
    void truncate(std::size_t count) {
        if (count >= m_size) return;
        m_size = count;
        m_chunks.resize((count + kChunk - 1) >> kBits);
    }
    void clear() {
        m_chunks.clear();
        m_size = 0;
    }

private:
    std::vector<std::unique_ptr<T[]>> m_chunks;
    std::size_t m_size = 0;
};

}  // namespace vanterra
