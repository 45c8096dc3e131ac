#pragma once
// The whole-disk export: every sector of the virtual disk, in order, into one raw image file
// with no header, copied in 5 MiB chunks by a worker that reports progress in megabytes and a
// status text after each chunk, and stops between chunks when asked. Chunks that lie in a hole
// of the image are appended as zeros without being read, a run of them in one step; so are the
// all-zero blocks of the chunks that are read, so the file takes no room for them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/base/Job.h"
#include "engine/base/ProgressSink.h"
#include "engine/base/StatusSink.h"
#include "engine/disk/ExportOutput.h"
#include "engine/disk/readWriteInterface.h"

namespace vanterra {

inline constexpr std::size_t kExportChunkBytes = 5 * 1048576;
inline constexpr std::u16string_view kRecoveredImageName = u"Recovered_diskimg.img";

inline constexpr std::u16string_view kFileCannotBeCreatedText = u"File cannot be Created";
inline constexpr std::u16string_view kInsufficientSpaceText = u"Insufficient Disk Space in saving Location";
inline constexpr std::u16string_view kImageSavedText = u"Image Saved,Choose any one of the mode and click next.";

// The output path for the image at `imagePath` in `folder`: the image's file name plus
// ".img", with `counter` (when not 0) put before it. The name is what follows the last '\',
// '/' or ':', so no typed path can lead out of the folder; a path without any of them, or
// whose name is empty, "." or "..", gives "Recovered_diskimg.img".
std::u16string MakeExportPath(std::u16string_view folder, std::u16string_view imagePath, unsigned counter);

enum class ExportFileOutcome { Made, CannotCreate, NoSpace };

struct CreatedExportFile {
    ExportFileOutcome outcome = ExportFileOutcome::CannotCreate;
    std::unique_ptr<ExportFile> file;
    std::u16string path;           // the name it was made under
    std::uint32_t errorCode = 0;
};

// Makes the output file under the first free name from counter `firstCounter` on (the page
// shows the name it chose; another file may have taken it since), then tests on it that
// `bytes` fit. A destination without room loses the file again (NoSpace); a probe that fails
// for another reason is ignored.
CreatedExportFile CreateExportFile(IExportFileMaker& maker, std::u16string_view folder,
                                   std::u16string_view imagePath, std::uint64_t bytes, unsigned firstCounter = 0);

// The disk's sectors as the export takes them: the application's total (the entered size
// where the reader accepts it), or the image file's whole sectors when that is 0.
std::uint64_t ExportSectorCount(const readWriteInterface& reader, std::uint64_t enteredSizeSectors);

// The room the exported file of the disk's first `sectors` sectors takes: the bytes the image
// stores there, since what it does not store is left as holes. Found by following the image's
// map run by run, so its cost is the number of runs, not the size the image claims.
std::uint64_t ExportRoomBytes(const readWriteInterface& reader, std::uint64_t sectors);

struct ExportOutcome {
    enum class Kind { Completed, Stopped, ReadFailed, WriteFailed };
    Kind kind = Kind::Completed;
    std::uint32_t errorCode = 0;     // ReadFailed, WriteFailed
    std::uint64_t bytesWritten = 0;  // what the file holds
};

// Copies sectors 0 to `sectors` − 1 of `reader` into `sink`. The progress range is the disk's
// megabytes, its position set at every 10 MB passed; the status line gets the progress text
// after each chunk or run of hole chunks, the read-error text when a read fails and
// kImageSavedText at the end. `job` is polled after each of those steps, so a stop leaves the
// chunks written so far.
ExportOutcome ExportDisk(const readWriteInterface& reader, std::uint64_t sectors, IExportSink& sink,
                         ProgressSink* progress, StatusSink* status, Job& job);

// "5 MB of 20480 MB or 0.004883 GB of 20.000000 GB Saved".
std::u16string ExportProgressText(std::uint64_t doneBytes, std::uint64_t totalBytes);
// The status and closing box of an export that did not reach its end (`stopped`: by Stop,
// else by an error): how much of the disk the file holds, which is not a whole image.
std::u16string ExportUnfinishedText(bool stopped, std::uint64_t doneBytes, std::uint64_t totalBytes);
// The status after a failed read: "Exit with error number 30".
std::u16string ExportReadFailureText(std::uint32_t errorCode);
// The box after a failed write: kInsufficientSpaceText for a full disk, else
// "Error 5 while writing in File".
std::u16string ExportWriteFailureText(std::uint32_t errorCode);

}  // namespace vanterra
