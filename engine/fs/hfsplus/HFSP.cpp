// The catalog as the pages and walks see it: links, the top level, row texts.
#include "engine/fs/hfsplus/HFSP.h"

#include <algorithm>

#include "engine/base/NumberText.h"
#include "engine/base/Utf16.h"
#include "engine/fs/LinkedChildren.h"
#include "engine/fs/RowTexts.h"

namespace vanterra {

HFSP::HFSP() : m_localTime(SystemLocalTime()) {}

HFSP::~HFSP() = default;

std::size_t HFSP::Slot(std::int64_t key) const {
    // m_entries and m_cnids run in parallel, except that the orphan folder is a last record
    // without a CNID. With 10 CNIDs and 11 records it is slot 10; with equal lengths there is no
    // such folder.
    if (key == kOrphanCnid) return m_entries.size() > m_cnids.size() ? m_cnids.size() : SortedKeys::kAbsent;
    return m_cnids.Find(key);
}

std::int64_t HFSP::KeyAt(std::size_t slot) const {
    // The reverse of Slot: the one record past the CNIDs answers with the orphan key.
    return slot < m_cnids.size() ? std::int64_t{m_cnids[slot]} : kOrphanCnid;
}

// The pointer leads into the table, and LinkTree's insert moves records, so it must not be kept
// across that call.
const HfsEntry* HFSP::Find(std::int64_t cnid) const {
    const std::size_t slot = Slot(cnid);
    return slot != SortedKeys::kAbsent ? &m_entries[slot] : nullptr;
}

std::int64_t HFSP::ParentOf(std::int64_t cnid) const {
    const HfsEntry* record = Find(cnid);
    if (record == nullptr) return 0;
    // An orphaned record still holds the parent number it was read with; the flag overrides it
    // here so the view agrees with the chain it was linked into.
    return record->orphaned ? kOrphanCnid : std::int64_t{record->parent};
}

void HFSP::SortByCnid() {
    // Each CNID's first record, in CNID order: the position each record moves to.
    std::vector<std::uint64_t> order(m_entries.size());
    // CNID in the high half and record number in the low half: CNID 20 at record 3 is
    // 0x1400000003. Sorting then orders by CNID, and among equal CNIDs the earliest record comes
    // first and is the one kept.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = (std::uint64_t{m_cnids[i]} << 32) | i;
    std::sort(order.begin(), order.end());
    std::vector<std::uint32_t> from;
    from.reserve(order.size());
    std::vector<std::uint32_t> dropped;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto slot = static_cast<std::uint32_t>(order[i] & 0xFFFFFFFF);
        // CNIDs 30, 20, 20 sort as records 1, 2, 0; record 2 repeats CNID 20 and is dropped,
        // leaving 1, 0.
        if (i > 0 && order[i] >> 32 == order[i - 1] >> 32)
            dropped.push_back(slot);
        else
            from.push_back(slot);
    }
    order = {};
    const std::size_t kept = from.size();
    // The dropped records go to the end so that every slot appears exactly once. The cycles below
    // close only over such a full permutation, and the cut to the kept length then removes the
    // duplicates.
    from.insert(from.end(), dropped.begin(), dropped.end());
    dropped = {};
    // Moved in place, cycle by cycle, so the table is never held twice.
    std::vector<std::uint32_t>& cnids = m_cnids.Keys();
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (from[i] == i) continue;
        // A copy, not a reference: slot i is overwritten first, and its old content is needed to
        // close the cycle.
        const HfsEntry entry = m_entries[i];
        const std::uint32_t cnid = cnids[i];
        std::size_t at = i;
        // With 1, 0, 2, slot 0 takes record 1, then slot 1 takes the saved record 0. Each finished
        // slot is set to point at itself, so the outer loop passes over it later.
        while (from[at] != i) {
            const std::size_t next = from[at];
            m_entries[at] = m_entries[next];
            cnids[at] = cnids[next];
            from[at] = static_cast<std::uint32_t>(at);
            at = next;
        }
        m_entries[at] = entry;
        cnids[at] = cnid;
        from[at] = static_cast<std::uint32_t>(at);
    }
    m_entries.truncate(kept);
    cnids.resize(kept);
    // The keys were changed directly through Keys, so the lookup is rebuilt before the next Find.
    m_cnids.Index();
}

