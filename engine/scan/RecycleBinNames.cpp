/*
 * Finds recycle bins on the top level, reads the index files in each bin folder and its direct
 * sub-folders, and renames the matching entries through the view. Each folder is handled in two
 * phases: ReadFolder builds the complete map of names, then Apply renames from it, so no rename
 * happens while index files are still being chosen. The map returned covers only the last folder
 * read and may be empty even when earlier folders had names.
 */
#include "engine/scan/RecycleBinNames.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/base/Utf16.h"
#include "engine/scan/BoundedMemoryFolder.h"
#include "engine/scan/NameTrim.h"
#include "engine/scan/RecycleIndex.h"

namespace vanterra {
namespace {

bool IsRecycleBinName(std::u16string_view name) {
    return EqualsIgnoreAsciiCase(name, u"$RECYCLE.BIN") || EqualsIgnoreAsciiCase(name, u"$RECYCLEBIN");
}

class Pass {
public:
    Pass(EntriesView& view, const RecycleRule& rule) : m_view(view), m_rule(rule) {}

    RecycleNameMap Run() {
        RecycleNameMap last;
        for (const std::int64_t top : m_view.TopLevelKeys()) {
            if (!IsFolderRecord(top) || !IsRecycleBinName(m_view.Name(top))) continue;
            // The bin's own folder (older systems, FAT) and each per-user sub-folder.
            std::vector<std::int64_t> folders{top};
            // Keys are gathered before any rename, so renaming in the bin's own folder cannot
            // change which sub-folders are read. A bin listed as its own child is left out.
            for (const std::int64_t child : m_view.Children(top))
                if (child != top && IsFolderRecord(child)) folders.push_back(child);
            for (const std::int64_t folder : folders) {
                if (!m_done.insert(folder).second) continue;
                last = ReadFolder(folder);
                Apply(folder, last);
            }
        }
        return last;
    }

private:
    bool IsFolderRecord(std::int64_t key) const { return m_view.IsRecord(key) && m_view.IsFolder(key); }

    RecycleNameMap ReadFolder(std::int64_t folder) {
        RecycleNameMap names;
        std::unordered_set<std::u16string> fromLive;
        for (const std::int64_t child : m_view.Children(folder)) {
            if (!m_view.IsRecord(child) || !m_view.IsFile(child)) continue;
            const std::u16string name = m_view.Name(child);
            // Case counts here, unlike in the bin's name: "$i..." is no index file.
            if (name.size() < 2 || name.compare(0, 2, u"$I") != 0) continue;
            const std::int64_t size = m_view.Size(child);
            // Checked before extraction, so an oversized file is never read. An empty file passes
            // here, but ParseRecycleIndex refuses it.
            if (size < 0 || static_cast<std::uint64_t>(size) > kMostRecycleIndexBytes) continue;
            BoundedMemoryFolder memory(kMostRecycleIndexBytes);
            if (!m_view.Extract(child, memory, u"", u"index").ok || !memory.Complete()) continue;
            std::optional<std::u16string> former = ParseRecycleIndex(memory.Bytes());
            if (!former) continue;
            // A live index file is the bin's own; a deleted one of the same name is an older
            // leftover and never replaces it.
            const bool live = !m_view.IsDeleted(child);
            // A deleted file followed by a live one is overwritten; in the other order it is
            // skipped. Between two deleted ones the later wins. A live file that could not be
            // parsed never gets this far, so it blocks no deleted one.
            if (!live && fromLive.count(name) != 0) continue;
            if (live) fromLive.insert(name);
            names[name] = std::move(*former);
        }
        return names;
    }

    void Apply(std::int64_t folder, const RecycleNameMap& names) {
        // Names as they were before this folder's renames: a former name that looks like an
        // "$R" name is never renamed again.
        std::vector<std::pair<std::int64_t, std::u16string>> children;
        for (const std::int64_t child : m_view.Children(folder))
            if (m_view.IsRecord(child)) children.emplace_back(child, m_view.Name(child));
        for (const auto& [index, former] : names) {
            // The first two units are swapped: "$IAB12.txt" looks for "$RAB12.txt". ReadFolder
            // admits only names of at least two units, so substr cannot throw.
            const std::u16string target = u"$R" + index.substr(2);
            for (const auto& [child, name] : children) {
                const std::u16string_view compared =
                    m_rule.compare == RecycleRule::Compare::TrailingBlanksIgnored ? TrimTrailingWhiteSpace(name)
                                                                                  : std::u16string_view(name);
                // The loop does not end at a match: files and folders, live or deleted, that share
                // the name all get the former one.
                if (!compared.empty() && compared == target) m_view.Rename(child, former);
            }
        }
    }

    EntriesView& m_view;
    const RecycleRule& m_rule;
    // Folders already handled, so one that is reached twice is not read and renamed again.
    std::unordered_set<std::int64_t> m_done;
};

}  // namespace

RecycleNameMap RestoreRecycleBinNames(EntriesView& view, const RecycleRule& rule) {
    if (!rule.runs) return {};
    return Pass(view, rule).Run();
}

RecycleNameMap RestoreRecycleBinNames(VolumeParser& parser) {
    const std::optional<RecycleRule>& rule = parser.Traits().recycle;
    if (!rule) return {};
    return RestoreRecycleBinNames(parser, *rule);
}

}  // namespace vanterra
