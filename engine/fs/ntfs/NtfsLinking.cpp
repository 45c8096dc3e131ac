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
        const auto count = static_cast<std::int64_t>(m_entries.size());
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
    m_nOrphanIndex = static_cast<std::int64_t>(m_entries.size());
    orphan.ownIndex = m_nOrphanIndex;
    m_entries.push_back(std::move(orphan));

    m_nRootIndex = static_cast<std::int64_t>(m_entries.size());
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].named && !m_entries[i].pseudo && m_entries[i].name == u".") {
            m_nRootIndex = static_cast<std::int64_t>(i);
            break;
        }
    if (!LinksAsDeep()) {
        for (auto& e : m_entries) {
            e.firstChild = e.nextSibling = kNoEntry;
            e.orphan = 0;
        }
        std::vector<std::int64_t> lastChild(m_entries.size(), kNoEntry);
        for (std::size_t i = 0; i < m_entries.size(); ++i) LinkToParent(static_cast<std::int64_t>(i), lastChild);
        // The orphan folder is the root's last child.
        if (ValidIndex(m_nRootIndex)) {
            NtfsEntry& o = m_entries[static_cast<std::size_t>(m_nOrphanIndex)];
            o.parent = m_nRootIndex;
            std::int64_t last = kNoEntry;
            for (std::int64_t c = m_entries[static_cast<std::size_t>(m_nRootIndex)].firstChild; c != kNoEntry;
                 c = m_entries[static_cast<std::size_t>(c)].nextSibling)
                last = c;
            if (last == kNoEntry)
                m_entries[static_cast<std::size_t>(m_nRootIndex)].firstChild = m_nOrphanIndex;
            else
                m_entries[static_cast<std::size_t>(last)].nextSibling = m_nOrphanIndex;
        }
        BreakCycles();
    }
    LinkOrphans();
    return FillTree();
}

void ntfs::LinkToParent(std::int64_t index, std::vector<std::int64_t>& lastChild) {
    NtfsEntry& e = m_entries[static_cast<std::size_t>(index)];
    if (!e.named || e.extension || e.pseudo) return;
    const std::int64_t p = e.parent;
    if (p == index) {
        // The root names itself as its parent; any other such entry has no usable one.
        if (index != m_nRootIndex) e.orphan = 1;
        return;
    }
    // A parent must be a named folder record; the orphan folder stands for no record.
    const NtfsEntry* parentEntry = ValidIndex(p) ? &m_entries[static_cast<std::size_t>(p)] : nullptr;
    if (parentEntry == nullptr || !parentEntry->named || !parentEntry->IsFolder() || parentEntry->extension ||
        parentEntry->pseudo) {
        e.orphan = 1;
        return;
    }
    auto& last = lastChild[static_cast<std::size_t>(p)];
    if (last == kNoEntry)
        m_entries[static_cast<std::size_t>(p)].firstChild = index;
    else
        m_entries[static_cast<std::size_t>(last)].nextSibling = index;
    last = index;
}

void ntfs::BreakCycles() {
    // Entries not reachable from the root or an orphan hang in (or under) a parent cycle:
    // each cycle is cut at the first of its entries in table order, which becomes an orphan.
    const std::size_t size = m_entries.size();
    std::vector<std::uint8_t> reached(size, 0);
    std::vector<std::int64_t> stack;
    auto reach = [&](std::int64_t from) {
        stack.push_back(from);
        while (!stack.empty()) {
            const std::int64_t k = stack.back();
            stack.pop_back();
            if (reached[static_cast<std::size_t>(k)]) continue;
            reached[static_cast<std::size_t>(k)] = 1;
            for (std::int64_t c = m_entries[static_cast<std::size_t>(k)].firstChild; c != kNoEntry;
                 c = m_entries[static_cast<std::size_t>(c)].nextSibling)
                if (!reached[static_cast<std::size_t>(c)]) stack.push_back(c);
        }
    };
    for (std::size_t i = 0; i < size; ++i) {
        const NtfsEntry& e = m_entries[i];
        if (e.named && !e.extension && e.orphan) reach(static_cast<std::int64_t>(i));
    }
    if (ValidIndex(m_nRootIndex)) reach(m_nRootIndex);
    for (std::size_t i = 0; i < size; ++i) {
        if (reached[i] || !m_entries[i].named || m_entries[i].extension || m_entries[i].pseudo) continue;
        // Walk up until an entry repeats: that one lies on the cycle.
        std::int64_t k = static_cast<std::int64_t>(i);
        std::set<std::int64_t> path;
        for (std::size_t steps = 0; steps <= size && path.insert(k).second; ++steps)
            k = m_entries[static_cast<std::size_t>(k)].parent;
        const std::int64_t cut = k;
        NtfsEntry& c = m_entries[static_cast<std::size_t>(cut)];
        NtfsEntry& parent = m_entries[static_cast<std::size_t>(c.parent)];
        if (parent.firstChild == cut) {
            parent.firstChild = c.nextSibling;
        } else {
            for (std::int64_t s = parent.firstChild; s != kNoEntry; s = m_entries[static_cast<std::size_t>(s)].nextSibling)
                if (m_entries[static_cast<std::size_t>(s)].nextSibling == cut) {
                    m_entries[static_cast<std::size_t>(s)].nextSibling = c.nextSibling;
                    break;
                }
        }
        c.nextSibling = kNoEntry;
        c.orphan = 1;
        reach(cut);
    }
}

void ntfs::LinkOrphans() {
    const auto count = static_cast<std::int64_t>(m_entries.size());
    ProgressRange(count);
    // The linking is the scan's last step: the bar ends full, whatever the steps before it left.
    ProgressPosition(count);
    auto pushFront = [this](std::int64_t folder, std::int64_t i) {
        NtfsEntry& f = m_entries[static_cast<std::size_t>(folder)];
        NtfsEntry& e = m_entries[static_cast<std::size_t>(i)];
        e.parent = folder;
        e.nextSibling = f.firstChild;
        f.firstChild = i;
    };
    if (!LinksAsDeep()) {
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].orphan) pushFront(m_nOrphanIndex, static_cast<std::int64_t>(i));
        return;
    }
    // Deep: each file hangs under the last folder found before it on the disk; files before
    // the first folder stay directly under the orphan folder.
    for (auto& e : m_entries) e.firstChild = e.nextSibling = kNoEntry;
    std::int64_t anchor = m_nOrphanIndex;
    std::int64_t folders = 0;
    for (std::size_t k = 0; k < m_entries.size(); ++k) {
        const auto i = static_cast<std::int64_t>(k);
        const NtfsEntry& e = m_entries[k];
        if (i == m_nOrphanIndex || i == m_nRootIndex || !e.named || e.extension) continue;
        m_entries[k].orphan = 1;
        if (!e.IsFolder()) {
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
    for (const std::int64_t key : TopLevelKeys()) {
        const NtfsEntry& e = m_entries[static_cast<std::size_t>(key)];
        InsertTopLevel(e.name, e.IsFolder(), key, e.IsDeleted());
    }
    ExpandRoot();
    return ValidIndex(m_nRootIndex);
}

}  // namespace vanterra
