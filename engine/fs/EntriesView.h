#pragma once
// The linked entries of a finished scan, as the tool, the save, count and search walks and the
// pages walk them, whatever the file system. Keys are the parser's own (table indices, or
// catalog ids where the file system has them).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/OutputFolder.h"
#include "engine/fs/EntryColumnTexts.h"

namespace vanterra {

struct DumpResult {
    bool ok = false;
    std::u16string path;             // the file written
    std::uint64_t bytesWritten = 0;
    std::uint64_t zeroBytes = 0;     // bytes written as zeros because they could not be read
    std::uint64_t missingBytes = 0;  // bytes of the entry's size its data does not reach: the file is shorter
    bool overwritten = false;        // a deleted file whose start another file holds: none of it written
};

class EntriesView {
public:
    virtual ~EntriesView() = default;
    // The top level in the order the tree shows it.
    virtual std::vector<std::int64_t> TopLevelKeys() const = 0;
    // True when `key` stands for a record the view holds (the tree's items carry keys, and a
    // key the view does not know must open nothing). Views whose keys may name unused slots
    // override it.
    virtual bool IsRecord(std::int64_t key) const { return key >= 0; }
    // The children in link order: bounded by the number of records, ending at a repeated key.
    virtual std::vector<std::int64_t> Children(std::int64_t key) const = 0;
    // Whether the entry has at least one child; views override it with a cheaper test.
    virtual bool HasChildren(std::int64_t key) const { return !Children(key).empty(); }
    virtual std::u16string Name(std::int64_t key) const = 0;
    virtual bool IsFolder(std::int64_t key) const = 0;
    virtual bool IsDeleted(std::int64_t key) const = 0;
    virtual EntryColumnTexts GetTimesText(std::int64_t key) const = 0;
    virtual std::int64_t Size(std::int64_t key) const = 0;
    virtual std::u16string GetSizeText(std::int64_t key) const = 0;
    // Writes the entry's data as the file `name` in `folder` (a path the output folder made);
    // an empty name takes the entry's own.
    virtual DumpResult Extract(std::int64_t key, OutputFolder& output, const std::u16string& folder,
                               std::u16string_view name) const = 0;
    virtual void Rename(std::int64_t key, std::u16string name) = 0;

    // What the save and count walks ask. A file is written; an entry that is neither a folder
    // nor a file (a device, a socket, a link on file systems that keep them) is passed over.
    virtual bool IsFile(std::int64_t key) const { return !IsFolder(key); }
    // A file counted but not written, or a folder not entered.
    virtual bool SkipOnSave(std::int64_t) const { return false; }
    // The name an entry is saved under, before the sanitiser sees it. The walk asks it on its
    // own thread, in walk order, whatever number of writers it has: a view that keeps the name
    // it gives (a trimmed copy record) may store it in a member of its own for that.
    virtual std::u16string SaveName(std::int64_t key) const { return Name(key); }
    // The size text of the save's progress line.
    virtual std::u16string SavingSizeText(std::int64_t key) const { return GetSizeText(key); }
    // Whether the save's file counter takes a file in once it is written, rather than as the
    // walk meets it: the counter the progress line is told differs by that file.
    virtual bool CountedAfterWriting() const { return false; }
    // Whether Save may start on this entry (the selected tree item's).
    virtual bool IsSaveableFolder(std::int64_t key) const { return IsRecord(key) && IsFolder(key); }
};

}  // namespace vanterra
