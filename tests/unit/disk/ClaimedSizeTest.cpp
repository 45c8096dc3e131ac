// Images that claim far more disk than they hold: dynamic disks of 2 TiB with a few MB of data,
// headers of 2^63 bytes, a descriptor line past its extent. The boot-sector scan and the
// whole-disk export step over what the image does not store, so they finish in the time its
// data takes and find and write exactly what a full read would; a header that claims more than
// its file or its own map holds is reported, and a fixed disk ends with its file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Job.h"
#include "engine/disk/DiskExport.h"
#include "engine/disk/FileReadSeekVHD.h"
#include "engine/disk/FileReadSeekVdi.h"
#include "engine/disk/FileReadSeekVmdk.h"
#include "engine/disk/Partition.h"
#include "engine/disk/ReaderMessages.h"
#include "engine/base/Utf16.h"
#include "tests/support/Fixture.h"
#include "tests/support/RecordingSinks.h"
#include "tests/support/TestImages.h"
#include "tests/support/VolumeTestDisk.h"

namespace vanterra {
namespace {

using test::Bytes;

constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::uint64_t kTwoTiB = 2ull << 40;

// The data every disk below starts with: a FAT16 boot sector in sector 64 and an NTFS one at
// 2 MiB in 4 MiB of zeros.
const std::vector<std::int64_t> kDataVolumes = {64, 4096};

const Bytes& Data() {
    static const Bytes data = [] {
        Bytes d(4 * kMiB);
        const test::Sector fat = test::FatBootSector(false, 4096);
        const test::Sector ntfs = test::NtfsBootSector(4095);
        std::copy(fat.begin(), fat.end(), d.begin() + kDataVolumes[0] * 512);
        std::copy(ntfs.begin(), ntfs.end(), d.begin() + kDataVolumes[1] * 512);
        return d;
    }();
    return data;
}

void SetLe(Bytes& b, std::uint64_t at, std::uint64_t v, std::size_t width) {
    StoreLe(b.data() + static_cast<std::size_t>(at), v, width);
}
void SetBe(Bytes& b, std::uint64_t at, std::uint64_t v, std::size_t width) {
    StoreBe(b.data() + static_cast<std::size_t>(at), v, width);
}

// An image opened from memory; the source counts the bytes read from the image file.
struct Opened {
    std::unique_ptr<test::RecordingMessages> messages = std::make_unique<test::RecordingMessages>();
    std::shared_ptr<test::CountingByteSource> source;
    std::unique_ptr<readWriteInterface> reader;
    std::uint64_t fileSize = 0;

    std::uint64_t BytesRead() const {
        std::uint64_t bytes = 0;
        for (const auto& call : source->Calls()) bytes += call.count;
        return bytes;
    }
};

template <class Reader>
Opened Open(Bytes image) {
    Opened opened;
    opened.fileSize = image.size();
    opened.source = std::make_shared<test::CountingByteSource>(std::move(image));
    auto reader = std::make_unique<Reader>(opened.messages.get());
    EXPECT_TRUE(reader->OpenFrom(opened.source));
    opened.source->Forget();
    opened.reader = std::move(reader);
    return opened;
}

struct Scanned {
    int result = -1;
    std::vector<std::int64_t> starts;
    std::size_t steps = 0;  // progress reports: one per piece read or run stepped over
};

Scanned ScanWholeDisk(const readWriteInterface& reader) {
    test::RecordingVolumes volumes;
    test::RecordingProgress progress;
    Partition finder;
    finder.m_pOwnerPage = &volumes;
    finder.m_hNotifyWnd = &progress;
    Scanned scanned;
    scanned.result = finder.ScanBootSectors(reader, reader.TotalSectors());
    for (const auto& [name, start] : volumes.Starts()) scanned.starts.push_back(start);
    scanned.steps = progress.Positions().size();
    return scanned;
}

// Checks every written byte against the disk: Data() at its start and, from `mirror` on, Data()
// again; zeros everywhere else.
class DiskCheck final : public IExportSink {
public:
    explicit DiskCheck(std::uint64_t mirror) : m_mirror(mirror) {}

    bool Write(const void* data, std::size_t count, std::uint32_t&) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < count; ++i)
            if (bytes[i] != Expected(offset + i)) ++wrongBytes;
        offset += count;
        ++steps;
        return true;
    }
    bool AppendZeros(std::uint64_t count, std::uint32_t&) override {
        // Only the places that hold data can be wrong.
        for (const std::uint64_t start : {std::uint64_t{0}, m_mirror}) {
            const std::uint64_t from = std::max(offset, start);
            const std::uint64_t to = std::min(offset + count, start + Data().size());
            for (std::uint64_t at = from; at < to; ++at)
                if (Expected(at) != 0) ++wrongBytes;
        }
        offset += count;
        zeros += count;
        ++steps;
        return true;
    }

