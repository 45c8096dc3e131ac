#pragma once
// The volume finder: lists the volumes of a virtual disk from its partition table (the MBR
// with its chain of extended boot records, or the GPT when asked for), or by scanning the disk
// for volume boot sectors. It is a plain engine object; the volume-list page sets its members,
// calls it (the scan on a worker thread) and receives the finds through the sinks.
//
// Every read goes through a view of the page's reader with base 0, at disk-absolute offsets,
// so the page's reader keeps its own base and position.

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/base/Job.h"
#include "engine/base/ProgressSink.h"
#include "engine/base/StatusSink.h"
#include "engine/disk/FileSystemRecognition.h"
#include "engine/disk/VolumeSink.h"
#include "engine/disk/readWriteInterface.h"

namespace vanterra {

class Partition {
public:
    // What ReadPartitionTable and ScanBootSectors return when a sector could not be read: the
    // code Windows gives a read fault.
    static constexpr int kReadFault = 30;

    // 0 when the table was read to its end; kReadFault when the MBR, an extended boot record or
    // the GPT entry array could not be read (the volumes appended so far stay).
    int ReadPartitionTable(const readWriteInterface& reader);

    // Scans `totalSectors` sectors (the disk's total as the application takes it) from
    // m_nStartSector in 1 MiB pieces; synchronous. 1 when the scan read everything it scanned,
    // ended by the end of the disk or range or by a stop request; kReadFault when some piece
    // could not be read completely (the unread bytes were probed as zeros and the scan went on).
    int ScanBootSectors(const readWriteInterface& reader, std::uint64_t totalSectors);

    // Whether the volume starting at `sector` (disk-absolute) passes the row's boot test, its
    // structure read where it lies in the volume; a structure that cannot be read whole passes
    // nothing.
    static bool HoldsVolume(const readWriteInterface& reader, std::int64_t sector, const RecognitionRow& row);

    // Receives the scan's progress: range 0-1000, position after every piece (the page's window).
    ProgressSink* m_hNotifyWnd = nullptr;
    bool m_bSkipFoundVolume = false;
    // The page's status line.
    StatusSink* m_pStatusWnd = nullptr;
    // The stop request and pause gate, driven by the page from another thread as a parser's
    // are; polled before every sector and after every piece of the scan, and after every GPT
    // volume recognised by its boot sector. A paused job holds the scan there.
    Job m_bStop;
    // The scan's range in sectors; 0 means from the start and to the end.
    std::int64_t m_nStartSector = 0;
    std::int64_t m_nEndSector = 0;
    // Receives every volume found (the page's m_volumes).
    VolumeSink* m_pOwnerPage = nullptr;
    bool m_bUseGpt = false;

private:
    int ReadGpt(const readWriteInterface& disk, std::uint64_t arrayLba, std::uint32_t count,
                std::uint32_t entrySize);
    int ReadMbr(const readWriteInterface& disk);
    int ReadExtendedChain(const readWriteInterface& disk, std::uint64_t extendedBase,
                          std::unordered_set<std::uint64_t>& visited);
    // One record of an MBR or EBR entry, by the partition type; `logical` picks the chain's names
    // and texts.
    void AppendTableEntry(const readWriteInterface& disk, std::uint8_t type, std::uint64_t start,
                          std::uint64_t sectors, bool logical);
    // A volume of `row` found by its boot structure, which states `statedSectors`: its status,
    // and its record of `sectors` at `start` when it is large enough. True when it was listed.
    bool ListFind(const RecognitionRow& row, std::uint64_t statedSectors, std::uint64_t start,
                  std::uint64_t sectors, bool insertRowAtTop);

    void Status(std::u16string_view text);
    // A status text of `row`, its "%d" (if any) the count of the row's texts so far.
    void RowStatus(const RecognitionRow& row, std::u16string_view text);
    void Append(const VolumeInfo& volume, bool insertRowAtTop);
    // The scan's position out of 1000.
    void ReportProgress(std::uint64_t position, std::uint64_t total);

    int m_nVolumeNumber = 0;
    // Per recognition row: how many of its numbered status texts were shown.
    std::vector<int> m_statusCounts;
};

}  // namespace vanterra
