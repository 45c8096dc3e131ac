#pragma once
// The NTFS parser: finds the MFT (from the boot sector, its backup, or a sweep of the
// volume), reads every record along the MFT's runs into a table whose index is the record
// number, links the entries by the parent references of their $FILE_NAME, fills the top
// level of the result tree and writes files out. Once ParseAllEntries has returned, the
// const members may be called from any thread.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/LocalTime.h"
#include "engine/base/OutputFolder.h"
#include "engine/fs/DataRun.h"
#include "engine/fs/EntriesView.h"
#include "engine/fs/EntryColumnTexts.h"
#include "engine/fs/ntfs/NtfsEntry.h"
#include "engine/fs/ntfs/NtfsRecordView.h"
#include "engine/fs/RunWriter.h"
#include "engine/fs/TableKeptParser.h"

namespace vanterra {

// The data of one attribute, gathered over all its extents.
struct NtfsStream {
    bool present = false;
    bool resident = false;
    std::vector<std::uint8_t> value;   // resident value
    std::vector<DataRun> runs;         // sorted by VCN, not overlapping
    std::int64_t realSize = 0;
    std::int64_t allocatedSize = 0;
    std::int64_t initializedSize = 0;
    std::uint16_t flags = 0;
    std::uint16_t compressionUnitExponent = 0;
};

class ntfs final : public TableKeptParser {
public:
    ntfs();
    ~ntfs() override;

    // VolumeParser: Standard reads the MFT the boot sector names, Deep hunts the volume for
    // records, Advanced rebuilds from one of the MFT copies FindCandidates found.
    const ParserTraits& Traits() const override;
    ScanOutcome Scan(ScanMode mode, readWriteInterface* reader, std::u16string_view rootName) override;
    CandidateResult FindCandidates(readWriteInterface* reader, std::int32_t maximum) override;
    ScanOutcome Rebuild(const AdvancedChoice& choice, std::u16string_view rootName) override;
    // "$BadClus" is counted but not written; a folder named "." is not entered.
    bool SkipOnSave(std::int64_t key) const override;
    // Record 0 is the MFT itself, never a folder to save.
    bool IsSaveableFolder(std::int64_t key) const override;

    // Standard mode, in this order.
    bool CheckBootSector();
    bool LocateMft();
    void ReadMftRecords();
    bool ParseAllEntries();

    // Advanced mode: the search for copies of the MFT, then the rebuild from one of them.
    std::uint32_t FindMftCopies(std::int32_t maximum);
    bool SelectMftCopy(std::int64_t index);
    // Deep mode: every named record of the volume, in disk order.
    bool DeepScan();

    EntryColumnTexts GetTimesText(std::int64_t index) const override;
    std::u16string GetSizeText(std::int64_t index) const override;
    NtfsTimes GetFileTimes(std::int64_t index) const;
    // The entry's unnamed data (resident, plain, sparse or compressed runs) under its trimmed
    // name, with its creation, access and modification times; a folder gives an empty file.
    // False when the entry has no name or its record cannot be read as a "FILE" record.
    bool FileLayoutOf(std::int64_t index, FileLayout& layout) const override;

    // Reads the entry's record again, fixed up and decoded; `unreadSectors`, when given, gets
    // one bit per 512 bytes of the record that could not be read (they read as zeros).
    bool LoadEntryRecord(std::int64_t index, NtfsRecordView& view, std::uint32_t* unreadSectors = nullptr) const;
    NtfsDataInfo GetDataInfo(const NtfsRecordView& view) const;
    // The record numbers of the $DATA extents an attribute list names, in list order.
    std::vector<std::int64_t> ReadAttributeList(const NtfsRecordView& view) const;

    // EntriesView: the root's children and the orphan folder; names, links, folders and
    // deletion come from the table, where a record is an entry whose record carries the
    // signature "FILE".
    std::vector<std::int64_t> TopLevelKeys() const override;
    std::int64_t Size(std::int64_t key) const override;
    // The table's flags of the parser's own.
    static constexpr std::uint8_t kNamed = EntryTable::kParserBit1;
    static constexpr std::uint8_t kExtension = EntryTable::kParserBit2;
    static constexpr std::uint8_t kOrphan = EntryTable::kParserBit3;
    static constexpr std::uint8_t kAttributeList = EntryTable::kParserBit4;
    // Appends a record to the table; its key, kNoKey when the table is full.
    std::uint32_t Keep(const NtfsEntry& entry);

