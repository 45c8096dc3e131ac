#pragma once
// The one table of file systems: the names a volume's file-system text may carry, the parser
// that reads them, and the scan modes the recovery-mode page offers for them. The scan page,
// the recovery-mode page and engine-probe ask this table and nothing else; a new file system
// is one row here.

#include <memory>
#include <string_view>
#include <vector>

#include "engine/fs/ParserTraits.h"
#include "engine/fs/VolumeParser.h"

namespace vanterra {

struct OfferedModes {
    bool standard = true;
    bool advanced = true;
    bool deep = true;

    bool Offers(ScanMode mode) const {
        return (mode == ScanMode::Standard && standard) || (mode == ScanMode::Advanced && advanced) ||
               (mode == ScanMode::Deep && deep);
    }
    friend bool operator==(const OfferedModes&, const OfferedModes&) = default;
};

struct ParserRow {
    // The whole names that choose this parser, compared with A-Z folded.
    std::vector<std::u16string_view> names;
    // The first three letters (after leading blanks, case ignored) by which the recovery-mode
    // page recognises the file system, and the modes it then offers.
    std::u16string_view modePrefix;
    OfferedModes modes;
    // Advanced mode asks "Is Drive Formated..?".
    bool asksDriveFormatted = false;
    // Makes the parser; null while the file system has no parser yet (its volumes are "not a
    // valid drive." on the scan page).
    std::unique_ptr<VolumeParser> (*make)() = nullptr;
};

// The rows in the order names are tried: the first row with a matching name wins.
const std::vector<ParserRow>& ParserRows();

// The row whose names hold `fileSystemName` (null for none).
const ParserRow* FindParserRow(std::u16string_view fileSystemName);

// The parser for a volume's file-system name, or null when no row names it or its row has no
// parser.
std::unique_ptr<VolumeParser> MakeParser(std::u16string_view fileSystemName);

// The first three characters of the name after its leading blanks.
std::u16string_view FileSystemPrefix(std::u16string_view fileSystemName);

// The modes the recovery-mode page offers: those of the first row whose prefix the name starts
// with; all three for any other name, an unknown or empty one included.
OfferedModes ModesOffered(std::u16string_view fileSystemName);

// "Is Drive Formated..?" is asked only in Advanced mode, and only where the row says so.
bool OffersFormattedChoice(std::u16string_view fileSystemName, ScanMode mode);

// A row added in front of the table for the life of the object (tests register parsers the
// program does not ship this way).
class ScopedParserRow {
public:
    explicit ScopedParserRow(ParserRow row);
    ~ScopedParserRow();
    ScopedParserRow(const ScopedParserRow&) = delete;
    ScopedParserRow& operator=(const ScopedParserRow&) = delete;
};

}  // namespace vanterra
