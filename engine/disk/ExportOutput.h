#pragma once
// Where the whole-disk export writes. The file is always made new, so no file that appeared
// after the name was chosen is ever truncated, and room for what it will hold is tested on that
// same file before any byte is copied. On Windows the system layer supplies these over
// CreateFileW (CREATE_NEW) and SetEndOfFile; natively over open(O_EXCL) and ftruncate.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vanterra {

// The system error codes the export tells apart, with their Windows values; other systems
// report theirs as these where they mean the same.
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorReadFault = 30;
inline constexpr std::uint32_t kErrorDiskFull = 112;

class IExportSink {
public:
    virtual ~IExportSink() = default;
    // Appends `count` bytes. False, with the system's error code, when not all were written.
    virtual bool Write(const void* data, std::size_t count, std::uint32_t& errorCode) = 0;
    // Appends `count` zero bytes. A file moves its end instead of writing them, which leaves
    // a hole that reads as zeros, so a long run costs no time. False, with the system's error
    // code, when the file could not be made that long.
    virtual bool AppendZeros(std::uint64_t count, std::uint32_t& errorCode) = 0;
};

class IFreeSpaceProbe {
public:
    virtual ~IFreeSpaceProbe() = default;
    // Grows the still empty file to `bytes` and back to empty, which fails when the
    // destination has no room. False, with the system's error code, when either step failed.
    virtual bool ProbeFreeSpace(std::uint64_t bytes, std::uint32_t& errorCode) = 0;
};

// The export's output file, made new for it; closed when destroyed.
class ExportFile : public IExportSink, public IFreeSpaceProbe {
public:
    // Closes and deletes the file: a failed probe leaves nothing behind.
    virtual void Discard() = 0;
};

class IExportFileMaker {
public:
    enum class Result { Made, Exists, Failed };

    virtual ~IExportFileMaker() = default;
    // Creates `path` as a new, empty file for writing. Never opens a file or folder that
    // already exists: `result` is then Exists. Failed carries the system's error code.
    virtual std::unique_ptr<ExportFile> CreateNew(const std::u16string& path, Result& result,
                                                  std::uint32_t& errorCode) = 0;
};

// The system's own files.
std::unique_ptr<IExportFileMaker> SystemExportFileMaker();

}  // namespace vanterra
