#include "engine/fs/LinkedChildren.h"

#include <unordered_set>

namespace vanterra {

std::vector<std::int64_t> LinkedChildren(std::int64_t folder, std::int64_t firstChild, std::int64_t count,
                                         const std::function<std::int64_t(std::int64_t)>& nextSibling) {
    std::vector<std::int64_t> children;
    // A folder is never its own child, so a link back to it ends the walk like any repeat.
    std::unordered_set<std::int64_t> seen{folder};
    for (std::int64_t key = firstChild; key >= 0 && key < count; key = nextSibling(key)) {
        if (!seen.insert(key).second) break;
        children.push_back(key);
        if (static_cast<std::int64_t>(children.size()) >= count) break;
    }
    return children;
}

}  // namespace vanterra
