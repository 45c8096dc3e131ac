/*
 * Copies a disk, read through a reader, into a new raw image file. The helpers find a free file
 * name, work out how many sectors to copy and how much room they take; ExportDisk then does the
 * copying. It walks the disk in steps, passing holes on as zeros and reading the rest into one
 * buffer, and after each step asks the job whether to go on. Failures come back as an outcome with
 * an error code, and the text functions at the end put results into words.
 */
#include "engine/disk/DiskExport.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/base/NumberText.h"
#include "engine/base/OutputFolder.h"

namespace vanterra {
namespace {

constexpr std::uint64_t kSector = 512;
constexpr std::uint64_t kMegabyte = 1048576;
// A double, so that sizes in the status text keep their fraction of a gigabyte.
constexpr double kGigabyte = 1073741824.0;
constexpr std::uint64_t kProgressStep = 10 * kMegabyte;
// A name is looked for this many times before the folder counts as unusable.
constexpr unsigned kMaxCounter = 100000;

// The result points into imagePath. It is empty when the path has no separator or when nothing
// usable follows the last one; MakeExportPath then falls back to kRecoveredImageName.
std::u16string_view ImageFileName(std::u16string_view imagePath) {
    const std::size_t split = imagePath.find_last_of(u"\\/:");
    if (split == std::u16string_view::npos) return {};
    const std::u16string_view name = imagePath.substr(split + 1);
    if (name.empty() || name == u"." || name == u"..") return {};
    return name;
}

// The blocks a file system allocates: an all-zero block of the disk becomes a hole of the
// output file, as qemu-img's raw output makes it.
constexpr std::size_t kZeroBlock = 4096;

// If the first byte is zero and every byte equals the one after it, all are zero. Comparing the
// data with itself shifted by one tests this without a second buffer.
bool AllZero(const std::uint8_t* data, std::size_t count) {
    return count == 0 || (data[0] == 0 && std::memcmp(data, data + 1, count - 1) == 0);
}

// Writes `count` bytes, runs of all-zero blocks as appended zeros (a hole where the file
// system allows one); the bytes read back the same either way.
bool WriteSparse(IExportSink& sink, const std::uint8_t* data, std::size_t count, std::uint32_t& errorCode) {
    std::size_t at = 0;
    while (at < count) {
        const bool zeros = AllZero(data + at, std::min(kZeroBlock, count - at));
        std::size_t end = at;
        // Neighbouring blocks of the same sort go to the sink in one call: data, zeros, zeros,
        // data make three calls. The last block may be shorter than kZeroBlock.
        while (end < count && AllZero(data + end, std::min(kZeroBlock, count - end)) == zeros)
            end += std::min(kZeroBlock, count - end);
        const bool written = zeros ? sink.AppendZeros(end - at, errorCode) : sink.Write(data + at, end - at, errorCode);
        if (!written) return false;
        at = end;
    }
    return true;
}

}  // namespace

// For an image path ending in /disk.vhd, counter 0 gives disk.vhd.img and counter 3 gives
// 3disk.vhd.img.
std::u16string MakeExportPath(std::u16string_view folder, std::u16string_view imagePath, unsigned counter) {
    std::u16string name = counter == 0 ? std::u16string() : FormatText(u"%u", {counter});
    const std::u16string_view imageName = ImageFileName(imagePath);
    if (imageName.empty()) {
        name += kRecoveredImageName;
    } else {
        name += imageName;
        name += u".img";
    }
    return JoinPath(folder, name);
}

CreatedExportFile CreateExportFile(IExportFileMaker& maker, std::u16string_view folder,
                                   std::u16string_view imagePath, std::uint64_t bytes, unsigned firstCounter) {
    CreatedExportFile made;
    for (unsigned counter = firstCounter; counter <= kMaxCounter; ++counter) {
        made.path = MakeExportPath(folder, imagePath, counter);
        IExportFileMaker::Result result = IExportFileMaker::Result::Failed;
        made.errorCode = 0;
        made.file = maker.CreateNew(made.path, result, made.errorCode);
        // A taken name is the only reason to try the next number; any other failure ends the
        // search at once.
        if (result == IExportFileMaker::Result::Exists) continue;
        if (result != IExportFileMaker::Result::Made || !made.file) {
            made.file.reset();
            made.outcome = ExportFileOutcome::CannotCreate;
            return made;
        }
        std::uint32_t probeError = 0;
        // Only a full disk counts here. A probe that fails for another reason is passed over, and
        // the writes themselves will show whether there is room.
        if (!made.file->ProbeFreeSpace(bytes, probeError) && probeError == kErrorDiskFull) {
            made.file->Discard();
            made.file.reset();
            made.errorCode = probeError;
            made.outcome = ExportFileOutcome::NoSpace;
            return made;
        }
        made.outcome = ExportFileOutcome::Made;
        return made;
    }
    // Reached when every number tried was taken, or when firstCounter is already above
    // kMaxCounter.
    made.outcome = ExportFileOutcome::CannotCreate;
    return made;
}

std::uint64_t ExportSectorCount(const readWriteInterface& reader, std::uint64_t enteredSizeSectors) {
    const std::uint64_t total = EffectiveTotalSectors(reader, enteredSizeSectors);
    if (total != 0) return total;
    // Without a known total the file's size decides, rounded down to whole sectors: 1000 bytes
    // give 1.
    return reader.m_nFileSize > 0 ? static_cast<std::uint64_t>(reader.m_nFileSize) / kSector : 0;
}

std::uint64_t ExportRoomBytes(const readWriteInterface& reader, std::uint64_t sectors) {
    // The cap keeps every offset within the signed 64-bit value that RunAt takes.
    const std::uint64_t total =
        std::min<std::uint64_t>(sectors, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / kSector) *
        kSector;
    std::uint64_t room = 0;
    for (std::uint64_t offset = 0; offset < total;) {
        const DiskRun run = reader.RunAt(static_cast<std::int64_t>(offset), total - offset);
        // Stored runs count in full, even where WriteSparse may later turn zero blocks into holes.
        // The loop moves on by the run's length, so it needs runs longer than zero.
        if (run.kind == DiskRun::Kind::Stored) room += run.length;
        offset += run.length;
    }
    return room;
}

// progress and status may be null. bytesWritten counts finished steps only, so after a failed
// write the file may hold somewhat more than it says.
ExportOutcome ExportDisk(const readWriteInterface& reader, std::uint64_t sectors, IExportSink& sink,
                         ProgressSink* progress, StatusSink* status, Job& job) {
    ExportOutcome outcome;
    // Every offset must be one ReadAt can take.
    if (sectors > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / kSector) {
        outcome.kind = ExportOutcome::Kind::ReadFailed;
        outcome.errorCode = kErrorReadFault;
        if (status) status->SetStatus(ExportReadFailureText(outcome.errorCode));
        return outcome;
    }
    const std::uint64_t total = sectors * kSector;
    // Progress counts megabytes: a range in sectors does not fit the bar's 32 bits beyond 1 TiB.
    if (progress) {
        progress->SetRange(0, static_cast<std::int64_t>(total / kMegabyte));
        progress->SetPosition(0);
    }

    // A disk smaller than one chunk gets a buffer of its own size. With no sectors the buffer is
    // empty and the loop below is skipped.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kExportChunkBytes, total)));
    std::uint64_t done = 0;
    while (done < total) {
        const std::uint64_t before = done;
        const std::uint64_t left = total - done;
        // Whole chunks that lie in a hole of the image become zeros in the file without being
        // read or written, so the export costs what the image holds, not what it claims.
        const DiskRun run = reader.RunAt(static_cast<std::int64_t>(done), left);
        // A hole of two and a half chunks gives two chunks of zeros, and its last half is read
        // together with what follows. A hole shorter than a chunk is read like data, while one
        // that reaches the end of the disk is taken whole.
        const std::uint64_t hole = run.kind != DiskRun::Kind::Hole ? 0
                                   : run.length >= left      ? left
                                                             : run.length - run.length % kExportChunkBytes;
        const std::uint64_t step = hole > 0 ? hole : std::min<std::uint64_t>(kExportChunkBytes, left);
        if (hole == 0 && !reader.ReadAt(static_cast<std::int64_t>(done), buffer.data(), static_cast<std::size_t>(step))) {
            outcome.kind = ExportOutcome::Kind::ReadFailed;
            outcome.errorCode = kErrorReadFault;
            if (status) status->SetStatus(ExportReadFailureText(outcome.errorCode));
            return outcome;
        }
        std::uint32_t writeError = 0;
        const bool written = hole > 0 ? sink.AppendZeros(hole, writeError)
                                      : WriteSparse(sink, buffer.data(), static_cast<std::size_t>(step), writeError);
        if (!written) {
            outcome.kind = ExportOutcome::Kind::WriteFailed;
            // No status text is set here, unlike after a failed read: the caller gets the sink's
            // error code to report.
            outcome.errorCode = writeError;
            return outcome;
        }
        done += step;
        outcome.bytesWritten = done;

        // Asked once the step is counted, so a stopped export reports all it wrote. A long hole is
        // a single step and is not interrupted.
        if (!job.Continue()) {
            outcome.kind = ExportOutcome::Kind::Stopped;
            return outcome;
        }
        // Reports when a multiple of 10 MB is passed: a step from 8 to 12 MB does so, one from 12
        // to 16 MB does not.
        if (progress && done / kProgressStep != before / kProgressStep)
            progress->SetPosition(static_cast<std::int64_t>(done / kMegabyte));
        if (status) status->SetStatus(ExportProgressText(done, total));
    }
    if (status) status->SetStatus(kImageSavedText);
    return outcome;
}

std::u16string ExportProgressText(std::uint64_t doneBytes, std::uint64_t totalBytes) {
    // Megabytes are rounded down, so 1572864 bytes show as 1 MB.
    return FormatText(u"%llu MB of %llu MB or %f GB of %f GB Saved",
                      {doneBytes / kMegabyte, totalBytes / kMegabyte, static_cast<double>(doneBytes) / kGigabyte,
                       static_cast<double>(totalBytes) / kGigabyte});
}

std::u16string ExportUnfinishedText(bool stopped, std::uint64_t doneBytes, std::uint64_t totalBytes) {
    return FormatText(stopped ? u"The export was stopped: %llu MB of %llu MB were written. The image file is incomplete."
                              : u"The export failed: %llu MB of %llu MB were written. The image file is incomplete.",
                      {doneBytes / kMegabyte, totalBytes / kMegabyte});
}

std::u16string ExportReadFailureText(std::uint32_t errorCode) {
    return FormatText(u"Exit with error number %d", {errorCode});
}

std::u16string ExportWriteFailureText(std::uint32_t errorCode) {
    // A full disk has a fixed text of its own, without the error number.
    if (errorCode == kErrorDiskFull) return std::u16string(kInsufficientSpaceText);
    return FormatText(u"Error %d while writing in File", {errorCode});
}

}  // namespace vanterra
