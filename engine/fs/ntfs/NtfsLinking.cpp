// Linking the table into a tree: each entry under the parent its name gives, cycles cut,
// entries without a usable parent under the orphan folder, and the top level filled.
#include <algorithm>
#include <cstring>
#include <set>

#include "engine/base/NumberText.h"
#include "engine/fs/ntfs/ntfs.h"
#include "engine/fs/ParserTraits.h"

namespace vanterra {
namespace {

// Deep mode nests folders found after this many in the last of them.
constexpr std::int64_t kDeepFolderLimit = 100000;

}  // namespace

bool ntfs::ParseAllEntries() {
    if (m_bMftRunsReady) {
        const auto count = static_cast<std::int64_t>(m_entries.Size());
        ProgressRange(count);
        for (std::int64_t i = 0; i < count; ++i) {
            if (!Continue()) break;
            // A text for every entry is most of this loop's work: none is made with no one to show it.
            if (m_pStatusWnd != nullptr) SetStatus(FormatText(u"parsing MFT entry %d...", {i}));
            ProgressPosition(i);
        }
    }
    ResolveThroughLists();

    NtfsEntry orphan;
    std::memcpy(orphan.signature, "FILE", 4);
    orphan.kind = 'D';
    orphan.name = u"ORPHAN_ENTRY";
    orphan.named = true;
    orphan.pseudo = true;
    orphan.flags = 1;
    m_nOrphanIndex = EntryTable::Wide(Keep(orphan));

    m_nRootIndex = static_cast<std::int64_t>(m_entries.Size());
    for (std::size_t i = 0; i < m_entries.Size(); ++i) {
        const auto key = static_cast<std::int64_t>(i);
        if (Is(key, kNamed) && !Is(key, EntryTable::kPseudo) && m_entries.NameView(key) == u".") {
            m_nRootIndex = key;
            break;
        }
    }
    if (!LinksAsDeep()) {
        m_entries.ClearLinks();
        for (std::size_t i = 0; i < m_entries.Size(); ++i) m_entries.Set(static_cast<std::int64_t>(i), kOrphan, false);
        std::vector<std::uint32_t> lastChild(m_entries.Size(), kNoKey);
        for (std::size_t i = 0; i < m_entries.Size(); ++i) LinkToParent(static_cast<std::int64_t>(i), lastChild);
        // The orphan folder is the root's last child.
        if (ValidIndex(m_nRootIndex) && ValidIndex(m_nOrphanIndex)) {
            m_entries.SetParent(m_nOrphanIndex, static_cast<std::uint32_t>(m_nRootIndex));
            std::uint32_t last = kNoKey;
            for (std::uint32_t c = m_entries.FirstChild(m_nRootIndex); c != kNoKey; c = m_entries.NextSibling(c)) last = c;
            if (last == kNoKey)
                m_entries.SetFirstChild(m_nRootIndex, static_cast<std::uint32_t>(m_nOrphanIndex));
            else
                m_entries.SetNextSibling(last, static_cast<std::uint32_t>(m_nOrphanIndex));
        }
        BreakCycles();
    }
    LinkOrphans();
    return FillTree();
}

void ntfs::LinkToParent(std::int64_t index, std::vector<std::uint32_t>& lastChild) {
    if (!Is(index, kNamed) || Is(index, kExtension) || Is(index, EntryTable::kPseudo)) return;
    const std::uint32_t p = m_entries.Parent(index);
    if (p == index) {
        // The root names itself as its parent; any other such entry has no usable one.
        if (index != m_nRootIndex) m_entries.Set(index, kOrphan, true);
        return;
    }
    // A parent must be a named folder record; the orphan folder stands for no record.
    if (!ValidIndex(p) || !Is(p, kNamed) || !m_entries.IsFolder(p) || Is(p, kExtension) || Is(p, EntryTable::kPseudo)) {
        m_entries.Set(index, kOrphan, true);
        return;
    }
    std::uint32_t& last = lastChild[p];
    if (last == kNoKey)
        m_entries.SetFirstChild(p, static_cast<std::uint32_t>(index));
    else
        m_entries.SetNextSibling(last, static_cast<std::uint32_t>(index));
    last = static_cast<std::uint32_t>(index);
}

void ntfs::BreakCycles() {
    // Entries not reachable from the root or an orphan hang in (or under) a parent cycle:
    // each cycle is cut at the first of its entries in table order, which becomes an orphan.
    const std::size_t size = m_entries.Size();
    std::vector<std::uint8_t> reached(size, 0);
    std::vector<std::uint32_t> stack;
    auto reach = [&](std::uint32_t from) {
        stack.push_back(from);
        while (!stack.empty()) {
            const std::uint32_t k = stack.back();
            stack.pop_back();
            if (reached[k]) continue;
            reached[k] = 1;
            for (std::uint32_t c = m_entries.FirstChild(k); c != kNoKey; c = m_entries.NextSibling(c))
                if (!reached[c]) stack.push_back(c);
        }
    };
    for (std::size_t i = 0; i < size; ++i) {
        const auto key = static_cast<std::int64_t>(i);
        if (Is(key, kNamed) && !Is(key, kExtension) && Is(key, kOrphan)) reach(static_cast<std::uint32_t>(i));
    }
    if (ValidIndex(m_nRootIndex)) reach(static_cast<std::uint32_t>(m_nRootIndex));
    for (std::size_t i = 0; i < size; ++i) {
        const auto key = static_cast<std::int64_t>(i);
        if (reached[i] || !Is(key, kNamed) || Is(key, kExtension) || Is(key, EntryTable::kPseudo)) continue;
        // Walk up until an entry repeats: that one lies on the cycle.
        std::uint32_t k = static_cast<std::uint32_t>(i);
        std::set<std::uint32_t> path;
        for (std::size_t steps = 0; steps <= size && path.insert(k).second; ++steps) k = m_entries.Parent(k);
        const std::uint32_t cut = k;
        const std::uint32_t parent = m_entries.Parent(cut);
        if (m_entries.FirstChild(parent) == cut) {
            m_entries.SetFirstChild(parent, m_entries.NextSibling(cut));
        } else {
            for (std::uint32_t s = m_entries.FirstChild(parent); s != kNoKey; s = m_entries.NextSibling(s))
                if (m_entries.NextSibling(s) == cut) {
                    m_entries.SetNextSibling(s, m_entries.NextSibling(cut));
                    break;
                }
        }
        m_entries.SetNextSibling(cut, kNoKey);
        m_entries.Set(cut, kOrphan, true);
        reach(cut);
    }
}

void ntfs::LinkOrphans() {
    const auto count = static_cast<std::int64_t>(m_entries.Size());
    ProgressRange(count);
    // The linking is the scan's last step: the bar ends full, whatever the steps before it left.
    ProgressPosition(count);
    if (!ValidIndex(m_nOrphanIndex)) return;
    auto pushFront = [this](std::int64_t folder, std::int64_t i) {
        m_entries.SetParent(i, static_cast<std::uint32_t>(folder));
        m_entries.SetNextSibling(i, m_entries.FirstChild(folder));
        m_entries.SetFirstChild(folder, static_cast<std::uint32_t>(i));
    };
    if (!LinksAsDeep()) {
        for (std::size_t i = 0; i < m_entries.Size(); ++i)
            if (Is(static_cast<std::int64_t>(i), kOrphan)) pushFront(m_nOrphanIndex, static_cast<std::int64_t>(i));
        return;
    }
    // Deep: each file hangs under the last folder found before it on the disk; files before
    // the first folder stay directly under the orphan folder.
    m_entries.ClearLinks();
    std::int64_t anchor = m_nOrphanIndex;
    std::int64_t folders = 0;
    for (std::size_t k = 0; k < m_entries.Size(); ++k) {
        const auto i = static_cast<std::int64_t>(k);
        if (i == m_nOrphanIndex || i == m_nRootIndex || !Is(i, kNamed) || Is(i, kExtension)) continue;
        m_entries.Set(i, kOrphan, true);
        if (!m_entries.IsFolder(i)) {
            pushFront(anchor, i);
        } else if (folders <= kDeepFolderLimit) {
            pushFront(m_nOrphanIndex, i);
            anchor = i;
            ++folders;
        } else {
            pushFront(anchor, i);
        }
    }
}

std::vector<std::int64_t> ntfs::TopLevelKeys() const {
    std::vector<std::int64_t> keys;
    if (!ValidIndex(m_nOrphanIndex)) return keys;
    bool orphanSeen = false;
    if (!LinksAsDeep() && ValidIndex(m_nRootIndex)) {
        keys = Children(m_nRootIndex);
        orphanSeen = std::find(keys.begin(), keys.end(), m_nOrphanIndex) != keys.end();
    }
    if (!orphanSeen) keys.push_back(m_nOrphanIndex);
    return keys;
}

bool ntfs::LinksAsDeep() const { return m_nScanMode == static_cast<std::int32_t>(ScanMode::Deep) || m_bDeepLinking; }

bool ntfs::FillTree() {
    for (const std::int64_t key : TopLevelKeys())
        InsertTopLevel(m_entries.NameView(key), m_entries.IsFolder(key), key, m_entries.IsDeleted(key));
    ExpandRoot();
    return ValidIndex(m_nRootIndex);
}

}  // namespace vanterra
