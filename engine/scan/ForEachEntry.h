#pragma once
// The walk that reaches every entry of a scanned volume with its path, as engine-probe lists a
// volume and the tests compare it with what the tools that made it say. The links come from
// the image, so the walk keeps its own stack and visits each key once whatever they repeat.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/fs/EntriesView.h"

namespace vanterra {

struct EntryWalk {
    std::size_t visited = 0;
    // Keys the links reached again (a loop, or an entry under two folders): not visited again.
    std::size_t repeated = 0;
};

// Depth first from the top level, children in link order; a negative key is passed over.
// `visit(key, parentPath)` gets what its parent's visit returned (`root` at the top level) and
// returns the entry's own path, which its children get: the caller chooses how names join.
template <typename Path, typename Visit>
EntryWalk ForEachEntryPath(const EntriesView& view, Path root, Visit visit) {
    EntryWalk walk;
    std::vector<std::pair<std::int64_t, Path>> stack;
    std::unordered_set<std::int64_t> seen;
    const std::vector<std::int64_t> top = view.TopLevelKeys();
    for (auto it = top.rbegin(); it != top.rend(); ++it) stack.emplace_back(*it, root);
    while (!stack.empty()) {
        auto [key, parent] = std::move(stack.back());
        stack.pop_back();
        if (key < 0) continue;
        if (!seen.insert(key).second) {
            ++walk.repeated;
            continue;
        }
        ++walk.visited;
        Path path = visit(key, parent);
        const std::vector<std::int64_t> children = view.Children(key);
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.emplace_back(*it, path);
    }
    return walk;
}

// The same walk with the paths the tree shows: `root`, then the names joined by "/", a
// folder's path ending in "/". `visit(path, key)`.
template <typename Visit>
EntryWalk ForEachEntry(const EntriesView& view, Visit visit, const std::u16string& root = u"") {
    return ForEachEntryPath(view, root, [&](std::int64_t key, const std::u16string& parent) {
        const bool folder = view.IsFolder(key);
        std::u16string path = parent + view.Name(key) + (folder ? u"/" : u"");
        visit(static_cast<const std::u16string&>(path), key);
        return path;
    });
}

}  // namespace vanterra
