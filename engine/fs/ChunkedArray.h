#pragma once
// A growable array of a parser's records in chunks of 2^kBits: growing allocates one chunk and
// moves nothing, so a table of millions of records never holds two copies of itself (as a
// vector does while it doubles), and its size need not be known ahead. A chunk's records are
// made as they are added: a table of a few records (a small volume) pays for no more.

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace vanterra {

template <typename T, unsigned kBits = 12>
class ChunkedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "records are copied in place and their chunks freed without destroying them");

public:
    static constexpr std::size_t kChunk = std::size_t{1} << kBits;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T& operator[](std::size_t i) { return m_chunks[i >> kBits].get()[i & (kChunk - 1)]; }
    const T& operator[](std::size_t i) const { return m_chunks[i >> kBits].get()[i & (kChunk - 1)]; }
    void push_back(const T& value) {
        if ((m_size >> kBits) == m_chunks.size()) m_chunks.emplace_back(std::allocator<T>().allocate(kChunk));
        std::construct_at(&m_chunks[m_size >> kBits].get()[m_size & (kChunk - 1)], value);
        ++m_size;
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
    struct FreeChunk {
        void operator()(T* chunk) const { std::allocator<T>().deallocate(chunk, kChunk); }
    };
    std::vector<std::unique_ptr<T, FreeChunk>> m_chunks;
    std::size_t m_size = 0;
};

}  // namespace vanterra
