#include "engine/fs/EntryTable.h"

#include <algorithm>

#include "engine/fs/LinkedChildren.h"

namespace vanterra {

std::u16string_view EntryTable::NameView(std::int64_t key) const {
    if (!Valid(key)) return {};
    const Links& l = At(key);
    if (l.nameLength == 0) return {};
    return std::u16string_view(m_nameChunks[l.nameStart >> kNameChunkBits].get() + (l.nameStart & (kNameChunk - 1)),
                               l.nameLength);
}

std::uint32_t EntryTable::StoreName(std::u16string_view name, std::uint16_t& length) {
    // No name reaches a chunk's length: a longer one (only a rename could bring it) is cut there.
    length = static_cast<std::uint16_t>(std::min<std::size_t>(name.size(), kNameChunk - 1));
    if (length == 0) return 0;
    if (m_nameChunks.empty() || m_nameUsed + length > kNameChunk) {
        // The arena's offsets count 32 bits: a table that filled them keeps no more names.
        if ((m_nameChunks.size() + 1) << kNameChunkBits > UINT32_MAX) {
            length = 0;
            return 0;
        }
        m_nameChunks.push_back(std::make_unique_for_overwrite<char16_t[]>(kNameChunk));
        m_nameUsed = 0;
    }
    const std::size_t start = ((m_nameChunks.size() - 1) << kNameChunkBits) + m_nameUsed;
    std::copy(name.begin(), name.begin() + length, m_nameChunks.back().get() + m_nameUsed);
    m_nameUsed += length;
    return static_cast<std::uint32_t>(start);
}

void EntryTable::SetName(std::int64_t key, std::u16string_view name) {
    if (!Valid(key)) return;
    std::uint16_t length = 0;
    const std::uint32_t start = StoreName(name, length);
    At(key).nameStart = start;
    At(key).nameLength = length;
}

bool EntryTable::AppendLinks(std::u16string_view name, std::uint32_t parent, std::uint8_t flags) {
    if (Full()) return false;
    Links l;
    l.nameStart = StoreName(name, l.nameLength);
    l.parent = parent;
    l.flags = flags;
    m_links.push_back(l);
    return true;
}

void EntryTable::ClearLinksAndNames() {
    m_links.clear();
    m_nameChunks.clear();
    m_nameUsed = 0;
}

void EntryTable::Set(std::int64_t key, std::uint8_t flag, bool on) {
    std::uint8_t& flags = At(key).flags;
    flags = on ? static_cast<std::uint8_t>(flags | flag) : static_cast<std::uint8_t>(flags & ~flag);
}

bool EntryTable::IsDeleted(std::int64_t key) const {
    if (!Valid(key)) return false;
    const Links& e = At(key);
    if ((e.flags & kDeleted) != 0) return true;
    if (m_inheritance == DeletedInheritance::None || (e.flags & kPseudo) != 0 || e.parent == key ||
        !Valid(e.parent))
        return false;
    if (m_inheritance == DeletedInheritance::Files && (e.flags & kFolder) != 0) return false;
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
    ClearLinks();
    // The last child each folder has so far; built and freed here.
    std::vector<std::uint32_t> lastChild(Size(), kNoKey);
    for (std::size_t i = 0; i < Size(); ++i) {
        const std::uint32_t parent = m_links[i].parent;
        if (parent >= Size() || parent == i) continue;
        if (lastChild[parent] == kNoKey)
            m_links[parent].firstChild = static_cast<std::uint32_t>(i);
        else
            m_links[lastChild[parent]].nextSibling = static_cast<std::uint32_t>(i);
        lastChild[parent] = static_cast<std::uint32_t>(i);
    }
}

}  // namespace vanterra
