/*
 * Drives the parser in fixed orders: set-up from the reader and boot sector, a way of finding
 * records, then reading and parsing them. The copy search stops once it has looked for copies, and
 * the rebuild goes on with the same parser object without calling Init again.
 */
#include "engine/scan/NtfsScanOrders.h"

namespace vanterra {
namespace {

constexpr std::int32_t kStandardMode = 1;
constexpr std::int32_t kDeepMode = 3;

// A parser without a status window is allowed; the text is then dropped.
void SetStatus(ntfs& parser, std::u16string_view text) {
    if (parser.m_pStatusWnd != nullptr) parser.m_pStatusWnd->SetStatus(text);
}

}  // namespace

void RunNtfsStandard(ntfs& parser, readWriteInterface* reader, std::u16string_view rootName) {
    parser.Init(reader, rootName);
    parser.CheckBootSector();
    parser.m_nScanMode = kStandardMode;
    SetStatus(parser, u" ParsingBasedOnMFT is going on....");
    parser.LocateMft();
    parser.ReadMftRecords();
    parser.ParseAllEntries();
}

void RunNtfsDeep(ntfs& parser, readWriteInterface* reader, std::u16string_view rootName) {
    parser.Init(reader, rootName);
    parser.CheckBootSector();
    parser.m_nScanMode = kDeepMode;
    SetStatus(parser, u" scanning for mft entries in deep mode ....");
    // Takes the place of LocateMft; the two steps after it are those of standard mode.
    parser.DeepScan();
    parser.ReadMftRecords();
    parser.ParseAllEntries();
}

std::uint32_t RunNtfsCopySearch(ntfs& parser, readWriteInterface* reader, std::int32_t maximum) {
    parser.Init(reader, u"");
    parser.CheckBootSector();
    return parser.FindMftCopies(maximum < 1 ? 3 : maximum);
}

void RunNtfsRebuild(ntfs& parser, std::int64_t copy, std::int64_t sectorsPerCluster, std::u16string_view rootName) {
    parser.ResetTree(rootName);
    parser.FreeNames();
    parser.m_entries.clear();
    parser.SelectMftCopy(copy);
    // Set after the copy is chosen and before records are read. A value of 8 gives 4096 bytes; 0
    // or less leaves the size as it stands.
    if (sectorsPerCluster > 0) parser.m_nClusterSize = sectorsPerCluster * 512;
    parser.ReadMftRecords();
    parser.ParseAllEntries();
}

}  // namespace vanterra
