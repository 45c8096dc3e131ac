#pragma once
// The grain tables last used, kept so a run of reads costs one table read, not one per sector.
// Bounded (least recently used tables go first) and safe to share between threads.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace vanterra {

struct GrainTable {
    std::vector<std::uint32_t> entries;  // as many as were read; fewer when the file ends early
};

class GrainTableCache {
public:
    explicit GrainTableCache(std::size_t capacity) : m_capacity(capacity > 0 ? capacity : 1) {}

    // The table with this directory index, read by `load` when it is not kept.
    std::shared_ptr<const GrainTable> Get(std::uint64_t index, const std::function<GrainTable()>& load);

private:
    using Order = std::list<std::uint64_t>;
    struct Slot {
        std::shared_ptr<const GrainTable> table;
        Order::iterator place;
    };

    std::size_t m_capacity;
    std::mutex m_mutex;
    Order m_order;  // most recently used first
    std::unordered_map<std::uint64_t, Slot> m_slots;
};

}  // namespace vanterra
