#include "engine/disk/GrainTableCache.h"

namespace vanterra {

std::shared_ptr<const GrainTable> GrainTableCache::Get(std::uint64_t index, const std::function<GrainTable()>& load) {
    // Loading under the lock keeps each table to one read even when threads ask at once.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (auto found = m_slots.find(index); found != m_slots.end()) {
        m_order.splice(m_order.begin(), m_order, found->second.place);
        return found->second.table;
    }
    auto table = std::make_shared<const GrainTable>(load());
    if (m_slots.size() >= m_capacity) {
        m_slots.erase(m_order.back());
        m_order.pop_back();
    }
    m_order.push_front(index);
    m_slots.emplace(index, Slot{table, m_order.begin()});
    return table;
}

}  // namespace vanterra
