#pragma once
// The entry table of a parser that keeps its entries in one table keyed by index (FAT16, FAT32,
// exFAT, NTFS): for every entry its name, its parent, the first-child and next-sibling links
// and the flags the views ask, with the parser's own fields beside it in a table of the same
// length (EntryTableOf). Names live in the name arena and links are 32-bit indexes, and both
// grow a chunk at a time, so a volume of millions of entries costs a few dozen bytes
// an entry plus its name, and growing never holds two copies of the table.
//
// Keys are indices 0 .. Size()-1; kNoKey is "none" for every link.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fs/ChunkedArray.h"
#include "engine/fs/NameArena.h"

namespace vanterra {

constexpr std::uint32_t kNoKey = UINT32_MAX;

// How a deleted folder's mark reaches the entries it holds, for the views.
enum class DeletedInheritance : std::uint8_t {
    None,     // an entry is deleted by its own mark alone
    Files,    // a file in a deleted folder is deleted too
    Entries,  // every entry in a deleted folder is, but the pseudo folders
};

class EntryTable {
public:
    enum Flag : std::uint8_t {
        kFolder = 1,
        kDeleted = 2,    // the entry's own deleted mark
        kPseudo = 4,     // a folder the parser made ("DUMMY ENTRY", "ORPHAN ENTRY"), no slot behind it
        kNotRecord = 8,  // a slot of the table the views do not show (IsRecord is false)
        kParserBit1 = 16,
        kParserBit2 = 32,
        kParserBit3 = 64,
        kParserBit4 = 128,
    };

    // The largest number of entries: a key fits 32 bits, kNoKey aside.
    static constexpr std::size_t kMaxEntries = UINT32_MAX - 1;

    explicit EntryTable(DeletedInheritance inheritance) : m_inheritance(inheritance) {}

    std::size_t Size() const { return m_links.size(); }
    bool Empty() const { return m_links.empty(); }
    bool Full() const { return m_links.size() >= kMaxEntries; }
    bool Valid(std::int64_t key) const { return key >= 0 && key < static_cast<std::int64_t>(m_links.size()); }

    std::u16string Name(std::int64_t key) const { return std::u16string(NameView(key)); }
    std::u16string_view NameView(std::int64_t key) const;
    // A new name; the old one's units stay unused in the arena.
    void SetName(std::int64_t key, std::u16string_view name);

    bool Has(std::int64_t key, std::uint8_t flag) const { return (At(key).flags & flag) != 0; }
    void Set(std::int64_t key, std::uint8_t flag, bool on);
    // A parent, link or key given as a 64-bit number: outside the table's keys it is kNoKey.
    static std::uint32_t KeyOf(std::int64_t key) {
        return key >= 0 && key < static_cast<std::int64_t>(kNoKey) ? static_cast<std::uint32_t>(key) : kNoKey;
    }
    // kNoKey as -1, for the callers that count in 64 bits.
    static std::int64_t Wide(std::uint32_t key) { return key == kNoKey ? -1 : std::int64_t{key}; }
    std::uint32_t Parent(std::int64_t key) const { return At(key).parent; }
    void SetParent(std::int64_t key, std::uint32_t parent) { At(key).parent = parent; }
    std::uint32_t FirstChild(std::int64_t key) const { return At(key).firstChild; }
    std::uint32_t NextSibling(std::int64_t key) const { return At(key).nextSibling; }
    void SetFirstChild(std::int64_t key, std::uint32_t child) { At(key).firstChild = child; }
    void SetNextSibling(std::int64_t key, std::uint32_t sibling) { At(key).nextSibling = sibling; }

    // What the views ask, the same for every parser that keeps this table.
    bool IsFolder(std::int64_t key) const { return Valid(key) && Has(key, kFolder); }
    bool IsRecord(std::int64_t key) const { return Valid(key) && !Has(key, kNotRecord); }
    // Its own mark, or the mark of the folder that holds it as the inheritance says.
    bool IsDeleted(std::int64_t key) const;
    // The children in link order, as LinkedChildren walks them.
    std::vector<std::int64_t> Children(std::int64_t key) const;
    bool HasChildren(std::int64_t key) const;
    // The entries whose parent is `folder`, in key order, `folder` itself left out.
    std::vector<std::int64_t> KeysUnder(std::uint32_t folder) const;