std::uint32_t HFSP::LinkParent(std::size_t slot) const {
    // The root and its parent are never anyone's child, whatever their keys say.
    const std::int64_t cnid = KeyAt(slot);
    if (cnid == kRootCnid || cnid == kRootParentCnid || cnid == kOrphanCnid) return kNoHfsSlot;
    const std::size_t parent = m_cnids.Find(m_entries[slot].parent);
    // The absent test must stay first, as it guards the index. A parent that is a file, or the
    // record itself, counts as no parent.
    if (parent == SortedKeys::kAbsent || !m_entries[parent].IsFolder() || parent == slot) return kNoHfsSlot;
    return static_cast<std::uint32_t>(parent);
}

// Expects one parent slot per record, with files at kNoHfsSlot. After it, following parents from
// any folder comes to an end.
void HFSP::CutParentLoops(std::vector<std::uint32_t>& parents) const {
    // Folders whose parent chain comes back to them: each chain is walked once, and the link
    // that closes a loop is cut.
    enum : std::uint8_t { kUnseen, kOnPath, kDone };
    std::vector<std::uint8_t> state(parents.size(), kUnseen);
    std::vector<std::uint32_t> path;
    for (std::size_t folder = 0; folder < parents.size(); ++folder) {
        if (!m_entries[folder].IsFolder()) continue;
        path.clear();
        std::size_t at = folder;
        // Stops at a folder without a parent or at one already visited, so each folder joins a
        // path once and the work stays linear.
        while (parents[at] != kNoHfsSlot && state[at] == kUnseen) {
            state[at] = kOnPath;
            path.push_back(static_cast<std::uint32_t>(at));
            at = parents[at];
        }
        // Earlier paths are all marked done, so kOnPath can only mean this path. For 5 in 7, 7 in
        // 9 and 9 in 5, the walk from 5 returns to 5 and the link of 9, the last on the path, is
        // cut.
        if (!path.empty() && state[at] == kOnPath) parents[path.back()] = kNoHfsSlot;
        for (const std::uint32_t p : path) state[p] = kDone;
    }
}

