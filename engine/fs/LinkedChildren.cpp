#include "engine/fs/LinkedChildren.h"

#include <unordered_set>

namespace vanterra {

std::vector<std::int64_t> LinkedChildren(std::int64_t folder, std::int64_t firstChild, std::int64_t count,
                                         const std::function<std::int64_t(std::int64_t)>& nextSibling) {
    return LinkedChildren(
        folder, firstChild, count, [count](std::int64_t key) { return key >= 0 && key < count; }, nextSibling);
}

std::vector<std::int64_t> LinkedChildren(std::int64_t folder, std::int64_t firstChild, std::int64_t count,
                                         const std::function<bool(std::int64_t)>& isRecord,
                                         const std::function<std::int64_t(std::int64_t)>& nextSibling) {
    std::vector<std::int64_t> children;
    // Listings and saves ask every entry for its children, so sound links cost no set of the
    // keys met. A chain that leaves the table holds no repeat (the links are fixed, so a repeat
    // would loop for ever); a loop is caught as Brent catches cycles, each key compared with
    // the one held at the last power of two steps, and only then are the keys searched for the
    // first repeat. A folder is never its own child, so a link back to it ends the walk like
    // the table's edge.
    bool mayRepeat = false;
    std::size_t held = 0;
    std::size_t power = 1;
    for (std::int64_t key = firstChild; isRecord(key) && key != folder; key = nextSibling(key)) {
        if (!children.empty() && key == children[held]) {
            mayRepeat = true;
            break;
        }
        children.push_back(key);
        if (static_cast<std::int64_t>(children.size()) >= count) {
            mayRepeat = true;  // the walk stopped, maybe before a loop showed
            break;
        }
        if (children.size() - 1 - held == power) {
            held = children.size() - 1;
            power *= 2;
        }
    }
    if (mayRepeat) {
        std::unordered_set<std::int64_t> seen;
        for (std::size_t i = 0; i < children.size(); ++i)
            if (!seen.insert(children[i]).second) {
                children.resize(i);
                break;
            }
    }
    return children;
}

}  // namespace vanterra
