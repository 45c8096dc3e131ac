#pragma once
// What every file-system parser is. A page, engine-probe and the tests hold a VolumeParser and
// never ask which file system it reads: what differs comes from Traits(), the scans return
// their end as a ScanOutcome, and the finished scan is read through the EntriesView it is.
//
// The parser also carries what the page wires in before its worker starts (tree, progress,
// status, icons, reader, volume) and the job whose stop request and pause gate its long loops
// honour.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/Job.h"
#include "engine/base/ProgressSink.h"
#include "engine/base/StatusSink.h"
#include "engine/disk/VolumeInfo.h"
#include "engine/disk/readWriteInterface.h"
#include "engine/fs/AdvancedChoice.h"
#include "engine/fs/EntriesView.h"
#include "engine/fs/FileLayout.h"
#include "engine/fs/IconSource.h"
#include "engine/fs/ParserTraits.h"
#include "engine/fs/ResultTreeSink.h"
#include "engine/fs/RunWriter.h"
#include "engine/fs/ScanOutcome.h"

namespace vanterra {

class VolumeParser : public EntriesView {
public:
    VolumeParser() = default;
    ~VolumeParser() override = default;
    VolumeParser(const VolumeParser&) = delete;
    VolumeParser& operator=(const VolumeParser&) = delete;

    virtual const ParserTraits& Traits() const = 0;

    // Standard or Deep mode (whichever Traits() names for the mode): places the volume, reads
    // it, fills the top level of the tree under a root item labelled `rootName`.
    virtual ScanOutcome Scan(ScanMode mode, readWriteInterface* reader, std::u16string_view rootName) = 0;
    // Advanced mode, first half: candidates for the rebuild, at most `maximum` per list where
    // the file system bounds them.
    virtual CandidateResult FindCandidates(readWriteInterface* reader, std::int32_t maximum) = 0;
    // Advanced mode, second half, on the object FindCandidates ran on: the tree emptied and
    // rebuilt from the choice. The caller clears the stop request before the job starts.
    virtual ScanOutcome Rebuild(const AdvancedChoice& choice, std::u16string_view rootName) = 0;

    // Places the volume (the reader's base := start sector x 512) and, when a tree is wired,
    // inserts the root item labelled `rootName` at the end of the top level.
    void Init(readWriteInterface* reader, std::u16string_view rootName);
    // Places the volume only: for file systems whose root item comes with their tree.
    void PlaceVolume(readWriteInterface* reader);
    // Empties the tree and inserts the root item again, for a rebuild on the same object.
    void ResetTree(std::u16string_view rootName);

    // Writes a file the same way for every file system: the layout the parser states is
    // named, written as far as its data reaches (the rest reported as missing, holes written
    // as zeros), given its times and closed. Nothing is made for an entry that is no file of
    // the parser's, has no name or cannot be read.
    DumpResult Extract(std::int64_t key, OutputFolder& output, const std::u16string& folder,
                       std::u16string_view name) const final;
    // The layout of the file `key`; false when there is nothing to write.
    virtual bool FileLayoutOf(std::int64_t key, FileLayout& layout) const = 0;

    // The save's progress line and file counter, as the file system's traits say.
    std::u16string SavingSizeText(std::int64_t key) const final;
    bool CountedAfterWriting() const final { return Traits().saveCount == SaveCount::AfterWriting; }

    // Wired by the page; any of the sinks may be null.
    ResultTreeSink* m_pTree = nullptr;
    ProgressSink* m_hNotifyWnd = nullptr;
    StatusSink* m_pStatusWnd = nullptr;
    IconSource* m_pIcons = nullptr;
    readWriteInterface* m_pReader = nullptr;
    VolumeInfo m_volumeInfo;
    // The stop request and pause gate of the running job; the page stops and pauses through it.
    Job m_bStop;

    TreeItem m_hRootItem = kNoTreeItem;
    std::int64_t m_nVolumeSize = 0;

protected:
    void InsertRoot(std::u16string_view rootName);
    // Inserts one entry of the top level under the root item: the folder icon or the name's
    // icon, the entry key as item data, red for a deleted entry.
    void InsertTopLevel(std::u16string_view name, bool folder, std::int64_t key, bool deleted);
    void ExpandRoot();

    void SetStatus(std::u16string_view text);
    void ProgressRange(std::int64_t units);
    void ProgressPosition(std::int64_t done);
    // The check at the head of each round of a long loop: waits while paused, false on stop.
    bool Continue() { return m_bStop.Continue(); }

    // One step of a scan whose steps each work on what the steps before it found (read the
    // tables, name, link): a stop ends the step it is seen in, and the later steps run to
    // their end on what was found, so that a stopped scan still shows all it had read. Such a
    // scan calls BeginSteps() first; each step's loops check its ScanStep where they would
    // call Continue(), and the stop request stays set for EndResult().
    class ScanStep {
    public:
        explicit ScanStep(VolumeParser& parser) : m_parser(parser), m_runsToEnd(parser.m_bStopEndedStep) {}
        bool Continue() {
            if (m_runsToEnd || m_parser.Continue()) return true;
            m_parser.m_bStopEndedStep = true;
            return false;
        }

    private:
        VolumeParser& m_parser;
        bool m_runsToEnd;
    };
    void BeginSteps() { m_bStopEndedStep = false; }
    // Done, or Stopped when the stop request is set.
    ScanResult EndResult() const { return m_bStop.StopRequested() ? ScanResult::Stopped : ScanResult::Done; }

    // The volume's start in bytes on the disk, and its size in bytes as the volume list found
    // it (VolumeSizeBytes).
    std::int64_t VolumeStartBytes() const;
    std::int64_t VolumeSize() const;
    // Bytes the disk holds from the volume's start on; -1 without a reader.
    std::int64_t DiskBytesAfterVolumeStart() const;

    // Reads volume bytes; unreadable bytes come back as zeros.
    bool ReadVolume(std::int64_t offset, void* buffer, std::size_t count) const;
    // ReadVolume as the run writer and the FAT reader take it.
    VolumeByteReader Reader() const;

private:
    bool m_bStopEndedStep = false;
};

}  // namespace vanterra