// Needs the table sorted by CNID with one record each, as SortByCnid leaves it. The chains are
// built from slot numbers, so records must not move afterwards.
bool HFSP::LinkTree() {
    SetStatus(u"Maintaining Parent Child....");
    ProgressRange(static_cast<std::int64_t>(m_entries.size()));
    if (m_entries.empty()) return true;
    if (m_cnids.Find(kRootCnid) == SortedKeys::kAbsent) {
        // The root item stands for the root folder even when its record is lost.
        HfsEntry root;
        root.type = 1;
        root.parent = kRootParentCnid;
        std::vector<std::uint32_t>& cnids = m_cnids.Keys();
        // Key and record go in at the same position to keep both arrays parallel and sorted. This
        // happens before any slot number is stored, because every later slot shifts by one.
        const auto at = std::lower_bound(cnids.begin(), cnids.end(), static_cast<std::uint32_t>(kRootCnid)) - cnids.begin();
        cnids.insert(cnids.begin() + at, static_cast<std::uint32_t>(kRootCnid));
        m_entries.insert(static_cast<std::size_t>(at), root);
        m_cnids.Index();
    }
    // Only folders hold children, so only their links can close a loop.
    std::vector<std::uint32_t> folderParents(m_entries.size(), kNoHfsSlot);
    for (std::size_t slot = 0; slot < m_entries.size(); ++slot)
        if (m_entries[slot].IsFolder()) folderParents[slot] = LinkParent(slot);
    // Done before linking: folders in a loop would hang only on each other and could not be
    // reached from the root.
    CutParentLoops(folderParents);

    ScanStep step(*this);
    const auto total = static_cast<std::int64_t>(m_entries.size());
    std::int64_t i = 0;
    std::vector<std::uint32_t> orphans;
    // Ascending CNIDs, each put first in its folder's chain: children come in descending order.
    for (std::size_t slot = 0; slot < m_entries.size(); ++slot) {
        // Deep linking runs to its end at once; the catalog's own is a long loop.
        if (!m_bDeepMode && !step.Continue()) break;
        ++i;
        if (!m_bDeepMode) {
            SetStatus(FormatText(u"Maintaining Parent Child for record %d of %d....", {i - 1, total}));
            ProgressPosition(i);
        }
        HfsEntry& record = m_entries[slot];
        const std::uint32_t parent = record.IsFolder() ? folderParents[slot] : LinkParent(slot);
        // In the catalog's own mode a record without a usable parent is simply left out of the
        // tree. Deep mode gathers it for the orphan folder, except for the root and its parent.
        if (parent == kNoHfsSlot) {
            const std::int64_t cnid = KeyAt(slot);
            if (m_bDeepMode && cnid != kRootCnid && cnid != kRootParentCnid) orphans.push_back(static_cast<std::uint32_t>(slot));
            continue;
        }
        HfsEntry& folder = m_entries[parent];
        // Putting each record first needs no search for the chain's end: 20, 21, 25 in one folder
        // give the chain 25, 21, 20.
        record.nextSibling = folder.firstChild;
        folder.firstChild = static_cast<std::uint32_t>(slot);
    }
    if (!orphans.empty()) {
        HfsEntry orphan;
        orphan.type = 1;
        orphan.parent = kRootCnid;
        orphan.name = m_names.Add(u"ORPHAN_ENTRY");
        // The slot is the current size because the record is pushed last, after the references
        // into the table are done with. No CNID is added for it, which is how Slot recognises it.
        const auto orphanSlot = static_cast<std::uint32_t>(m_entries.size());
        for (const std::uint32_t slot : orphans) {
            HfsEntry& record = m_entries[slot];
            record.orphaned = true;
            record.nextSibling = orphan.firstChild;
            orphan.firstChild = slot;
        }
        // The root is certain to be found, having been inserted above if it was missing.
        HfsEntry& root = m_entries[m_cnids.Find(kRootCnid)];
        // It goes in front of all other children, so it becomes the last item once TopLevelKeys
        // turns the order round.
        orphan.nextSibling = root.firstChild;
        root.firstChild = orphanSlot;
        m_entries.push_back(orphan);
    }
    // Also returned after an early stop; the records not yet reached are then in no folder's
    // chain.
    return true;
}

bool HFSP::FillTree() {
    std::int64_t i = 0;
    for (const std::int64_t key : TopLevelKeys()) {
        // Each key comes from a linked slot, so Find cannot return null here.
        const HfsEntry& record = *Find(key);
        SetStatus(FormatText(record.IsFolder() ? u"found folder at Node %lld" : u"found file at Node %lld", {i++}));
        InsertTopLevel(m_names.Get(record.name), record.IsFolder(), key, false);
    }
    ExpandRoot();
    return true;
}

std::vector<std::int64_t> HFSP::TopLevelKeys() const {
    // Chains run from the highest CNID down. Reversed, 25, 21, 20 shows as 20, 21, 25, with the
    // orphan folder, if there is one, at the end.
    std::vector<std::int64_t> keys = Children(kRootCnid);
    std::reverse(keys.begin(), keys.end());
    return keys;
}

bool HFSP::IsRecord(std::int64_t key) const { return Slot(key) != SortedKeys::kAbsent; }

