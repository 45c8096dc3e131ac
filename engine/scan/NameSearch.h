#pragma once
// The file-name search of the scan page, over any parser: every file name of the volume is
// tested against a regular expression (NamePattern: ECMAScript, case ignored in every script,
// a match anywhere in the name), walking the parser's records rather than the tree, so folders
// never opened are searched too.
// The top level is taken in tree order: an entry with children is searched as a folder, any
// other record is tested by its own name. Inside a folder, files are tested and folders walked,
// with an explicit stack and a set of visited keys, so self- and cross-linked folders end.
// What differs between file systems is the parser's SearchRule.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/Job.h"
#include "engine/fs/EntriesView.h"
#include "engine/fs/EntryColumnTexts.h"
#include "engine/fs/ParserTraits.h"
#include "engine/fs/VolumeParser.h"

namespace vanterra {

enum class SearchEnd {
    Finished,
    Stopped,         // the job's stop request ended it; the hits so far stand
    // Found when a first name is tested:
    InvalidPattern,  // the pattern is no regular expression
    PatternRefused,  // one the search will not run (NamePattern's fault says why)
};

struct SearchHit {
    std::int64_t key = 0;
    std::u16string path;  // the root item's text, "\", the folders, "\", the name
    EntryColumnTexts texts;
    std::u16string size;
};

// Told on the searching thread.
class HitSink {
public:
    virtual ~HitSink() = default;
    virtual void Hit(SearchHit hit) = 0;
    // A top-level folder is searched: `files` names will be tested in it at most.
    virtual void FolderStarted(std::int64_t files) = 0;
    // `tested` names of the folder have been tested so far.
    virtual void Tested(std::int64_t tested) = 0;
    virtual void FolderEnded(std::int64_t files) = 0;
};

SearchEnd SearchNames(const EntriesView& view, const SearchRule& rule, std::u16string_view rootText,
                      std::u16string_view pattern, Job& job, HitSink& sink);

// Under the parser's own rule; a parser without one has nothing to search.
SearchEnd SearchNames(const VolumeParser& parser, std::u16string_view rootText, std::u16string_view pattern, Job& job,
                      HitSink& sink);

}  // namespace vanterra