    std::uint64_t offset = 0;
    std::uint64_t zeros = 0;
    std::uint64_t wrongBytes = 0;
    std::size_t steps = 0;

private:
    std::uint8_t Expected(std::uint64_t at) const {
        if (at >= m_mirror) at -= m_mirror;
        return at < Data().size() ? Data()[static_cast<std::size_t>(at)] : 0;
    }

    std::uint64_t m_mirror;
};

struct HugeCase {
    const char* what;
    std::function<Opened()> open;
    std::uint64_t size;
    std::uint64_t span;  // the disk's last `span` bytes map to the same data as its first
};

// Points the last of the `entries` 4-byte entries at `table` where the first points, so that
// the disk's end maps to the data of its start.
void MirrorFirstEntry(Bytes& image, std::uint64_t table, std::uint64_t entries, bool bigEndian) {
    const ByteView view(image);
    const std::uint64_t last = table + 4 * (entries - 1);
    if (bigEndian)
        SetBe(image, last, view.Be32(static_cast<std::size_t>(table)), 4);
    else
        SetLe(image, last, view.Le32(static_cast<std::size_t>(table)), 4);
}

Opened MirroredVmdk(std::uint64_t size, bool emptyTables) {
    test::SparseVmdkShape shape;
    shape.capacity = size / 512;
    shape.emptyTables = emptyTables;
    Bytes image = test::BuildSparseVmdk(Data(), shape);
    MirrorFirstEntry(image, ByteView(image).Le64(48) * 512, size / (32 * kMiB), false);
    return Open<FileReadSeekVmdk>(std::move(image));
}

// Dynamic disks of Data() whose last block (or grain table) is pointed at the first one's
// data, so that data lies at both ends of the claimed size.
std::vector<HugeCase> HugeCases() {
    return {
        {"dynamic vhd of 2 TiB",
         [] {
             Bytes image = test::BuildDynamicVhd(Data(), {.diskSize = kTwoTiB});
             MirrorFirstEntry(image, 1536, kTwoTiB / (2 * kMiB), true);
             return Open<FileReadSeekVHD>(std::move(image));
         },
         kTwoTiB, 2 * kMiB},
        {"vdi of 2 TiB",
         [] {
             Bytes image = test::BuildVdi(Data(), {.diskSize = kTwoTiB});
             MirrorFirstEntry(image, 512, kTwoTiB / kMiB, false);
             return Open<FileReadSeekVdi>(std::move(image));
         },
         kTwoTiB, kMiB},
        {"sparse vmdk of 2 TiB with grain tables only where data is", [] { return MirroredVmdk(kTwoTiB, false); },
         kTwoTiB, 32 * kMiB},
        {"sparse vmdk of 64 GiB with every grain table written, as qemu-img writes it",
         [] { return MirroredVmdk(64ull << 30, true); }, 64ull << 30, 32 * kMiB},
    };
}

std::vector<std::int64_t> DataAtBothEnds(std::uint64_t size, std::uint64_t span) {
    std::vector<std::int64_t> starts = kDataVolumes;
    for (const std::int64_t sector : kDataVolumes)
        if (static_cast<std::uint64_t>(sector) * 512 < span)
            starts.push_back(static_cast<std::int64_t>((size - span) / 512) + sector);
    return starts;
}

TEST(ClaimedSizeTest, AHugeSparseDiskIsScannedInTheTimeItsDataTakes) {
    for (const HugeCase& c : HugeCases()) {
        SCOPED_TRACE(c.what);
        const Opened opened = c.open();
        ASSERT_NE(opened.reader, nullptr);
        EXPECT_TRUE(opened.messages->Texts().empty());
        EXPECT_EQ(opened.reader->TotalSectors(), c.size / 512);

        // The reader's map tells where the data lies: one hole from behind Data() to the end's copy.
        const DiskRun hole = opened.reader->RunAt(static_cast<std::int64_t>(Data().size()), c.size - Data().size());
        EXPECT_EQ(hole.kind, DiskRun::Kind::Hole);
        EXPECT_EQ(hole.length, c.size - c.span - Data().size());

        const Scanned scanned = ScanWholeDisk(*opened.reader);
        EXPECT_EQ(scanned.result, 1);
        EXPECT_EQ(scanned.starts, DataAtBothEnds(c.size, c.span));
        // A few pieces at each end and the runs between them, not a piece per MiB claimed.
        EXPECT_LE(scanned.steps, 40u);
        // The data at both ends, each read once, and the grain tables on the way.
        EXPECT_LE(opened.BytesRead(), 2 * opened.fileSize);
    }
}

