#pragma once
// Writing recovered folders and files. Callers name each new folder or file by one name
// component inside a folder they already hold, never by a path, and every component is
// checked, so no name read from a volume can place anything outside the output folder or
// reach a device. Sanitising names so they pass is the caller's job (engine/scan).

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "engine/base/FileTime.h"

namespace vanterra {

struct FileTimes {
    // 0 leaves that time as the system set it.
    FileTime creation = 0;
    FileTime access = 0;
    FileTime modification = 0;
};

class OutputFile {
public:
    virtual ~OutputFile() = default;
    virtual bool Write(const void* data, std::size_t count) = 0;
    // Sets the times the file keeps once closed (natively there is no creation time).
    virtual bool SetTimes(const FileTimes& times) = 0;
    // False when anything written could not be flushed.
    virtual bool Close() = 0;
    // True once a write or the close failed because the disk (or the user's quota) had no
    // room left, which every later file would meet too.
    virtual bool DiskFull() const { return false; }
};

class OutputFolder {
public:
    virtual ~OutputFolder() = default;
    // Makes the folder `name` inside `parent`, or takes it when it already exists as a folder;
    // `made` receives its path.
    virtual bool MakeFolder(const std::u16string& parent, std::u16string_view name, std::u16string& made) = 0;
    // Creates the file `name` inside `parent` for writing, replacing a file of that name.
    virtual std::unique_ptr<OutputFile> MakeFile(const std::u16string& parent, std::u16string_view name,
                                                   std::u16string& made) = 0;
    virtual bool Exists(const std::u16string& parent, std::u16string_view name) = 0;
};

// A name that is safe as one component on every system: not empty, not made only of dots
// and blanks, not ending in a dot or blank (Windows would drop them), free of control
// characters and of \ / : * ? " < > |, and not a device name such as CON, NUL, COM1 or LPT1
// (with or without an extension).
bool IsPlainNameComponent(std::u16string_view name);

// parent + the system's separator + name.
std::u16string JoinPath(std::u16string_view parent, std::u16string_view name);

// The system's own file system.
std::unique_ptr<OutputFolder> SystemOutputFolder();

}  // namespace vanterra
