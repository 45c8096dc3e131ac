/*
 * Carries the work parsers share: placing the volume, filling the tree, reporting progress and
 * saving a file. The volume's start sector becomes the reader's base, and reads then use offsets
 * from the volume's start. Saving asks the parser for a layout and picks one of three ways to
 * write it: bytes held in the layout, the layout's own encoder, or runs of clusters. Tree, status
 * and progress calls do nothing when their sink is null.
 */
#include "engine/fs/VolumeParser.h"

#include <algorithm>
#include <cstring>

#include "engine/fs/RowTexts.h"

namespace vanterra {

void VolumeParser::Init(readWriteInterface* reader, std::u16string_view rootName) {
    PlaceVolume(reader);
    InsertRoot(rootName);
}

void VolumeParser::PlaceVolume(readWriteInterface* reader) {
    // The base comes from m_volumeInfo, so that must be filled in before the volume is placed.
    if (reader != nullptr) reader->m_nVolumeBase = VolumeStartBytes();
}

std::u16string VolumeParser::SavingSizeText(std::int64_t key) const {
    return Traits().saveSizeText == SaveSizeText::Kilobytes ? KbSizeText(Size(key)) : GetSizeText(key);
}

// InsertRoot stores a new m_hRootItem, the parent that InsertTopLevel and ExpandRoot use, so
// entries must be inserted after it.
void VolumeParser::ResetTree(std::u16string_view rootName) {
    if (m_pTree != nullptr) m_pTree->DeleteAll();
    InsertRoot(rootName);
}

void VolumeParser::InsertRoot(std::u16string_view rootName) {
    if (m_pTree != nullptr) {
        const int folderIcon = m_pIcons != nullptr ? m_pIcons->FolderIconIndex() : 0;
        m_hRootItem = m_pTree->InsertItem(kNoTreeItem, rootName, folderIcon, kNoEntryKey, false);
    }
}

void VolumeParser::InsertTopLevel(std::u16string_view name, bool folder, std::int64_t key, bool deleted) {
    if (m_pTree == nullptr) return;
    int image = 0;
    if (m_pIcons != nullptr) image = folder ? m_pIcons->FolderIconIndex() : m_pIcons->FileIconIndex(name);
    m_pTree->InsertItem(m_hRootItem, name, image, key, deleted);
}

void VolumeParser::ExpandRoot() {
    if (m_pTree != nullptr) m_pTree->Expand(m_hRootItem);
}

void VolumeParser::SetStatus(std::u16string_view text) {
    if (m_pStatusWnd != nullptr) m_pStatusWnd->SetStatus(text);
}

void VolumeParser::ProgressRange(std::int64_t units) {
    if (m_hNotifyWnd != nullptr) m_hNotifyWnd->SetRange(0, units);
}

void VolumeParser::ProgressPosition(std::int64_t done) {
    if (m_hNotifyWnd != nullptr) m_hNotifyWnd->SetPosition(done);
}

std::int64_t VolumeParser::VolumeStartBytes() const {
    const std::int64_t sector = m_volumeInfo.m_nStartSector;
    // The bound keeps sector * 512 from overflowing; a start outside it counts as 0.
    if (sector < 0 || sector > INT64_MAX / 512) return 0;
    return sector * 512;
}

std::int64_t VolumeParser::VolumeSize() const { return VolumeSizeBytes(m_volumeInfo); }

std::int64_t VolumeParser::DiskBytesAfterVolumeStart() const {
    if (m_pReader == nullptr) return -1;
    const std::uint64_t sectors = m_pReader->TotalSectors();
    if (sectors > static_cast<std::uint64_t>(INT64_MAX / 512)) return -1;
    const std::int64_t disk = static_cast<std::int64_t>(sectors) * 512;
    const std::int64_t start = m_pReader->m_nVolumeBase;
    // A disk that ends at or before the volume's start gives 0, which stays distinct from the -1
    // of an unknown size.
    return disk > start ? disk - start : 0;
}

VolumeByteReader VolumeParser::Reader() const {
    // The reader captures this, so it must not outlive the parser.
    return [this](std::int64_t offset, void* buffer, std::size_t count) { return ReadVolume(offset, buffer, count); };
}

DumpResult VolumeParser::Extract(std::int64_t key, OutputFolder& output, const std::u16string& folder,
                                 std::u16string_view name) const {
    DumpResult result;
    FileLayout layout;
    if (!FileLayoutOf(key, layout)) return result;
    const std::u16string fileName = name.empty() ? layout.name : std::u16string(name);
    // The name is settled before MakeFile, so an entry without one creates no file.
    if (fileName.empty()) return result;
    std::unique_ptr<OutputFile> file = output.MakeFile(folder, fileName, result.path);
    if (!file) return result;
    const std::int64_t recorded = std::max<std::int64_t>(layout.recordedSize, 0);
    // With 1000 bytes recorded and data reaching 600, 600 are to be written and 400 reported
    // missing.
    const std::int64_t size = std::min(recorded, DataReach(layout));
    result.missingBytes = static_cast<std::uint64_t>(recorded - size);
    result.overwritten = layout.overwritten && recorded > 0;
    bool ok = true;
    if (layout.resident) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(size, static_cast<std::int64_t>(layout.residentBytes.size())));
        ok = n == 0 || file->Write(layout.residentBytes.data(), n);
        if (ok) result.bytesWritten += n;
        // Unread bytes count only up to n, as those past it are not written.
        result.zeroBytes += std::min<std::uint64_t>(layout.residentUnread, n);
    } else if (layout.encoded) {
        ok = layout.encoded(size, *file, result);
    } else {
        // A negative initialized size means the layout sets no such limit, so the whole size
        // counts as initialized.
        const std::int64_t initialized = layout.initializedSize < 0 ? size : layout.initializedSize;
        ok = WriteRuns(Reader(), layout.runs, size, initialized, layout.clusterSize, layout.clusterOrigin, *file,
                       result);
    }
    // The call stands left of && so that times are set and the file is closed even after a failed
    // write, while ok still keeps the earlier failure.
    ok = file->SetTimes(layout.times) && ok;
    ok = file->Close() && ok;
    result.ok = ok;
    return result;
}

bool VolumeParser::ReadVolume(std::int64_t offset, void* buffer, std::size_t count) const {
    if (m_pReader == nullptr || offset < 0) {
        // The buffer is cleared here because no read takes place that could fill it.
        std::memset(buffer, 0, count);
        return false;
    }
    return m_pReader->ReadAt(offset, buffer, count);
}

}  // namespace vanterra
