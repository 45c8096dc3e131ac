#pragma once
// The names one save has written into each output folder. Names are compared without regard
// to case in any script (FoldCase), files and folders alike, so that a deleted file and a
// live one, or two names that differ only by case, never overwrite each other; a clash gets
// " (1)", " (2)", ... before the extension, the rest of the name shortened where the
// numbered name would pass 255 units. The rule depends only on the order of the walk, so
// saving again writes the same names.

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace vanterra {

class SaveNameSet {
public:
    // The name to write `name` (already sanitised) as inside `folder`, now taken.
    std::u16string Claim(const std::u16string& folder, std::u16string_view name);
    // The walk has left `folder` for good: its names are no longer needed.
    void Release(const std::u16string& folder) { m_taken.erase(folder); }

private:
    std::map<std::u16string, std::set<std::u16string>> m_taken;
};

}  // namespace vanterra
