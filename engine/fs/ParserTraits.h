#pragma once
// What differs between file systems where the pages and the walks meet a parser, as data: each
// parser fills one ParserTraits and the generic code reads it instead of asking which file
// system it holds. Every field starts out Unset (or empty), and the conformance suite fails a
// parser that leaves one so: there is no silent default.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/fs/AdvancedOfferRow.h"

namespace vanterra {

enum class ScanMode : int { None = -1, Standard = 1, Advanced = 2, Deep = 3 };

// How the file list is treated when a folder is opened by expansion: kept as it is, or emptied
// when the folder has children.
enum class ExpansionList { Unset, Keep, ClearWhenChildren };
// The check box of an inserted child: the opened folder's state, or clear.
enum class ChildCheck { Unset, FromFolder, Clear };
// What a scan mode runs on the parser: nothing (the parser is made and wired, no worker
// starts), its standard scan, its whole-volume hunt, or the rebuild from an Advanced choice.
enum class ModeRun { Unset, None, Standard, Deep, Rebuild };
// Whether a double-click save says where the file went ("file is dumped in path  :  %s   ").
enum class DumpedBox { Unset, None, Shown };

// How the name search walks this file system's entries. The walk is the same for every file
// system; these are the places where their searches were written differently.
struct SearchRule {
    enum class PathTrim {
        BeforeEachEntry,  // trailing blanks leave the folder path before each entry is looked at
        BeforeFolderName, // only before a folder's name is appended to it
    };
    PathTrim pathTrim = PathTrim::BeforeFolderName;
    // A folder named "." is walked like any other.
    bool entersDotFolder = true;
    // The stop request is tested before the progress position moves (else after it).
    bool stopTestFirst = true;
    // Key 0 at the top level is never tested as a name (the MFT's own record).
    bool topKeyZeroUntested = false;
    // The name tested inside a folder has its blanks at both ends removed first.
    bool trimTestedName = false;
    // A folder's name has its blanks at both ends removed before it joins the path.
    bool trimFolderName = false;

    friend bool operator==(const SearchRule&, const SearchRule&) = default;
};

// Whether the recycle-bin pass runs after a scan, and how an "$R" entry's name is compared with
// the name its "$I" twin gives.
struct RecycleRule {
    enum class Compare {
        Exact,
        TrailingBlanksIgnored,  // the entry's trailing blanks (short-name padding) are ignored
    };
    bool runs = false;
    Compare compare = Compare::Exact;

    friend bool operator==(const RecycleRule&, const RecycleRule&) = default;
};

struct ParserTraits {
    // The status text shown when the volume is chosen, after the reader test ("" for none).
    std::optional<std::u16string_view> selectedStatus;
    ExpansionList expansionList = ExpansionList::Unset;
    ChildCheck childCheck = ChildCheck::Unset;
    DumpedBox dumpedBox = DumpedBox::Unset;
    // Indexed by ModeSlot(mode): Standard, Advanced, Deep.
    std::array<ModeRun, 3> modeRuns{};
    std::optional<SearchRule> search;
    std::optional<RecycleRule> recycle;
    // The advanced-options page's row: unset, null where the page does not serve the file
    // system, else the row (constants of the file system's folder, which outlive every parser).
    std::optional<const AdvancedOfferRow*> advanced;

    ModeRun RunFor(ScanMode mode) const {
        switch (mode) {
        case ScanMode::Standard: return modeRuns[0];
        case ScanMode::Advanced: return modeRuns[1];
        case ScanMode::Deep: return modeRuns[2];
        default: return ModeRun::None;
        }
    }
};

}  // namespace vanterra
