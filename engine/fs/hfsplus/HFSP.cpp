// The catalog as the pages and walks see it: links, the top level, row texts.
#include "engine/fs/hfsplus/HFSP.h"

#include <algorithm>
#include <unordered_map>

#include "engine/base/NumberText.h"
#include "engine/base/Utf16.h"
#include "engine/fs/LinkedChildren.h"
#include "engine/fs/RowTexts.h"

namespace vanterra {

HFSP::HFSP() : m_localTime(SystemLocalTime()) {}

HFSP::~HFSP() = default;

const HfsCatalogRecord* HFSP::Find(std::int64_t cnid) const {
    const auto it = m_catalog.find(cnid);
    return it != m_catalog.end() ? &it->second : nullptr;
}

std::int64_t HFSP::LinkParent(const HfsCatalogRecord& record) const {
    // The root and its parent are never anyone's child, whatever their keys say.
    if (record.cnid == kRootCnid || record.cnid == kRootParentCnid || record.cnid == kOrphanCnid) return 0;
    const HfsCatalogRecord* parent = Find(record.parent);
    if (parent == nullptr || !parent->IsFolder() || parent->cnid == record.cnid) return 0;
    return parent->cnid;
}

void HFSP::CutParentLoops(std::map<std::int64_t, std::int64_t>& parents) const {
    // Folders whose parent chain comes back to them: each chain is walked once, and the link
    // that closes a loop is cut.
    enum : std::uint8_t { kUnseen, kOnPath, kDone };
    std::unordered_map<std::int64_t, std::uint8_t> state;
    std::vector<std::int64_t> path;
    for (const auto& [cnid, parent] : parents) {
        path.clear();
        std::int64_t at = cnid;
        while (true) {
            const auto p = parents.find(at);
            if (p == parents.end() || p->second == 0) break;
            std::uint8_t& s = state[at];
            if (s != kUnseen) break;
            s = kOnPath;
            path.push_back(at);
            at = p->second;
        }
        if (!path.empty() && state[at] == kOnPath) parents[path.back()] = 0;
        for (const std::int64_t p : path) state[p] = kDone;
    }
}

bool HFSP::LinkTree() {
    SetStatus(u"Maintaining Parent Child....");
    ProgressRange(static_cast<std::int64_t>(m_catalog.size()));
    if (m_catalog.empty()) return true;
    if (Find(kRootCnid) == nullptr) {
        // The root item stands for the root folder even when its record is lost.
        HfsCatalogRecord root;
        root.type = 1;
        root.parent = kRootParentCnid;
        root.cnid = kRootCnid;
        m_catalog.emplace(kRootCnid, std::move(root));
    }
    // Only folders hold children, so only their links can close a loop.
    std::map<std::int64_t, std::int64_t> folderParents;
    for (const auto& [cnid, record] : m_catalog)
        if (record.IsFolder()) folderParents[cnid] = LinkParent(record);
    CutParentLoops(folderParents);

    const bool stoppedBefore = m_bStop.StopRequested();
    const auto total = static_cast<std::int64_t>(m_catalog.size());
    std::int64_t i = 0;
    std::vector<std::int64_t> orphans;
    // Ascending CNIDs, each put first in its folder's chain: children come in descending order.
    for (auto& [cnid, record] : m_catalog) {
        // Deep linking runs to its end at once; the catalog's own is a long loop.
        if (!m_bDeepMode && !StepContinues(stoppedBefore)) break;
        ++i;
        if (!m_bDeepMode) {
            SetStatus(FormatText(u"Maintaining Parent Child for record %d of %d....", {i - 1, total}));
            ProgressPosition(i);
        }
        const std::int64_t parent = record.IsFolder() ? folderParents[cnid] : LinkParent(record);
        if (parent == 0) {
            if (m_bDeepMode && cnid != kRootCnid && cnid != kRootParentCnid) orphans.push_back(cnid);
            continue;
        }
        HfsCatalogRecord& folder = m_catalog.at(parent);
        record.nextSibling = folder.firstChild;
        folder.firstChild = cnid;
    }
    if (!orphans.empty()) {
        HfsCatalogRecord orphan;
        orphan.type = 1;
        orphan.parent = kRootCnid;
        orphan.cnid = kOrphanCnid;
        orphan.name = u"ORPHAN_ENTRY";
        for (const std::int64_t cnid : orphans) {
            HfsCatalogRecord& record = m_catalog.at(cnid);
            record.parent = kOrphanCnid;
            record.nextSibling = orphan.firstChild;
            orphan.firstChild = cnid;
        }
        HfsCatalogRecord& root = m_catalog.at(kRootCnid);
        orphan.nextSibling = root.firstChild;
        root.firstChild = kOrphanCnid;
        m_catalog.emplace(kOrphanCnid, std::move(orphan));
    }
    return true;
}

bool HFSP::FillTree() {
    std::int64_t i = 0;
    for (const std::int64_t key : TopLevelKeys()) {
        const HfsCatalogRecord& record = *Find(key);
        SetStatus(FormatText(record.IsFolder() ? u"found folder at Node %lld" : u"found file at Node %lld", {i++}));
        InsertTopLevel(record.name, record.IsFolder(), key, false);
    }
    ExpandRoot();
    return true;
}

std::vector<std::int64_t> HFSP::TopLevelKeys() const {
    std::vector<std::int64_t> keys = Children(kRootCnid);
    std::reverse(keys.begin(), keys.end());
    return keys;
}

bool HFSP::IsRecord(std::int64_t key) const { return Find(key) != nullptr; }

std::vector<std::int64_t> HFSP::Children(std::int64_t key) const {
    const HfsCatalogRecord* folder = Find(key);
    if (folder == nullptr) return {};
    return LinkedChildren(
        key, folder->firstChild, static_cast<std::int64_t>(m_catalog.size()),
        [this](std::int64_t c) { return Find(c) != nullptr; }, [this](std::int64_t c) { return Find(c)->nextSibling; });
}

bool HFSP::HasChildren(std::int64_t key) const {
    const HfsCatalogRecord* folder = Find(key);
    return folder != nullptr && folder->firstChild != key && Find(folder->firstChild) != nullptr;
}

std::u16string HFSP::Name(std::int64_t key) const {
    const HfsCatalogRecord* record = Find(key);
    return record != nullptr ? record->name : std::u16string();
}

bool HFSP::IsFolder(std::int64_t key) const {
    const HfsCatalogRecord* record = Find(key);
    return record != nullptr && record->IsFolder();
}

bool HFSP::IsFile(std::int64_t key) const {
    const HfsCatalogRecord* record = Find(key);
    return record != nullptr && record->IsFile() && record->parent > 0;
}

bool HFSP::IsDeleted(std::int64_t) const { return false; }

std::int64_t HFSP::Size(std::int64_t key) const {
    const HfsCatalogRecord* record = Find(key);
    if (record == nullptr || !record->IsFile()) return 0;
    return static_cast<std::int64_t>(std::min<std::uint64_t>(record->logicalSize, INT64_MAX));
}

void HFSP::Rename(std::int64_t key, std::u16string name) {
    const auto it = m_catalog.find(key);
    if (it != m_catalog.end()) it->second.name = std::move(name);
}

std::u16string HFSP::SaveName(std::int64_t key) const { return TrimWhiteSpace(Name(key)); }

EntryColumnTexts HFSP::GetTimesText(std::int64_t key) const {
    EntryColumnTexts texts;
    const HfsCatalogRecord* record = Find(key);
    if (record == nullptr || !record->IsFile()) return texts;
    FileTimeDateTexts(record->creation, record->access, record->modification, *m_localTime, texts);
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
