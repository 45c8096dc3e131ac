#pragma once
// The result tree as the parsers fill it: the volume root item and the top level under it.
// The program's implementation records the calls and replays them on the user-interface
// thread, so inserting never blocks the worker. Item data is an entry key (an index into the
// parser's table), never an address.

#include <cstdint>
#include <string_view>

namespace vanterra {

using TreeItem = std::uint64_t;
constexpr TreeItem kNoTreeItem = 0;
// The key of an item that stands for no entry (the volume root item).
constexpr std::int64_t kNoEntryKey = -1;

class ResultTreeSink {
public:
    virtual ~ResultTreeSink() = default;
    // Inserts an item after the last child of `parent` (kNoTreeItem: the top level), with the
    // same normal and selected image; `red` marks a deleted entry.
    virtual TreeItem InsertItem(TreeItem parent, std::u16string_view text, int image, std::int64_t entryKey,
                                bool red) = 0;
    virtual void Expand(TreeItem item) = 0;
    // Replaces the text of an item this sink inserted.
    virtual void SetItemText(TreeItem item, std::u16string_view text) = 0;
    virtual void DeleteAll() = 0;
};

}  // namespace vanterra
