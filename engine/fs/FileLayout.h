#pragma once
// What a parser states about one file so that the one shared step (VolumeParser::Extract) can
// write it: its name, the size its entry records, its times, and where its bytes lie (runs of
// clusters with their holes, or bytes kept in the record itself). The step decides, the same
// way for every file system, how much of the recorded size the data can fill and reports the
// rest.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/OutputFolder.h"
#include "engine/fs/DataRun.h"
#include "engine/fs/EntriesView.h"

namespace vanterra {

struct FileLayout {
    std::u16string name;            // the entry's own name for the file, used when the caller gives none
    std::int64_t recordedSize = 0;  // the size the entry records, as the list shows it
    FileTimes times;

    // Where the bytes lie: runs of clusters, holes included (see WriteRuns)...
    std::vector<DataRun> runs;
    std::int64_t clusterSize = 0;
    std::int64_t clusterOrigin = 0;
    std::int64_t initializedSize = -1;  // bytes from here on are zeros whatever is stored; -1: none
    // ...or inside the entry's record.
    bool resident = false;
    std::vector<std::uint8_t> residentBytes;
    std::uint64_t residentUnread = 0;  // bytes of residentBytes that could not be read (zeros)

    // File bytes from here on are described by nothing the file system keeps, so the file is
    // written that much shorter than its recorded size. -1: where the runs (or the resident
    // bytes) end.
    std::int64_t dataEnd = -1;
    // A deleted file whose first cluster another file holds now: none of its bytes can be told
    // apart from that file's, so none are written.
    bool overwritten = false;
    // The file system's own encoding of the runs (NTFS compression): writes the file's first
    // `size` bytes, counting them in `result` as the run writer does. Empty for plain runs.
    std::function<bool(std::int64_t size, OutputFile& file, DumpResult& result)> encoded;
};

// The bytes the layout's data can fill: dataEnd, else the end of the runs or resident bytes.
std::int64_t DataReach(const FileLayout& layout);

}  // namespace vanterra
