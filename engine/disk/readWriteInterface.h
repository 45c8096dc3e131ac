#pragma once
// The sector reader of a virtual disk, as every later stage sees it.
//
// A reader is opened once with the image path; after that the disk is read either with the
// stateless ReadAt, which any number of threads may call at once, or with the classic
// Seek-then-Read pair for callers that keep a position. The volume base is added to every
// offset, so a parser works in offsets relative to its volume.
//
// Position state (m_nCurrentOffset, m_bAllocated) and the volume base belong to one reader
// object. Two threads that need their own base or position each take a View(): views share
// the opened image and its caches, and cost no second open.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/disk/DiskImage.h"

namespace vanterra {

class readWriteInterface {
public:
    readWriteInterface() = default;
    readWriteInterface(const readWriteInterface&) = delete;
    readWriteInterface& operator=(const readWriteInterface&) = delete;
    virtual ~readWriteInterface();

    // Opens the image read-only. Views and in-memory readers are open from the start: their
    // Open does nothing and returns false.
    virtual bool Open(const std::u16string& path) = 0;

    // Reads `count` bytes at m_nCurrentOffset through ReadAt and moves the position past them.
    // A read of 0 bytes reads nothing and returns true.
    virtual bool Read(void* buffer, std::uint32_t count);

    // Positions at `offset` within the volume (the origin is always the volume's start) and
    // sets m_bAllocated for the byte there. True when the offset lies inside the disk.
    virtual bool Seek(std::int64_t offset, std::uint32_t origin);

    // Stateless and thread-safe: `offsetInVolume` is relative to the volume (m_nVolumeBase is
    // added). Byte-exact at any offset; holes, bytes past the disk's end and unreadable bytes
    // come back as zeros; true only when every byte was read.
    bool ReadAt(std::int64_t offsetInVolume, void* buffer, std::size_t count) const;

    // What lies at `offsetInVolume` (m_nVolumeBase added) for at most `count` (>= 1) bytes, as
    // DiskImage::RunAt tells it; bytes outside the disk are unreadable. Thread-safe.
    DiskRun RunAt(std::int64_t offsetInVolume, std::uint64_t count) const;

    // This reader's own total sector count (a sector is 512 bytes); 0 before Open.
    std::uint64_t TotalSectors() const { return m_totalSectors; }

    // Whether a disk size the user entered replaces TotalSectors(): only for a single-file
    // VMDK and for split-name mode.
    bool AcceptsEnteredSize() const { return m_acceptsEnteredSize; }

    // A new reader sharing this one's opened image and caches, with its own volume base
    // (copied) and position. A view of a reader that is not open reads nothing.
    std::unique_ptr<readWriteInterface> View() const;

    // The opened image that this reader and its views read; null before Open.
    const std::shared_ptr<const DiskImage>& Image() const { return m_image; }

    // Bytes added to every offset; parsers set it to their volume's start sector times 512.
    std::int64_t m_nVolumeBase = 0;
    // The image file's length in bytes (summed over the files of a split image).
    std::int64_t m_nFileSize = 0;
    // Whether the byte the last Seek reached is stored in the image.
    bool m_bAllocated = true;
    // The volume-relative offset of the next Read.
    std::int64_t m_nCurrentOffset = 0;

protected:
    // Makes an opened image current: what ReadAt reads, and what views share.
    void SetImage(std::shared_ptr<const DiskImage> image, std::uint64_t totalSectors, bool acceptsEnteredSize);

private:
    std::shared_ptr<const DiskImage> m_image;
    std::uint64_t m_totalSectors = 0;
    bool m_acceptsEnteredSize = false;
};

// The total the application takes as the disk's sector count: the reader's own, replaced by
// the entered disk size (in sectors) when that is not 0 and the reader accepts it.
std::uint64_t EffectiveTotalSectors(const readWriteInterface& reader, std::uint64_t enteredSizeSectors);

}  // namespace vanterra
