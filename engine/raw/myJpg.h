#pragma once
// The carving engine of raw recovery: scans a volume for the start and end signatures of the
// loaded file types and lists each file it finds under its category. It reads no file system;
// what it knows of a format is one settings record.
//
// One absolute position moves through the volume in sector steps; start signatures are
// matched at their offset in each sector, end signatures at every byte. A file ends at the
// end signature that follows its start (latest start first), at the size its size field
// gives, or after its type's approximate size; every file lies inside the scanned bytes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/base/Job.h"
#include "engine/base/ProgressSink.h"
#include "engine/disk/readWriteInterface.h"
#include "engine/fs/IconSource.h"
#include "engine/fs/ResultTreeSink.h"
#include "engine/raw/RawSignatureSetting.h"

namespace vanterra {

// The most starts one carve takes, listed or waiting for their end. At the bound the engine's
// lists peak near 30 MB for types without an end signature and 90 MB for types with one (the
// page's tree adds its items, a few hundred bytes each). A realistic volume gives far fewer: a
// million photos is some terabytes. A carve that meets the bound ends there with what it found.
inline constexpr std::int64_t kMaxCarvedFiles = 1000000;

struct RawSignaturePattern {
    std::array<char16_t, 5> extension{};
    std::uint8_t extensionLength = 0;
    std::array<std::uint8_t, 10> startSignature{};
    std::array<std::uint8_t, 10> endSignature{};
    std::uint8_t startLength = 0;
    std::uint8_t endLength = 0;
    std::size_t typeIndex = 0;
    std::int32_t startOffset = 0;
};

struct RawFileType {
    std::uint8_t startLength = 0;
    std::uint8_t endLength = 0;  // not 0: the type has an end signature
    std::array<char16_t, 5> extension{};
    std::int32_t sizeFieldOffset = -1;
    std::int32_t sizeFieldBytes = 0;
    std::int32_t headerSize = 0;
    std::uint8_t sizeIncludesHeader = 0;
    std::int32_t reserved1 = 0;
    std::int64_t approximateSize = 0;
    std::int64_t skipSize = 0;
    std::array<char16_t, 50> category{};
    TreeItem categoryNode = kNoTreeItem;
    std::int64_t reserved2 = 0;
};

struct RawSignatureEntry {
    std::uint8_t length = 0;
    std::size_t typeIndex = 0;
    std::int32_t offset = 0;
    std::array<std::uint8_t, 10> bytes{};
};

struct SignatureMatch {
    std::int32_t typeIndex = -1;
    char kind = 0;  // 'S' for a start signature, 0 for none
};

struct PendingSignatureStart {
    char kind = 'S';
    std::int64_t position = 0;

    // Pending starts are kept in order of position.
    bool operator<(const PendingSignatureStart& other) const { return position < other.position; }
};

struct CarvedFileEntry {
    std::int64_t start = 0;  // volume-relative offset of the file's first byte
    std::int64_t size = 0;
    std::size_t typeIndex = 0;
};

class myJpg {
public:
    myJpg();
    myJpg(const myJpg&) = delete;
    myJpg& operator=(const myJpg&) = delete;

    // A record becomes a pattern and a file type; its type index is its place in this engine.
    void AddFileType(const RawSignatureSetting& setting);
    std::size_t FileTypeCount() const { return m_fileTypes.size(); }

    // The matcher table and one pending-start queue per type; false without types or with
    // more than an engine serves.
    bool BuildSignatureTable();
    // The first start signature, in table order, found in a sector of which `available`
    // bytes (at most 512) lie inside the volume. Needs the table.
    SignatureMatch MatchSector(const std::uint8_t* sector, std::size_t available) const;

    // The whole carve, on the page's worker: false when the table could not be made.
    bool CarveSignatures();

    const std::vector<CarvedFileEntry>& CarvedFiles() const { return m_carvedFiles; }
    const std::vector<RawFileType>& FileTypes() const { return m_fileTypes; }
    // Bytes that could not be read and were scanned as zeros.
    std::uint64_t ReadErrorBytes() const { return m_readErrorBytes; }
    // The volume offset where the last carve ended because it met m_nMaxHits, or -1 when it
    // did not: the bytes from there on were not scanned.
    std::int64_t HitLimitOffset() const { return m_nHitLimitOffset; }
    // Found files per category text, in the order of the text.
    const std::map<std::u16string, std::int64_t>& CategoryCounts() const { return m_categoryCounts; }

    std::u16string Extension(std::size_t typeIndex) const;
    std::u16string Category(std::size_t typeIndex) const;

    // The disk is read and matched a chunk at a time: 2048 sectors, unless a test wants chunk
    // ends closer together.
    void SetChunkSectors(std::int64_t sectors) { m_nChunkSize = std::max<std::int64_t>(1, sectors) * m_nSectorStep; }

private:
    struct StartIndex;

    void ListFile(std::size_t typeIndex, std::int64_t start, std::int64_t size);
    void MakeTreeNodes();
    std::int64_t ActOnStart(std::size_t typeIndex, std::int64_t p, const std::uint8_t* sector, std::size_t available);
    void SearchEnds(const std::uint8_t* window, std::int64_t windowStart, std::int64_t chunkStart, std::int64_t chunkEnd);
    void ListUnclosedStarts();

    std::vector<std::set<PendingSignatureStart>> m_pendingStarts;
    std::vector<RawFileType> m_fileTypes;
    std::int32_t m_nPatterns = 0;
    std::vector<RawSignatureEntry> m_pSignatureTable;

public:
    // Set by the page before the carve: a view of the disk whose volume base is the volume's
    // first byte, the bytes to scan from there, where progress, found files and icons go, and
    // the job whose stop and pause the scan obeys (each may be null but the reader).
    std::unique_ptr<readWriteInterface> m_pReader;
    std::int64_t m_nBytesToScan = 0;
    // The bound on the starts a carve takes (kMaxCarvedFiles but in tests); the scan reads it
    // only after its first read of the volume.
    std::int64_t m_nMaxHits = kMaxCarvedFiles;

private:
    std::vector<RawSignaturePattern> m_patterns;
    std::int64_t m_nSectorStep = 512;
    std::int64_t m_nChunkSize = 1048576;

public:
    ProgressSink* m_hNotifyWnd = nullptr;
    Job* m_bStop = nullptr;
    ResultTreeSink* m_pTree = nullptr;
    IconSource* m_pIcons = nullptr;

private:
    std::vector<CarvedFileEntry> m_carvedFiles;
    std::map<std::u16string, std::int64_t> m_categoryCounts;

    std::shared_ptr<const StartIndex> m_startIndex;
    // Starts whose end can no longer come within the approximate size, per type, oldest first.
    std::vector<std::vector<PendingSignatureStart>> m_expiredStarts;
    // Every start found, per type, in order: a start that never closes ends where the next begins.
    std::vector<std::vector<std::int64_t>> m_allStarts;
    std::vector<int> m_iconIndex;
    std::uint64_t m_readErrorBytes = 0;
    std::int64_t m_nHits = 0;
    std::int64_t m_nHitLimitOffset = -1;
};

}  // namespace vanterra