    // First-child and next-sibling links from the parents, in one pass: each entry goes behind
    // the last child its parent has so far, so children come in key order. An entry whose parent
    // lies outside the table, or is the entry itself, is nobody's child.
    void LinkByParent();
    void ClearLinks();

protected:
    struct Links {
        std::uint32_t parent = kNoKey;
        std::uint32_t firstChild = kNoKey;
        std::uint32_t nextSibling = kNoKey;
        NameArena::Ref name;
        std::uint8_t flags = 0;
    };
    // A million entries pay this for their links: it must not grow.
    static_assert(sizeof(Links) <= 20);

    Links& At(std::int64_t key) { return m_links[static_cast<std::size_t>(key)]; }
    const Links& At(std::int64_t key) const { return m_links[static_cast<std::size_t>(key)]; }
    // Appends an entry's common part; false when the table is full.
    bool AppendLinks(std::u16string_view name, std::uint32_t parent, std::uint8_t flags);
    void ClearLinksAndNames();
    void DropLast() { m_links.pop_back(); }

private:
    ChunkedArray<Links> m_links;
    NameArena m_names;
    DeletedInheritance m_inheritance;
};

// The table with the parser's own fields of each entry (`Own`, a small struct) beside it.
template <typename Own>
class EntryTableOf : public EntryTable {
public:
    explicit EntryTableOf(DeletedInheritance inheritance) : EntryTable(inheritance) {}

    // Appends an entry and returns its key; kNoKey when the table is full.
    std::uint32_t Append(std::u16string_view name, std::uint32_t parent, std::uint8_t flags, const Own& own) {
        if (!AppendLinks(name, parent, flags)) return kNoKey;
        m_own.push_back(own);
        return static_cast<std::uint32_t>(m_own.size() - 1);
    }
    void PopBack() {
        DropLast();
        m_own.pop_back();
    }
    void Clear() {
        ClearLinksAndNames();
        m_own.clear();
    }
    Own& Fields(std::int64_t key) { return m_own[static_cast<std::size_t>(key)]; }
    const Own& Fields(std::int64_t key) const { return m_own[static_cast<std::size_t>(key)]; }
    // Drops every entry `keep` refuses, the others moving down in key order; parents and links
    // are left as they were.
    template <typename Keep>
    void KeepOnly(Keep keep) {
        std::size_t to = 0;
        for (std::size_t from = 0; from < Size(); ++from) {
            if (!keep(static_cast<std::int64_t>(from))) continue;
            if (to != from) {
                At(static_cast<std::int64_t>(to)) = At(static_cast<std::int64_t>(from));
                m_own[to] = m_own[from];
            }
            ++to;
        }
        while (Size() > to) PopBack();
    }
    // Moves the entries so that new key i holds old key order[i] (`order` is a permutation),
    // cycle by cycle; links are left as they were and must be made again.
    void ReorderEntries(const std::vector<std::uint32_t>& order) {
        std::vector<bool> placed(order.size(), false);
        for (std::size_t start = 0; start < order.size(); ++start) {
            if (placed[start] || order[start] == start) continue;
            const Links links = At(static_cast<std::int64_t>(start));
            const Own own = m_own[start];
            std::size_t at = start;
            for (; order[at] != start; at = order[at]) {
                At(static_cast<std::int64_t>(at)) = At(order[at]);
                m_own[at] = m_own[order[at]];
                placed[at] = true;
            }
            At(static_cast<std::int64_t>(at)) = links;
            m_own[at] = own;
            placed[at] = true;
        }
    }

private:
    ChunkedArray<Own> m_own;
};

}  // namespace vanterra
