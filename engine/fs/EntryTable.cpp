/*
 * Keeps the tree of a volume's entries as parent, first-child and next-sibling indexes in one
 * table. AppendLinks records only the parent; LinkByParent can then build the child links, which
 * Children and HasChildren follow. Names sit in an arena, so a rename only replaces a reference.
 */
#include "engine/fs/EntryTable.h"

#include "engine/fs/LinkedChildren.h"

namespace vanterra {

std::u16string_view EntryTable::NameView(std::int64_t key) const {
    return Valid(key) ? m_names.Get(At(key).name) : std::u16string_view();
}

void EntryTable::SetName(std::int64_t key, std::u16string_view name) {
    if (Valid(key)) At(key).name = m_names.Add(name);
}

bool EntryTable::AppendLinks(std::u16string_view name, std::uint32_t parent, std::uint8_t flags) {
    // Tested before the name is added, so a refused entry leaves the arena untouched.
    if (Full()) return false;
    Links l;
    l.name = m_names.Add(name);
    l.parent = parent;
    l.flags = flags;
    m_links.push_back(l);
    return true;
}

void EntryTable::ClearLinksAndNames() {
    m_links.clear();
    m_names.Clear();
}

void EntryTable::Set(std::int64_t key, std::uint8_t flag, bool on) {
    // At does not check the key, so the caller must pass a valid one.
    std::uint8_t& flags = At(key).flags;
    flags = on ? static_cast<std::uint8_t>(flags | flag) : static_cast<std::uint8_t>(flags & ~flag);
}

bool EntryTable::IsDeleted(std::int64_t key) const {
    if (!Valid(key)) return false;
    const Links& e = At(key);
    if ((e.flags & kDeleted) != 0) return true;
    // A pseudo folder, an entry that is its own parent, or one whose parent lies outside the table
    // has only its own mark.
    if (m_inheritance == DeletedInheritance::None || (e.flags & kPseudo) != 0 || e.parent == key ||
        !Valid(e.parent))
        return false;
    if (m_inheritance == DeletedInheritance::Files && (e.flags & kFolder) != 0) return false;
    // Reads the parent's own flag rather than calling IsDeleted, so a mark passes down one level
    // only.
    return Has(e.parent, kDeleted);
}

std::vector<std::int64_t> EntryTable::Children(std::int64_t key) const {
    if (!Valid(key)) return {};
    return LinkedChildren(key, Wide(At(key).firstChild), static_cast<std::int64_t>(Size()),
                          [this](std::int64_t c) { return Wide(At(c).nextSibling); });
}

bool EntryTable::HasChildren(std::int64_t key) const {
    if (!Valid(key)) return false;
    const std::uint32_t first = At(key).firstChild;
    // A first child equal to the entry itself counts as none.
    return Valid(first) && first != key;
}

std::vector<std::int64_t> EntryTable::KeysUnder(std::uint32_t folder) const {
    std::vector<std::int64_t> keys;
    for (std::size_t i = 0; i < Size(); ++i)
        if (m_links[i].parent == folder && i != folder) keys.push_back(static_cast<std::int64_t>(i));
    return keys;
}

void EntryTable::ClearLinks() {
    for (std::size_t i = 0; i < Size(); ++i) m_links[i].firstChild = m_links[i].nextSibling = kNoKey;
}

void EntryTable::LinkByParent() {
    // The loop writes only the links it needs, so without this a last child would keep its old
    // sibling.
    ClearLinks();
    // The last child each folder has so far; built and freed here.
    std::vector<std::uint32_t> lastChild(Size(), kNoKey);
    for (std::size_t i = 0; i < Size(); ++i) {
        const std::uint32_t parent = m_links[i].parent;
        if (parent >= Size() || parent == i) continue;
        // With entries 1, 2 and 3 under 0, the first child of 0 becomes 1, then 1 links to 2 and 2
        // to 3.
        if (lastChild[parent] == kNoKey)
            m_links[parent].firstChild = static_cast<std::uint32_t>(i);
        else
            m_links[lastChild[parent]].nextSibling = static_cast<std::uint32_t>(i);
        lastChild[parent] = static_cast<std::uint32_t>(i);
    }
}

}  // namespace vanterra