std::vector<std::int64_t> HFSP::Children(std::int64_t key) const {
    const std::size_t slot = Slot(key);
    if (slot == SortedKeys::kAbsent) return {};
    const std::uint32_t first = m_entries[slot].firstChild;
    // The walk works in slots with -1 as its end; the results are turned into keys afterwards,
    // since callers know records only by key.
    std::vector<std::int64_t> children = LinkedChildren(
        static_cast<std::int64_t>(slot), first == kNoHfsSlot ? -1 : std::int64_t{first},
        static_cast<std::int64_t>(m_entries.size()), [this](std::int64_t s) {
            const std::uint32_t next = m_entries[static_cast<std::size_t>(s)].nextSibling;
            return next == kNoHfsSlot ? std::int64_t{-1} : std::int64_t{next};
        });
    for (std::int64_t& child : children) child = KeyAt(static_cast<std::size_t>(child));
    return children;
}

bool HFSP::HasChildren(std::int64_t key) const {
    const std::size_t slot = Slot(key);
    if (slot == SortedKeys::kAbsent) return false;
    const std::uint32_t first = m_entries[slot].firstChild;
    // Looks at the first link alone, without building the list. A record naming itself as its
    // first child counts as having none.
    return first != kNoHfsSlot && first != slot;
}

std::u16string HFSP::Name(std::int64_t key) const {
    const HfsEntry* record = Find(key);
    return record != nullptr ? std::u16string(m_names.Get(record->name)) : std::u16string();
}

bool HFSP::IsFolder(std::int64_t key) const {
    const HfsEntry* record = Find(key);
    return record != nullptr && record->IsFolder();
}

bool HFSP::IsFile(std::int64_t key) const {
    const HfsEntry* record = Find(key);
    // A file whose parent number is 0 is not offered as a file.
    return record != nullptr && record->IsFile() && ParentOf(key) > 0;
}

bool HFSP::IsDeleted(std::int64_t) const { return false; }

std::int64_t HFSP::Size(std::int64_t key) const {
    const HfsEntry* record = Find(key);
    if (record == nullptr || !record->IsFile()) return 0;
    // The stored size is unsigned; one of 2^63 or more would turn negative, so it is held at the
    // largest signed value.
    return static_cast<std::int64_t>(std::min<std::uint64_t>(record->logicalSize, INT64_MAX));
}

void HFSP::Rename(std::int64_t key, std::u16string name) {
    const std::size_t slot = Slot(key);
    // Links and order rest on slots and CNIDs, so a new name moves nothing in the tree. An unknown
    // key is ignored.
    if (slot != SortedKeys::kAbsent) m_entries[slot].name = m_names.Add(name);
}

std::u16string HFSP::SaveName(std::int64_t key) const { return TrimWhiteSpace(Name(key)); }

EntryColumnTexts HFSP::GetTimesText(std::int64_t key) const {
    EntryColumnTexts texts;
    const HfsEntry* record = Find(key);
    // Folders get empty columns, as does an unknown key.
    if (record == nullptr || !record->IsFile()) return texts;
    FileTimeDateTexts(HfsSecondsToFileTime(record->createDate), HfsSecondsToFileTime(record->accessDate),
                      HfsSecondsToFileTime(record->contentModDate), *m_localTime, texts);
    // The low nine bits are the POSIX permissions for owner, group and others. Mode 0x1A4, octal
    // 644, sets 0x100, 0x80, 0x20 and 0x4: read and write for the owner, read for the group and
    // for others.
    texts.attributes = JoinAttributeLetters(record->fileMode, {{0x40, u"-Owner:X"},
                                                               {0x80, u"-Owner:W"},
                                                               {0x100, u"-Owner:R"},
                                                               {0x1, u"-OX"},
                                                               {0x2, u"-OW"},
                                                               {0x4, u"-OR"},
                                                               {0x8, u"-GX"},
                                                               {0x10, u"-GW"},
                                                               {0x20, u"-GR"}});
    return texts;
}

std::u16string HFSP::GetSizeText(std::int64_t key) const { return SizeText(Size(key)); }

}  // namespace vanterra
