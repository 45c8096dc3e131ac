/*
 * Turns found-file entries into saved files by cutting each size to the scanned bytes, giving it a
 * name and copying its sectors through WriteRuns. CarvedBytes and SaveCarvedFiles share the same
 * size cut, so the announced total and the amount asked of the writer agree. Entry indexes past
 * the carver's list are skipped in the same way by the naming, counting and saving loops, which
 * keeps names and results in step.
 */
#include "engine/raw/CarvedFileSaver.h"

#include <algorithm>

#include "engine/base/NumberText.h"
#include "engine/scan/NameSanitizer.h"
#include "engine/scan/SaveNameSet.h"

namespace vanterra {
namespace {

constexpr std::int64_t kSector = 512;

// The entry's size cut to the scanned bytes.
std::int64_t SizeInVolume(const myJpg& carver, const CarvedFileEntry& entry) {
    // This check also keeps the clamp's upper bound above 0. With 10000 bytes scanned, an entry at
    // 9728 of size 4096 is cut to 272.
    if (entry.start < 0 || entry.start >= carver.m_nBytesToScan) return 0;
    return std::clamp<std::int64_t>(entry.size, 0, carver.m_nBytesToScan - entry.start);
}

}  // namespace

std::u16string CarvedFileName(const myJpg& carver, const CarvedFileEntry& entry) {
    return FormatText(u"%lld.", {entry.start}) + carver.Extension(entry.typeIndex);
}

std::vector<std::u16string> CarvedSaveNames(const myJpg& carver, const std::vector<std::size_t>& entries,
                                            const std::u16string& outputPath) {
    SaveNameSet names;
    std::vector<std::u16string> out;
    for (const std::size_t i : entries)
        if (i < carver.CarvedFiles().size())
            out.push_back(names.Claim(outputPath, SanitizeNameComponent(CarvedFileName(carver, carver.CarvedFiles()[i]))));
    return out;
}

std::uint64_t CarvedBytes(const myJpg& carver, const std::vector<std::size_t>& entries) {
    std::uint64_t total = 0;
    for (const std::size_t i : entries)
        if (i < carver.CarvedFiles().size()) total += static_cast<std::uint64_t>(SizeInVolume(carver, carver.CarvedFiles()[i]));
    return total;
}

std::vector<SavedFile> SaveCarvedFiles(const myJpg& carver, const std::vector<std::size_t>& entries,
                                       const readWriteInterface& volume, OutputFolder& output,
                                       const std::u16string& outputPath, const BlockWritten& onBlock) {
    const VolumeByteReader read = [&volume](std::int64_t offset, void* buffer, std::size_t count) {
        return volume.ReadAt(offset, buffer, count);
    };
    const std::vector<std::u16string> names = CarvedSaveNames(carver, entries, outputPath);
    std::vector<SavedFile> saved;
    bool stopped = false;
    // Wraps the caller's callback so that a stop it asked for can be told from a failed write; an
    // empty callback never stops.
    const BlockWritten watch = [&](std::uint64_t bytes) {
        if (!onBlock || onBlock(bytes)) return true;
        stopped = true;
        return false;
    };
    for (const std::size_t i : entries) {
        if (i >= carver.CarvedFiles().size()) continue;
        const CarvedFileEntry& entry = carver.CarvedFiles()[i];
        SavedFile file;
        file.key = static_cast<std::int64_t>(i);
        // Skipped indexes add neither a name nor a result, so the count of results is the next
        // name's place.
        const std::u16string& name = names[saved.size()];
        file.source = name;
        const std::int64_t size = SizeInVolume(carver, entry);
        // Rounds up to whole sectors: 1000 bytes need 2 sectors, while the size passed to
        // WriteRuns stays 1000.
        const std::vector<DataRun> runs{
            {0, entry.start / kSector, static_cast<std::uint64_t>((size + kSector - 1) / kSector), false}};
        DumpResult result;
        std::unique_ptr<OutputFile> out = output.MakeFile(outputPath, name, file.written);
        result.ok = out && WriteRuns(read, runs, size, size, kSector, 0, *out, result, watch);
        // A failing Close fails the file even when WriteRuns succeeded.
        if (out && !out->Close()) result.ok = false;
        file.bytes = result.bytesWritten;
        file.zeroBytes = result.zeroBytes;
        file.outcome = result.ok ? SavedFile::Outcome::Ok : SavedFile::Outcome::Failed;
        file.diskFull = !result.ok && out && out->DiskFull();
        saved.push_back(std::move(file));
        if (stopped || saved.back().diskFull) break;
    }
    return saved;
}

}  // namespace vanterra
