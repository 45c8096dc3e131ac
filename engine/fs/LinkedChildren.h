#pragma once
// The children of a folder as a parser's table links them: the folder's first child, then each
// child's next sibling. The links come from the volume, so the walk trusts none of them: a key
// outside the table ends it, a key met before (the folder itself included) ends it, and it never
// yields more keys than the table holds.

#include <cstdint>
#include <functional>
#include <vector>

namespace vanterra {

// Keys are table indices 0 .. count-1; `nextSibling` is asked only for keys inside the table.
std::vector<std::int64_t> LinkedChildren(std::int64_t folder, std::int64_t firstChild, std::int64_t count,
                                         const std::function<std::int64_t(std::int64_t)>& nextSibling);

// For tables keyed by identifiers with gaps between them (catalog ids): `isRecord` says which
// keys the table holds, `count` is how many it holds; `nextSibling` is asked only for those.
std::vector<std::int64_t> LinkedChildren(std::int64_t folder, std::int64_t firstChild, std::int64_t count,
                                         const std::function<bool(std::int64_t)>& isRecord,
                                         const std::function<std::int64_t(std::int64_t)>& nextSibling);

}  // namespace vanterra
