/*
 * Tests names against one compiled pattern and hands each match to the sink with its path. Run
 * takes the top-level keys in turn and gives folders to SearchFolder, which walks depth first on
 * its own stack and builds the paths on the way down. The pattern and the visited keys are shared
 * by the whole run, so an entry linked from several folders is tested at most once. An empty
 * result from SearchFolder lets Run go on; any other ends the search.
 */
#include "engine/scan/NameSearch.h"

#include <optional>
#include <unordered_set>
#include <vector>

#include "engine/base/Utf16.h"
#include "engine/scan/NamePattern.h"
#include "engine/scan/NameTrim.h"
#include "engine/scan/SaveWalk.h"

namespace vanterra {
namespace {

// The pattern is compiled once; an invalid or refused one is reported when a first name is
// tested, so a volume without names ends as a normal search does.
std::optional<SearchEnd> FaultEnd(PatternFault fault) {
    if (fault == PatternFault::None) return std::nullopt;
    return fault == PatternFault::Invalid ? SearchEnd::InvalidPattern : SearchEnd::PatternRefused;
}

// Good for one Run, since m_visited is never emptied. The view, rule, job and sink are held by
// reference and must outlive the object.
class Search {
public:
    Search(const EntriesView& view, const SearchRule& rule, std::u16string_view pattern, Job& job, HitSink& sink)
        : m_view(view), m_rule(rule), m_pattern(pattern), m_job(job), m_sink(sink) {}

    SearchEnd Run(std::u16string_view rootText) {
        const std::u16string prefix = std::u16string(rootText) + u"\\";
        for (const std::int64_t key : m_view.TopLevelKeys()) {
            if (!m_visited.insert(key).second) continue;
            if (m_view.HasChildren(key)) {
                if (m_view.IsRecord(key) && m_view.IsFolder(key)) {
                    const std::optional<SearchEnd> end = SearchFolder(key, prefix + m_view.Name(key));
                    if (end) return *end;
                }
            } else if (m_view.IsRecord(key) && !(m_rule.topKeyZeroUntested && key == 0)) {
                // A folder without children comes here too, so its own name is tested.
                const std::u16string name = m_view.Name(key);
                // Asked before Find, which answers Miss for a faulty pattern and would make a
                // refusal look like a search without hits.
                if (const std::optional<SearchEnd> fault = FaultEnd(m_pattern.Fault())) return *fault;
                const NamePattern::Result match = m_pattern.Find(name, &m_job);
                if (match == NamePattern::Result::Stopped) return SearchEnd::Stopped;
                if (match == NamePattern::Result::Hit) AddHit(key, prefix + name);
            }
            if (!m_job.Continue()) return SearchEnd::Stopped;
        }
        return SearchEnd::Finished;
    }

private:
    // One folder on the way down: `next` is the child to take when the walk comes back to it,
    // `path` the folder's own full path.
    struct Level {
        std::vector<std::int64_t> children;
        std::size_t next = 0;
        std::u16string path;
    };

    // Empty when the search goes on with the next top-level entry.
    std::optional<SearchEnd> SearchFolder(std::int64_t folder, std::u16string_view path) {
        const std::int64_t files = CountFiles(m_view, folder);
        // FolderEnded gets the same count, but is not called when a stop or a pattern fault
        // returns early.
        m_sink.FolderStarted(files);
        std::int64_t tested = 0;
        std::vector<Level> levels;
        levels.push_back({m_view.Children(folder), 0, TrimWhiteSpace(path)});
        while (!levels.empty()) {
            Level& level = levels.back();
            if (level.next >= level.children.size()) {
                levels.pop_back();
                continue;
            }
            const std::int64_t child = level.children[level.next++];
            // The rule decides whether a stop is seen before or after the progress report and the
            // path trim; each child passes one of the two tests.
            if (m_rule.stopTestFirst && !m_job.Continue()) return SearchEnd::Stopped;
            m_sink.Tested(tested);
            if (m_rule.pathTrim == SearchRule::PathTrim::BeforeEachEntry)
                level.path.resize(TrimTrailingWhiteSpace(level.path).size());
            if (!m_rule.stopTestFirst && !m_job.Continue()) return SearchEnd::Stopped;
            // A key the view does not hold ends its folder, as a broken link would.
            if (!m_view.IsRecord(child)) {
                // Children listed after it are skipped, and the walk resumes in the parent folder.
                levels.pop_back();
                continue;
            }
            // Marked before its kind is looked at, so a folder that links to itself or to a parent
            // is not entered again. Run has already marked the top-level folder.
            if (!m_visited.insert(child).second) continue;

            if (m_view.IsFile(child)) {
                const std::u16string stored = m_view.Name(child);
                const std::u16string name = m_rule.trimTestedName ? TrimWhiteSpace(stored) : stored;
                if (const std::optional<SearchEnd> fault = FaultEnd(m_pattern.Fault())) return *fault;
                const NamePattern::Result match = m_pattern.Find(name, &m_job);
                if (match == NamePattern::Result::Stopped) return SearchEnd::Stopped;
                // Counted only after a completed test, so the report made for the next child
                // includes it.
                ++tested;
                if (match == NamePattern::Result::Hit) AddHit(child, level.path + u"\\" + name);
            } else if (m_view.IsFolder(child)) {
                const std::u16string stored = m_view.Name(child);
                const std::u16string name = m_rule.trimFolderName ? TrimWhiteSpace(stored) : stored;
                if (!m_rule.entersDotFolder && name == u".") continue;
                std::u16string below = level.path;
                // A folder with an empty name adds nothing to the path: its files appear directly
                // under the parent's path, without a doubled backslash.
                if (!name.empty()) {
                    // Under this rule "R\docs " and "a" give "R\docs\a"; under the others a blank
                    // still at the path's end would stay before the backslash.
                    if (m_rule.pathTrim == SearchRule::PathTrim::BeforeFolderName)
                        below.resize(TrimTrailingWhiteSpace(below).size());
                    below += u"\\";
                    below += name;
                }
                // Must stay the last step: push_back may move the stack's elements and leave
                // `level` dangling, which is also why `below` is a copy.
                levels.push_back({m_view.Children(child), 0, std::move(below)});
            }
        }
        m_sink.FolderEnded(files);
        return std::nullopt;
    }

    void AddHit(std::int64_t key, std::u16string path) {
        m_sink.Hit({key, std::move(path), m_view.GetTimesText(key), m_view.GetSizeText(key)});
    }

    const EntriesView& m_view;
    const SearchRule& m_rule;
    NamePattern m_pattern;
    Job& m_job;
    HitSink& m_sink;
    std::unordered_set<std::int64_t> m_visited;
};

}  // namespace

SearchEnd SearchNames(const EntriesView& view, const SearchRule& rule, std::u16string_view rootText,
                      std::u16string_view pattern, Job& job, HitSink& sink) {
    // Returns before a Search exists, so the sink is told nothing.
    if (pattern.empty()) return SearchEnd::Finished;
    return Search(view, rule, pattern, job, sink).Run(rootText);
}

SearchEnd SearchNames(const VolumeParser& parser, std::u16string_view rootText, std::u16string_view pattern, Job& job,
                      HitSink& sink) {
    const std::optional<SearchRule>& rule = parser.Traits().search;
    if (!rule) return SearchEnd::Finished;
    return SearchNames(parser, *rule, rootText, pattern, job, sink);
}

}  // namespace vanterra