TEST(ClaimedSizeTest, AHugeSparseDiskIsExportedByteForByteWithItsHolesAppended) {
    for (const HugeCase& c : HugeCases()) {
        SCOPED_TRACE(c.what);
        const Opened opened = c.open();
        ASSERT_NE(opened.reader, nullptr);
        DiskCheck sink(c.size - c.span);
        test::RecordingProgress progress;
        test::RecordingStatus status;
        Job job;

        const ExportOutcome outcome = ExportDisk(*opened.reader, c.size / 512, sink, &progress, &status, job);
        EXPECT_EQ(outcome.kind, ExportOutcome::Kind::Completed);
        EXPECT_EQ(outcome.bytesWritten, c.size);
        EXPECT_EQ(sink.offset, c.size);
        EXPECT_EQ(sink.wrongBytes, 0u);
        EXPECT_GE(sink.zeros, c.size - c.span - 2 * kExportChunkBytes);
        EXPECT_LE(sink.steps, 40u);
        EXPECT_LE(opened.BytesRead(), 2 * opened.fileSize);
        EXPECT_LE(progress.Positions().size(), sink.steps);
        EXPECT_EQ(status.Last(), kImageSavedText);
    }
}

struct ClaimCase {
    const char* what;
    std::function<Opened()> open;
    std::uint64_t totalSectors;
    int scanResult;
    ExportOutcome::Kind exported;
    std::u16string_view message;
};

TEST(ClaimedSizeTest, HeadersClaimingMoreThanTheirFileOrTableHoldAreReported) {
    constexpr std::uint64_t k2e63 = 1ull << 63;
    const std::uint64_t dataSectors = Data().size() / 512;
    const ClaimCase cases[] = {
        // The disk is the file before its footer: it ends where the file does.
        {"fixed vhd of 2^63 bytes",
         [] {
             Bytes image = test::BuildFixedVhd(Data());
             SetBe(image, image.size() - 512 + 48, k2e63, 8);
             return Open<FileReadSeekVHD>(std::move(image));
         },
         dataSectors, 1, ExportOutcome::Kind::Completed, reader_messages::kDiskLargerThanImage},
        // No block past a dynamic disk's table exists in its format: the disk ends with the
        // table, and is scanned and exported whole.
        {"dynamic vhd of 2^63 bytes with a table of two blocks",
         [] {
             Bytes image = test::BuildDynamicVhd(Data());
             SetBe(image, 48, k2e63, 8);
             SetBe(image, image.size() - 512 + 48, k2e63, 8);
             return Open<FileReadSeekVHD>(std::move(image));
         },
         dataSectors, 1, ExportOutcome::Kind::Completed, reader_messages::kDiskBeyondBlockTable},
        {"vdi of 2^63 bytes with a map of four blocks",
         [] {
             Bytes image = test::BuildVdi(Data());
             SetLe(image, 368, k2e63, 8);
             return Open<FileReadSeekVdi>(std::move(image));
         },
         dataSectors, 1, ExportOutcome::Kind::Completed, reader_messages::kDiskBeyondBlockTable},
        {"vdi of 1 TiB with a map of four blocks",
         [] {
             Bytes image = test::BuildVdi(Data());
             SetLe(image, 368, 1ull << 40, 8);
             return Open<FileReadSeekVdi>(std::move(image));
         },
         dataSectors, 1, ExportOutcome::Kind::Completed, reader_messages::kDiskBeyondBlockTable},
        // The grains end with the capacity.
        {"sparse vmdk whose descriptor line claims 2^31 sectors",
         [] {
             test::SparseVmdkShape shape;
             shape.descriptor = test::MonolithicDescriptor(1ull << 31);
             return Open<FileReadSeekVmdk>(test::BuildSparseVmdk(Data(), shape));
         },
         dataSectors, 1, ExportOutcome::Kind::Completed, reader_messages::kDiskLargerThanImage},
    };
    for (const ClaimCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Opened opened = c.open();
        ASSERT_NE(opened.reader, nullptr);
        EXPECT_EQ(opened.messages->Texts(), std::vector<std::u16string>{std::u16string(c.message)});
        EXPECT_EQ(opened.reader->TotalSectors(), c.totalSectors);

        const Scanned scanned = ScanWholeDisk(*opened.reader);
        EXPECT_EQ(scanned.result, c.scanResult);
        EXPECT_EQ(scanned.starts, kDataVolumes);
        EXPECT_LE(scanned.steps, 10u);

        DiskCheck sink(~0ull);
        Job job;
        const ExportOutcome outcome = ExportDisk(*opened.reader, c.totalSectors, sink, nullptr, nullptr, job);
        EXPECT_EQ(outcome.kind, c.exported);
        EXPECT_EQ(sink.wrongBytes, 0u);
        EXPECT_EQ(outcome.bytesWritten, c.exported == ExportOutcome::Kind::Completed ? Data().size() : 0u);
    }
}

