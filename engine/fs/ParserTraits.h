#pragma once
// What differs between file systems where the pages and the walks meet a parser, as data: each
// file system has one constant row, written with every field named, and the generic code reads
// it instead of asking which file system it holds. Every field starts out Unset (or empty), and
// a row that leaves one so does not compile (Complete): there is no silent default. A new file
// system starts from kPlainTraits, the row of one with no quirks of its own.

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
// The size on the save's progress line: the file list's size text, or whole kilobytes ("%ld kb").
enum class SaveSizeText { Unset, ListText, Kilobytes };
// When the save's file counter takes a file in: as the walk meets it, or once it is written (the
// counter the progress line is told is one less).
enum class SaveCount { Unset, AsMet, AfterWriting };

// How the name search walks this file system's entries. The walk is the same for every file
// system; these are the places where their searches were written differently. The defaults are
// the plain search, so a row names only where its file system's search departs from it.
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
// the name its "$I" twin gives. The defaults are a file system with no recycle bin.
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
    SaveSizeText saveSizeText = SaveSizeText::Unset;
    SaveCount saveCount = SaveCount::Unset;

    // Whether every field is set.
    constexpr bool Complete() const {
        for (const ModeRun run : modeRuns)
            if (run == ModeRun::Unset) return false;
        return selectedStatus && expansionList != ExpansionList::Unset && childCheck != ChildCheck::Unset &&
               dumpedBox != DumpedBox::Unset && search && recycle && advanced && saveSizeText != SaveSizeText::Unset &&
               saveCount != SaveCount::Unset;
    }

    ModeRun RunFor(ScanMode mode) const {
        switch (mode) {
        case ScanMode::Standard: return modeRuns[0];
        case ScanMode::Advanced: return modeRuns[1];
        case ScanMode::Deep: return modeRuns[2];
        default: return ModeRun::None;
        }
    }
};

// A file system with no quirks of its own: no status text when its volume is chosen, the file
// list kept on expansion, children checked as their folder, the double-click save's box shown,
// Standard mode only, the plain search, no recycle bin, no advanced-options page, the list's size
// text on the save's line and files counted as the save meets them. Rows take a field from here
// wherever the file system has no quirk in it.
inline constexpr ParserTraits kPlainTraits{
    .selectedStatus = u"",
    .expansionList = ExpansionList::Keep,
    .childCheck = ChildCheck::FromFolder,
    .dumpedBox = DumpedBox::Shown,
    .modeRuns = {ModeRun::Standard, ModeRun::None, ModeRun::None},
    .search = SearchRule{},
    .recycle = RecycleRule{},
    .advanced = nullptr,
    .saveSizeText = SaveSizeText::ListText,
    .saveCount = SaveCount::AsMet,
};
static_assert(kPlainTraits.Complete());

}  // namespace vanterra
