#pragma once
// The body every file system's volume fuzz target shares: arbitrary bytes scanned as a volume
// in memory, in each mode the registry offers for the file system (or in the one the input's
// last byte chooses, where a scan costs too much to run them all on every input), then the
// tree walked, a few entries extracted and the top level counted and saved, all into an output
// folder that keeps nothing. A file system's target is this call with its registry name.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/OutputFolder.h"
#include "engine/disk/MemoryDiskReader.h"
#include "engine/fs/ParserRegistry.h"
#include "engine/scan/SaveWalk.h"

namespace vanterra::fuzz {

class NullFile final : public OutputFile {
public:
    bool Write(const void*, std::size_t count) override {
        written += count;
        return written < (std::size_t{64} << 20);
    }
    bool SetTimes(const FileTimes&) override { return true; }
    bool Close() override { return true; }
    std::size_t written = 0;
};

class NullFolder final : public OutputFolder {
public:
    bool MakeFolder(const std::u16string&, std::u16string_view, std::u16string& made) override {
        made = u"x";
        return true;
    }
    std::unique_ptr<OutputFile> MakeFile(const std::u16string&, std::u16string_view, std::u16string& made) override {
        made = u"x";
        return std::make_unique<NullFile>();
    }
    bool Exists(const std::u16string&, std::u16string_view) override { return false; }
};

// A volume's structures lie near its start, and every mode's probes, sweeps and copies cost in
// proportion to its size: the volume is this long (NTFS volumes, whose MFT lies at 64 KiB,
// twice this), the input its first bytes and the rest past the disk's end, so that a run
// costs what the structures cost.
constexpr std::size_t kFuzzVolumeBytes = std::size_t{64} << 10;

// The modes one input is scanned in.
enum class FuzzModes {
    Every,     // each mode the registry offers for the file system, in turn
    LastByte,  // one of them: the input's last byte chooses, and the volume is the bytes before it
};

// The scan of `reader`'s volume in one mode, its walk and its saves.
inline void FuzzVolumeScan(const ParserRow& row, ScanMode mode, MemoryDiskReader& reader, std::size_t maxBytes) {
    NullFolder folder;
    std::unique_ptr<VolumeParser> parser = row.make();
    parser->m_pReader = &reader;
    parser->m_volumeInfo.m_strSize = u"1  MB";
    parser->m_volumeInfo.m_nTotalSectors = maxBytes / 512;
    if (parser->Traits().RunFor(mode) == ModeRun::Rebuild) {
        const CandidateResult found = parser->FindCandidates(&reader, 3);
        if (found.lists.empty() || found.lists[0].offsets.empty()) return;
        parser->Rebuild(AdvancedChoice{0, 8, 0}, u"ROOT");
    } else {
        parser->Scan(mode, &reader, u"ROOT");
    }
    // The tree's first entries, and the rows and files of the first few: past a few hundred
    // entries, or a few rows, each one more runs the code the others ran (a rebuild of a
    // damaged volume lists thousands), and a row's texts cost more than its scan.
    int extracted = 0;
    std::vector<std::int64_t> stack = parser->TopLevelKeys();
    for (std::size_t visited = 0; !stack.empty() && visited < 256; ++visited) {
        const std::int64_t key = stack.back();
        stack.pop_back();
        if (visited < 8) {
            parser->GetTimesText(key);
            parser->GetSizeText(key);
        }
        if (!parser->IsFolder(key) && extracted++ < 8) parser->Extract(key, folder, u"o", u"");
        for (const std::int64_t child : parser->Children(key)) stack.push_back(child);
    }
    CountFiles(*parser, kNoEntryKey);
}

inline void FuzzVolumeParser(std::u16string_view fileSystem, const std::uint8_t* data, std::size_t size,
                             std::size_t maxBytes = kFuzzVolumeBytes, FuzzModes modes = FuzzModes::Every) {
    const ParserRow* row = FindParserRow(fileSystem);
    if (row == nullptr || row->make == nullptr) return;
    std::vector<ScanMode> offered;
    for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced, ScanMode::Deep})
        if (row->modes.Offers(mode)) offered.push_back(mode);
    if (modes == FuzzModes::LastByte) {
        if (size == 0) return;
        offered = {offered[data[--size] % offered.size()]};
    }
    if (size > maxBytes) return;
    MemoryDiskReader reader(std::vector<std::uint8_t>(data, data + size));
    for (const ScanMode mode : offered) FuzzVolumeScan(*row, mode, reader, maxBytes);
}

}  // namespace vanterra::fuzz
