#pragma once
// What differs between file systems where the pages and the walks meet a parser, as data: each
// parser fills one ParserTraits and the generic code reads it instead of asking which file
// system it holds. Every field starts out Unset (or empty), and the conformance suite fails a
// parser that leaves one so: there is no silent default.

#include <array>
#include <optional>
#include <string_view>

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

struct ParserTraits {
    // The status text shown when the volume is chosen, after the reader test ("" for none).
    std::optional<std::u16string_view> selectedStatus;
    ExpansionList expansionList = ExpansionList::Unset;
    ChildCheck childCheck = ChildCheck::Unset;
    DumpedBox dumpedBox = DumpedBox::Unset;
    // Indexed by ModeSlot(mode): Standard, Advanced, Deep.
    std::array<ModeRun, 3> modeRuns{};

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
