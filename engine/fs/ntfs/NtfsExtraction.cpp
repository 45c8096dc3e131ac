// An entry's data as the shared writer takes it: resident values, plain runs, and
// LZNT1-compressed units, which are decoded here.
#include <algorithm>
#include <cstring>

#include "engine/base/Utf16.h"
#include "engine/fs/ntfs/Lznt1.h"
#include "engine/fs/ntfs/NtfsHelpers.h"
#include "engine/fs/ntfs/ntfs.h"
#include "engine/fs/RunWriter.h"

namespace vanterra {
namespace {

using namespace ntfs_helpers;

// Byte offset of a cluster, or -1 when it cannot lie on any volume.
std::int64_t ClusterOffset(std::int64_t lcn, std::int64_t clusterSize) {
    // Dividing first keeps the product below from overflowing.
    if (lcn < 0 || clusterSize <= 0 || lcn > INT64_MAX / clusterSize) return -1;
    return lcn * clusterSize;
}

// Larger compression units than this are not NTFS's; such data is written as stored.
constexpr std::int64_t kMaxUnitBytes = 4 * 1048576;

}  // namespace

// Describes an entry for the writer: name and times, then resident bytes or runs, and for
// compressed data a function that writes it. It returns false when the entry is unnamed or a
// placeholder, or its record cannot be loaded; a folder or a file without the stream returns true
// with name and times only.
bool ntfs::FileLayoutOf(std::int64_t index, FileLayout& layout) const {
    if (!ValidIndex(index) || !Is(index, kNamed) || Is(index, EntryTable::kPseudo)) return false;
    const NtfsFields& e = m_entries.Fields(index);
    layout.name = TrimWhiteSpace(m_entries.NameView(index));
    NtfsRecordView view;
    std::uint32_t unreadSectors = 0;
    if (!LoadEntryRecord(index, view, &unreadSectors) || !view.HasFileSignature()) return false;
    layout.times.creation = e.creation;
    layout.times.access = e.access;
    layout.times.modification = e.modification;
    if (m_entries.IsFolder(index)) return true;
    const std::int64_t baseNumber = BaseNumberOf(index);
    // The stream's runs may continue in extension records, so GetRuns() is given a way to load
    // them by number.
    NtfsStream stream = GetRuns(view, baseNumber, [&](std::int64_t number, NtfsRecordView& extension) {
        return LoadListedRecord(number, baseNumber, extension);
    });
    if (!stream.present) return true;
    layout.recordedSize = std::max<std::int64_t>(stream.realSize, 0);
    if (stream.resident) {
        layout.resident = true;
        layout.residentBytes = std::move(stream.value);
        // Bytes of the value that lay in sectors of the record that could not be read.
        if (const NtfsAttribute* data = view.UnnamedData(); data != nullptr && unreadSectors != 0) {
            const std::size_t from = data->valueOffset;
            const std::size_t to = from + layout.residentBytes.size();
            // Counts the overlap of each unread sector with the value: for a value at 400 to 600,
            // unread sector 1 starts at 512 and adds 88 bytes.
            for (std::size_t sector = 0; sector < kMftRecordSize / 512; ++sector)
                if ((unreadSectors >> sector & 1u) != 0)
                    layout.residentUnread += std::min(to, (sector + 1) * 512) - std::min(to, std::max(from, sector * 512));
        }
        return true;
    }
    // Copied, because the stream itself is moved into the writing function further down.
    layout.runs = stream.runs;
    layout.clusterSize = m_nClusterSize;
    layout.initializedSize = stream.initializedSize;
    // The data ends where its runs and allocation do: a larger size is not stored anywhere.
    const std::int64_t end =
        stream.runs.empty() ? 0 : stream.runs.back().firstVcn + static_cast<std::int64_t>(stream.runs.back().clusterCount);
    const std::int64_t reach = std::max(ClusterOffset(end, m_nClusterSize), stream.allocatedSize);
    // If neither the runs nor the allocation give a usable end, no limit is set.
    layout.dataEnd = reach >= 0 ? reach : INT64_MAX;
    // The low byte of the flags holds the compression method. The exponent is bounded before the
    // shift; 4 with 4096-byte clusters gives units of 65536 bytes.
    const bool compressed = m_nClusterSize > 0 && (stream.flags & 0x00FF) != 0 && stream.compressionUnitExponent < 16 &&
                            (std::int64_t{1} << stream.compressionUnitExponent) * m_nClusterSize <= kMaxUnitBytes;
    if (compressed)
        layout.encoded = [this, stream = std::move(stream)](std::int64_t size, OutputFile& file, DumpResult& result) {
            // A copy for each call leaves the captured stream unchanged, so the function can run
            // again with another size. It also holds `this`, so the parser must outlive the
            // layout.
            NtfsStream bounded = stream;
            bounded.realSize = size;
            bounded.initializedSize = std::min(bounded.initializedSize, size);
            return WriteCompressed(bounded, Reader(), file, result);
        };
    return true;
}

// Writes the stream unit by unit, choosing by the number of leading clusters in use whether a unit
// is zeros, stored plain or compressed. Unreadable bytes become zeros and are counted; only a
// failed write ends it early.
bool ntfs::WriteCompressed(const NtfsStream& stream, const VolumeByteReader& read, OutputFile& file,
                           DumpResult& result) const {
    const std::int64_t cs = m_nClusterSize;
    const std::int64_t unitClusters = std::int64_t{1} << stream.compressionUnitExponent;
    const std::int64_t unitBytes = unitClusters * cs;
    const auto unitSize = static_cast<std::size_t>(unitBytes);
    std::vector<std::uint8_t> input(unitSize);
    std::vector<std::uint8_t> output(unitSize);
    std::vector<std::int64_t> lcns(static_cast<std::size_t>(unitClusters));
    for (std::int64_t pos = 0, unit = 0; pos < stream.realSize; pos += unitBytes, ++unit) {
        // Where each cluster of the unit lies; -1: sparse or not described.
        std::int64_t allocated = 0;
        for (std::int64_t k = 0; k < unitClusters; ++k) {
            const std::int64_t vcn = unit * unitClusters + k;
            const std::size_t r = RunAt(stream.runs, vcn);
            std::int64_t lcn = -1;
            if (r < stream.runs.size() && stream.runs[r].Contains(vcn) && !stream.runs[r].sparse)
                lcn = stream.runs[r].startCluster + (vcn - stream.runs[r].firstVcn);
            lcns[static_cast<std::size_t>(k)] = lcn;
            // Ends up one past the last cluster in use: in a 16-cluster unit with 5 clusters
            // followed by 11 sparse ones it is 5, so 5 clusters of compressed input are decoded.
            if (lcn >= 0) allocated = k + 1;
        }
        // The buffer is reused, and a hole between used clusters is skipped by the reading loop,
        // so old bytes must be cleared.
        std::fill(input.begin(), input.end(), std::uint8_t{0});
        std::uint64_t failed = 0;
        for (std::int64_t k = 0; k < allocated;) {
            // Clusters that lie side by side on the volume are joined into one read.
            std::int64_t n = 1;
            const std::int64_t lcn = lcns[static_cast<std::size_t>(k)];
            if (lcn < 0) {
                ++k;
                continue;
            }
            while (k + n < allocated && lcns[static_cast<std::size_t>(k + n)] == lcn + n) ++n;
            failed += ReadOrZero(read, ClusterOffset(lcn, cs), input.data() + k * cs, static_cast<std::size_t>(n * cs));
            k += n;
        }
        const std::uint8_t* unitData = output.data();
        if (allocated == 0) {
            std::fill(output.begin(), output.end(), std::uint8_t{0});
        } else if (allocated == unitClusters) {
            unitData = input.data();
        } else {
            std::fill(output.begin(), output.end(), std::uint8_t{0});
            Lznt1State state;
            state.input = input.data();
            state.inputLength = static_cast<std::size_t>(allocated * cs);
            state.output = output.data();
            state.outputCapacity = unitSize;
            DecompressLznt1(state);  // a damaged unit keeps what was decoded, padded with zeros
        }
        const auto n = static_cast<std::size_t>(std::min(unitBytes, stream.realSize - pos));
        // What could not be read is counted in the unit's bytes, never beyond the file's end.
        result.zeroBytes += std::min<std::uint64_t>(failed, n);
        // The same buffer as unitData, but writable, for clearing the tail below.
        std::vector<std::uint8_t>& out = unitData == input.data() ? input : output;
        if (pos + static_cast<std::int64_t>(n) > stream.initializedSize) {
            // Bytes past the initialized size read as zeros: for the unit at 65536 and an
            // initialized size of 70000, clearing starts at byte 4464. A unit wholly past it is
            // cleared from 0.
            const std::int64_t from = std::max<std::int64_t>(0, stream.initializedSize - pos);
            std::fill(out.begin() + from, out.begin() + static_cast<std::ptrdiff_t>(n), std::uint8_t{0});
        }
        if (!file.Write(out.data(), n)) return false;
        result.bytesWritten += n;
    }
    return true;
}

}  // namespace vanterra
