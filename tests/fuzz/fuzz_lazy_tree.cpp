// Opens folders of a result tree over a random link table, in a random order of label clicks,
// expansions, double-clicks and list ticks. Links may point anywhere: into cycles, at their own
// folder, past the table or below zero. Every step must end, insert each child at most once per
// opening, and keep the tree within what the table can give. The NTFS parser's view walks the
// same table and must give the same children.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/fs/LinkedChildren.h"
#include "engine/fs/ntfs/ntfs.h"
#include "engine/scan/LazyTreeController.h"
#include "tests/support/LazyTreeFakes.h"

namespace {

using namespace vanterra;
using namespace vanterra::test::lazytree;

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_at >= m_size; }
    std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // Mostly inside a table of `count`, sometimes just past it, sometimes far outside.
    std::int64_t Link(std::int64_t count) {
        const std::uint8_t b = Byte();
        if (b == 0xFF) return -1;
        if (b == 0xFE) return INT64_MAX;
        if (b == 0xFD) return INT64_MIN;
        return static_cast<std::int64_t>(b) % (count + 2) - 1;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::int64_t count = in.Byte() % 48 + 1;
    std::vector<FakeEntry> entries;
    ntfs parser;
    for (std::int64_t k = 0; k < count; ++k) {
        const std::uint8_t flags = in.Byte();
        FakeEntry e;
        e.name = (flags & 8) ? std::u16string() : u"e" + std::u16string(1, static_cast<char16_t>(u'A' + k));
        e.folder = (flags & 1) != 0;
        e.deleted = (flags & 2) != 0;
        e.record = (flags & 4) == 0;
        e.firstChild = in.Link(count);
        e.nextSibling = in.Link(count);
        NtfsEntry n;
        std::memcpy(n.signature, e.record ? "FILE" : "BAAD", 4);
        n.name = e.name;
        n.kind = e.folder ? 'D' : 0;
        n.flags = e.deleted ? 0 : 1;
        parser.Keep(n);
        parser.m_entries.SetFirstChild(k, EntryTable::KeyOf(e.firstChild));
        parser.m_entries.SetNextSibling(k, EntryTable::KeyOf(e.nextSibling));
        entries.push_back(std::move(e));
    }
    const FakeView view(entries);

    // The shared walker: distinct keys inside the table, never the folder itself, the parser agreeing.
    for (std::int64_t k = -1; k <= count; ++k) {
        const std::vector<std::int64_t> children = view.Children(k);
        if (static_cast<std::int64_t>(children.size()) > count) __builtin_trap();
        std::vector<bool> seen(static_cast<std::size_t>(count), false);
        for (const std::int64_t c : children) {
            if (c < 0 || c >= count || c == k || seen[static_cast<std::size_t>(c)]) __builtin_trap();
            seen[static_cast<std::size_t>(c)] = true;
        }
        if (parser.Children(k) != children) __builtin_trap();
        if (parser.HasChildren(k) != !children.empty()) __builtin_trap();
        if (parser.IsRecord(k) != view.IsRecord(k)) __builtin_trap();
    }

    FakeTree tree;
    FakeList list;
    FakeIcons icons;
    LazyTreeController controller(tree, list, icons);
    const std::uint8_t mode = in.Byte();
    controller.SetView(&view,
                       (mode & 1) ? ExpansionList::ClearWhenChildren
                                  : ExpansionList::Keep,
                       (mode & 2) ? ChildCheck::Clear : ChildCheck::FromFolder);
    const std::int64_t top = in.Byte() % count + 1;
    for (std::int64_t k = 0; k < top; ++k) tree.AddTopLevel(view.Name(k), kFakeFolderIcon, k);
    tree.onExpand = [&controller](TreeItem item) { controller.OnExpanding(item); };
    controller.AddTopLevelPlaceholders();

    int steps = 0;
    while (!in.Empty() && steps++ < 256) {
        const std::uint8_t op = in.Byte();
        const TreeItem item = static_cast<TreeItem>(in.Byte()) % (tree.Size() + 1);  // 0: no item
        if (item != kNoTreeItem && tree.N(item).deleted) continue;
        const std::size_t before = tree.Size();
        switch (op % 5) {
        case 0: controller.OnLabelClick(item); break;
        case 1: controller.OnExpanding(item); break;
        case 2: {
            const std::int64_t key = controller.OnDoubleClick(item);
            if (key != kNoEntryKey && (!view.IsRecord(key) || view.IsFolder(key))) __builtin_trap();
            break;
        }
        case 3: controller.OnListBoxClick(item, op & 0x10 ? 1 : 2); break;
        case 4: controller.SetSearchResultsShown((op & 0x10) != 0); break;
        }
        // One opening inserts at most the table's worth of children plus a placeholder each;
        // a double-click also opens each new folder child once through the tree's expansion.
        const auto bound = static_cast<std::size_t>(2 * count) * static_cast<std::size_t>(count + 1);
        if (tree.Size() - before > bound) __builtin_trap();
        if (!tree.UpdateBalanced() || tree.insertsOutsideUpdate != 0) __builtin_trap();
        for (const auto& row : list.rows)
            if (row.item == kNoTreeItem || row.item > tree.Size()) __builtin_trap();
    }
    return 0;
}
