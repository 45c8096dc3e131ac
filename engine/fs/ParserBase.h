#pragma once
// What every file-system parser shares: the members a page wires in before the worker starts,
// placing the volume, the root item and the top level of the result tree, and the progress,
// status and stop rules of the long loops.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/Job.h"
#include "engine/base/ProgressSink.h"
#include "engine/base/StatusSink.h"
#include "engine/disk/VolumeInfo.h"
#include "engine/disk/readWriteInterface.h"
#include "engine/fs/IconSource.h"
#include "engine/fs/ResultTreeSink.h"

namespace vanterra {

class ParserBase {
public:
    ParserBase() = default;
    virtual ~ParserBase() = default;
    ParserBase(const ParserBase&) = delete;
    ParserBase& operator=(const ParserBase&) = delete;

    // Places the volume (the reader's base := start sector x 512) and, when a tree is wired,
    // inserts the root item labelled `rootName` at the end of the top level.
    void Init(readWriteInterface* reader, std::u16string_view rootName);
    // Empties the tree and inserts the root item again, for a rebuild on the same object.
    void ResetTree(std::u16string_view rootName);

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

    // The volume's start in bytes on the disk, and its size in bytes as the volume list found
    // it (VolumeSizeBytes).
    std::int64_t VolumeStartBytes() const;
    std::int64_t VolumeSize() const;
    // Bytes the disk holds from the volume's start on; -1 without a reader.
    std::int64_t DiskBytesAfterVolumeStart() const;

    // Reads volume bytes; unreadable bytes come back as zeros.
    bool ReadVolume(std::int64_t offset, void* buffer, std::size_t count) const;
};

}  // namespace vanterra