    // Local time for the row texts; the system's rules unless a test sets others.
    void SetLocalTime(std::unique_ptr<LocalTime> localTime) { m_localTime = std::move(localTime); }

    bool m_bRunsFromFirstRecord = true;
    bool m_bMftRunsReady = false;
    std::int64_t m_nMftOffset = 0;
    std::vector<NtfsEntry> m_mftCopies;
    std::vector<DataRun> m_mftRuns;
    std::unique_ptr<std::array<std::uint8_t, 512>> m_pBootSector;
    std::int64_t m_nClusterSize = 0;
    EntryTableOf<NtfsFields> m_entries{DeletedInheritance::None};
    std::int64_t m_nOrphanIndex = -1;
    std::int64_t m_nRootIndex = 5;
    std::int32_t m_nScanMode = 0;
    // The last search for MFT copies ended on a stop request.
    bool m_bCopySearchStopped = false;

private:
    using RecordLoader = std::function<bool(std::int64_t recordNumber, NtfsRecordView& view)>;

    // One pass over the volume in 10 MiB chunks, testing a record candidate every 512 bytes.
    struct SweepRules {
        std::int64_t end = 0;            // chunks start below this offset
        bool strictCandidate = false;    // header offsets below 512 as well as "FILE"
        bool stopBeforeSteps = false;    // the stop request is tested before each step too
        bool everyChunkProgress = false; // else every 100th chunk
        std::function<bool()> beforeChunk;  // false ends the sweep
        std::function<bool(std::int64_t offset, const std::uint8_t* record)> found;  // true ends it
    };
    bool SweepVolume(const SweepRules& rules);
    bool MftSweep();

    // Adds the record read at volume `offset` (-1: it has none) to the end of the table;
    // returns its index (kNoKey when the table is full).
    std::int64_t ParseRecordAt(std::int64_t offset, const NtfsRecordView& record);
    // The record as an entry; an extension record found in disk order goes to the record map.
    NtfsEntry ParseRecord(std::int64_t offset, const NtfsRecordView& record);
    void ParseAttributes(const NtfsRecordView& view, NtfsEntry& e);
    bool Is(std::int64_t key, std::uint8_t flag) const { return m_entries.Has(key, flag); }
    // The unnamed $DATA of a base record over all its extents: those in the record and those
    // of the extension records its attribute list names, read with `load`.
    NtfsStream GetRuns(const NtfsRecordView& base, std::int64_t baseNumber, const RecordLoader& load) const;
    // $MFT's runs from its own record, before any table is read: its extension records lie in
    // the part of the MFT already known. False when it names no runs.
    bool GetRuns(const NtfsRecordView& mftRecord, std::vector<DataRun>& runs, std::int64_t& realSize) const;
    bool ReadMftStream(const std::vector<DataRun>& runs, std::int64_t offset, std::uint8_t* buffer,
                       std::size_t count) const;
    std::vector<std::uint8_t> AttributeValue(const NtfsRecordView& view, const NtfsAttribute& attribute) const;
    bool LoadListedRecord(std::int64_t recordNumber, std::int64_t baseNumber, NtfsRecordView& view) const;
    std::int64_t BaseNumberOf(std::int64_t index) const;
    void ResolveThroughLists();

    // Appends the entry to its parent's children (`lastChild` holds each folder's last one so
    // far), or marks it an orphan when it has no usable parent.
    void LinkToParent(std::int64_t index, std::vector<std::uint32_t>& lastChild);
    void BreakCycles();
    void LinkOrphans();
    bool FillTree();
    // Deep mode's links: files under the folder before them on the disk.
    bool LinksAsDeep() const;

    bool WriteCompressed(const NtfsStream& stream, const VolumeByteReader& read, OutputFile& file,
                         DumpResult& result) const;


    bool m_bBootValid = false;
    bool m_bTableFromMft = false;   // index = record number, records read along m_mftRuns
    bool m_bDeepLinking = false;    // records in disk order: linked as Deep mode links
    std::int64_t m_nMftSize = 0;
    // Extension records found by a sweep: record number -> offsets of the records that carry it.
    std::unordered_multimap<std::int64_t, std::int64_t> m_recordMap;
    std::unique_ptr<LocalTime> m_localTime;
};

}  // namespace vanterra
