#pragma once
// Writing carved files: each found file is one run of whole sectors from its start, written by
// the one run writer into the output folder as "<start>.<extension>" ("1048576.jpg").

#include <cstddef>
#include <string>
#include <vector>

#include "engine/base/OutputFolder.h"
#include "engine/disk/readWriteInterface.h"
#include "engine/fs/RunWriter.h"
#include "engine/raw/myJpg.h"
#include "engine/scan/SaveWalk.h"

namespace vanterra {

// The name a found file is saved under, before the collision rule.
std::u16string CarvedFileName(const myJpg& carver, const CarvedFileEntry& entry);

// The names the given entries are saved under inside `outputPath`, in their order: sanitised
// and told apart as every save tells names apart, so saving again gives the same names.
std::vector<std::u16string> CarvedSaveNames(const myJpg& carver, const std::vector<std::size_t>& entries,
                                            const std::u16string& outputPath);

// Bytes the given entries (indexes into carver.CarvedFiles()) will write.
std::uint64_t CarvedBytes(const myJpg& carver, const std::vector<std::size_t>& entries);

// Saves the given entries, reading the volume through `volume` (whose base is the volume's
// first byte). A file never reaches past the scanned bytes; bytes that cannot be read are
// written as zeros and counted. `onBlock` is told after each written block; when it returns
// false the file being written is left unfinished (and reported failed) and the save ends.
// A file the output disk has no room for ends the save too (the last result, diskFull): every
// later file would fail the same way. The results come in the order of `entries`, each with
// its entry index as key.
std::vector<SavedFile> SaveCarvedFiles(const myJpg& carver, const std::vector<std::size_t>& entries,
                                       const readWriteInterface& volume, OutputFolder& output,
                                       const std::u16string& outputPath, const BlockWritten& onBlock = {});

}  // namespace vanterra