// The whole disk as the export writes it.
class CollectedDisk final : public IExportSink {
public:
    bool Write(const void* data, std::size_t count, std::uint32_t&) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        disk.insert(disk.end(), bytes, bytes + count);
        return true;
    }
    bool AppendZeros(std::uint64_t count, std::uint32_t&) override {
        disk.resize(disk.size() + static_cast<std::size_t>(count));
        return true;
    }
    Bytes disk;
};

Bytes FixtureBytes(const std::string& file) {
    const std::unique_ptr<ByteSource> source = OpenReadOnlyFile(Utf8ToUtf16(test::FixturePath("disk", "kinds", file)));
    EXPECT_NE(source, nullptr) << file;
    if (!source) return {};
    Bytes bytes(static_cast<std::size_t>(source->Size()));
    bytes.resize(source->ReadAt(0, bytes.data(), bytes.size()));
    return bytes;
}

// qemu-img's VDI and dynamic VHD of an 8 MiB disk, patched: the VDI's disk size claims 2^63
// bytes over its table of 8 blocks; the VHD's copy of the footer at the start claims 2^63 bytes
// (checksum right) while the footer at the end is intact. Both are read, scanned and exported
// as the 8 MiB disk, reading no more than their files hold.
TEST(ClaimedSizeTest, QemuImagesClaiming2e63BytesAreReadAsWhatTheirTablesMap) {
    const Bytes raw = FixtureBytes("kinds.raw");
    ASSERT_EQ(raw.size(), 8 * kMiB);
    const std::uint64_t claimed = std::stoull(test::FixtureRows("disk", "kinds.expected", "claim").at(0).at(1));
    ASSERT_EQ(claimed, 1ull << 63);

    const struct {
        const char* file;
        std::function<Opened(Bytes)> open;
        std::vector<std::u16string> messages;
    } cases[] = {
        {"claim-2e63.vdi", [](Bytes image) { return Open<FileReadSeekVdi>(std::move(image)); },
         {std::u16string(reader_messages::kDiskBeyondBlockTable)}},
        // The footer at the end counts.
        {"head-2e63.vhd", [](Bytes image) { return Open<FileReadSeekVHD>(std::move(image)); }, {}},
        // With the end damaged, the copy at the start is all there is: its claim is cut to the
        // table it names.
        {"head-2e63.vhd",
         [](Bytes image) {
             std::fill(image.end() - 512, image.end(), std::uint8_t{0});
             return Open<FileReadSeekVHD>(std::move(image));
         },
         {std::u16string(reader_messages::kDiskBeyondBlockTable)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Opened opened = c.open(FixtureBytes(c.file));
        ASSERT_NE(opened.reader, nullptr);
        EXPECT_EQ(opened.messages->Texts(), c.messages);
        EXPECT_EQ(opened.reader->TotalSectors(), raw.size() / 512);
        if (const auto* vhd = dynamic_cast<const FileReadSeekVHD*>(opened.reader.get())) {
            EXPECT_EQ(vhd->Footer().currentSize, c.messages.empty() ? raw.size() : claimed);
        }

        // The free-space probe asks for the stored blocks, not the claim; working it out reads nothing.
        EXPECT_GT(ExportRoomBytes(*opened.reader, claimed / 512), 0u);
        EXPECT_LE(ExportRoomBytes(*opened.reader, claimed / 512), opened.fileSize);
        EXPECT_EQ(opened.BytesRead(), 0u);

        CollectedDisk sink;
        Job job;
        const ExportOutcome outcome =
            ExportDisk(*opened.reader, ExportSectorCount(*opened.reader, 0), sink, nullptr, nullptr, job);
        EXPECT_EQ(outcome.kind, ExportOutcome::Kind::Completed);
        EXPECT_EQ(outcome.bytesWritten, raw.size());
        EXPECT_TRUE(sink.disk == raw);
        EXPECT_LE(opened.BytesRead(), opened.fileSize);

        const Scanned scanned = ScanWholeDisk(*opened.reader);
        EXPECT_EQ(scanned.result, 1);
        EXPECT_EQ(scanned.starts, std::vector<std::int64_t>{2048});
    }
}

}  // namespace
}  // namespace vanterra
