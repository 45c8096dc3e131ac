/*
 * Answers every file-system question from one table of rows that is built on first use. Choosing a
 * parser needs a whole name, while the scan-mode questions compare just three characters after
 * leading blanks, so the two can differ: "ntfs5" finds no parser yet gets the modes of the "ntf"
 * row. ScopedParserRow edits the same table, so its row is tried first in both kinds of lookup.
 */
#include "engine/fs/ParserRegistry.h"

#include "engine/base/Utf16.h"
#include "engine/fs/fat/Fat16Class.h"
#include "engine/fs/fat/Fat32Class.h"
#include "engine/fs/exfat/Fat64Class.h"
#include "engine/fs/ext/ext2Class.h"
#include "engine/fs/hfsplus/HFSP.h"
#include "engine/fs/ntfs/ntfs.h"

namespace vanterra {
namespace {

template <class Parser>
std::unique_ptr<VolumeParser> Make() {
    return std::make_unique<Parser>();
}

std::vector<ParserRow> BuiltInRows() {
    constexpr OfferedModes kAllModes{true, true, true};
    constexpr OfferedModes kStandardAdvanced{true, true, false};
    constexpr OfferedModes kStandardOnly{true, false, false};
    constexpr OfferedModes kStandardDeep{true, false, true};
    // In the order the scan page tries names: "fat32" before "fat".
    std::vector<ParserRow> rows;
    rows.push_back({{u"ntfs"}, u"ntf", kAllModes, false, &Make<ntfs>});
    // Prefix lookups stop at the first "fat" row, so this row's modes also answer for the names
    // "fat16" and "fat".
    rows.push_back({{u"fat32"}, u"fat", kStandardAdvanced, true, &Make<Fat32Class>});
    rows.push_back({{u"fat16", u"fat"}, u"fat", kStandardAdvanced, true, &Make<Fat16Class>});
    rows.push_back({{u"extX"}, u"ext", kStandardOnly, false, &Make<ext2Class>});
    rows.push_back({{u"fat64", u"exFat"}, u"exF", kStandardAdvanced, false, &Make<Fat64Class>});
    rows.push_back({{u"HFS+"}, u"HFS", kStandardDeep, false, &Make<HFSP>});
    return rows;
}

std::vector<ParserRow>& Rows() {
    // Being local to the function, the table is ready whenever it is first asked for, even during
    // static initialisation elsewhere.
    static std::vector<ParserRow> rows = BuiltInRows();
    return rows;
}

}  // namespace

const std::vector<ParserRow>& ParserRows() { return Rows(); }

// The result points into the table's vector, so it must not be kept across the making or
// destruction of a ScopedParserRow.
const ParserRow* FindParserRow(std::u16string_view fileSystemName) {
    for (const ParserRow& row : Rows())
        for (const std::u16string_view name : row.names)
            if (EqualsIgnoreAsciiCase(fileSystemName, name)) return &row;
    return nullptr;
}

std::unique_ptr<VolumeParser> MakeParser(std::u16string_view fileSystemName) {
    const ParserRow* row = FindParserRow(fileSystemName);
    return row != nullptr && row->make != nullptr ? row->make() : nullptr;
}

std::u16string_view FileSystemPrefix(std::u16string_view fileSystemName) {
    const std::size_t first = fileSystemName.find_first_not_of(u" \t\r\n");
    if (first == std::u16string_view::npos) return {};
    // A shorter name comes back whole: "  NTFS" gives "NTF", while "ex" stays "ex" and equals no
    // three-letter prefix.
    return fileSystemName.substr(first, 3);
}

namespace {

const ParserRow* RowByPrefix(std::u16string_view fileSystemName) {
    const std::u16string_view prefix = FileSystemPrefix(fileSystemName);
    for (const ParserRow& row : Rows())
        if (EqualsIgnoreAsciiCase(prefix, row.modePrefix)) return &row;
    return nullptr;
}

}  // namespace

OfferedModes ModesOffered(std::u16string_view fileSystemName) {
    const ParserRow* row = RowByPrefix(fileSystemName);
    return row != nullptr ? row->modes : OfferedModes{};
}

bool OffersFormattedChoice(std::u16string_view fileSystemName, ScanMode mode) {
    const ParserRow* row = RowByPrefix(fileSystemName);
    return mode == ScanMode::Advanced && row != nullptr && row->asksDriveFormatted;
}

ScopedParserRow::ScopedParserRow(ParserRow row) { Rows().insert(Rows().begin(), std::move(row)); }

// Removes whichever row is in front, so nested objects must be destroyed in reverse order of their
// making.
ScopedParserRow::~ScopedParserRow() { Rows().erase(Rows().begin()); }

}  // namespace vanterra
