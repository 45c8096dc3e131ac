// The whole-disk export: output names, the output file, and the copy itself.

#include "engine/disk/DiskExport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/base/OutputFolder.h"
#include "engine/base/Utf16.h"
#include "engine/disk/BuildDiskReader.h"
#include "engine/disk/FileReadSeekVHD.h"
#include "engine/disk/MemoryDiskReader.h"
#include "tests/support/Fixture.h"
#include "tests/support/RecordingSinks.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestImages.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vanterra {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kMiB = 1048576;

// A linear congruential generator with a fixed seed, so each run gets the same bytes and a shorter
// pattern is the start of a longer one. The unsigned product wraps modulo 2^32 by definition.
Bytes Pattern(std::size_t bytes) {
    Bytes data(bytes);
    std::uint32_t state = 7;
    for (auto& b : data) {
        state = state * 1103515245u + 12345u;
        // The byte comes from bits 23 to 30, as the low bits of such a generator repeat after a
        // few steps. Bit 0 would merely alternate; bit 23, the lowest one used, repeats after 2^24
        // steps.
        b = static_cast<std::uint8_t>(state >> 23);
    }
    return data;
}

// Keeps what is written, chunk by chunk, and fails on request.
class MemorySink final : public IExportSink {
public:
    bool Write(const void* data, std::size_t count, std::uint32_t& errorCode) override {
        // Called before the chunk is stored, so chunks.size() is the index of the chunk now
        // arriving, 0 for the first. A test can thus act while a write is under way.
        if (onWrite) onWrite(chunks.size());
        // With failAtChunk = 1 the first chunk is kept and the second refused whole: none of its
        // bytes reach written, and its size is not recorded.
        if (failAtChunk == chunks.size()) {
            errorCode = failCode;
            return false;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        written.insert(written.end(), bytes, bytes + count);
        chunks.push_back(count);
        return true;
    }
    // Zeros go through Write as real bytes, so a hole counts as a chunk, calls onWrite and can
    // fail like data. The whole run is allocated at once, which suits the small disks used here.
    bool AppendZeros(std::uint64_t count, std::uint32_t& errorCode) override {
        const Bytes zeros(static_cast<std::size_t>(count));
        return Write(zeros.data(), zeros.size(), errorCode);
    }

    Bytes written;
    std::vector<std::size_t> chunks;
    // No real chunk index reaches SIZE_MAX, so by default no write fails.
    std::size_t failAtChunk = SIZE_MAX;
    std::uint32_t failCode = 0;
    std::function<void(std::size_t)> onWrite;
};

// The name is what follows the last backslash, slash or colon, plus .img, with the counter in
// front unless it is 0. For D:\vm\disk.vmdk and 12 that gives 12disk.vmdk.img. A path without any
// separator, or one that leaves nothing, a dot or two dots, gets the fixed Recovered_diskimg name,
// counted in the same way.
TEST(DiskExportTest, OutputNames) {
    const std::u16string folder = u"E:\\out";
    struct Case {
        const char* what;
        std::u16string_view image;
        unsigned counter;
        std::u16string_view name;
    } cases[] = {
        {"the image's name", u"D:\\vm\\disk.vmdk", 0, u"disk.vmdk.img"},
        {"then the first counter", u"D:\\vm\\disk.vmdk", 1, u"1disk.vmdk.img"},
        {"and the next", u"D:\\vm\\disk.vmdk", 12, u"12disk.vmdk.img"},
        {"no separator at all", u"disk.vmdk", 0, u"Recovered_diskimg.img"},
        {"no separator, counted", u"disk.vmdk", 2, u"2Recovered_diskimg.img"},
        {"a forward slash", u"C:\\vm/../../x.vmdk", 0, u"x.vmdk.img"},
        {"a drive-relative path", u"C:x.vmdk", 0, u"x.vmdk.img"},
        {"a stream name", u"C:\\vm\\disk.vmdk:evil", 0, u"evil.img"},
        {"a POSIX path", u"/home/u/disk.vmdk", 3, u"3disk.vmdk.img"},
        {"a trailing separator", u"C:\\vm\\", 0, u"Recovered_diskimg.img"},
        {"a dot", u"C:\\vm\\.", 0, u"Recovered_diskimg.img"},
        {"two dots", u"C:\\vm/..", 1, u"1Recovered_diskimg.img"},
        {"empty", u"", 0, u"Recovered_diskimg.img"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MakeExportPath(folder, c.image, c.counter), JoinPath(folder, c.name));
        // A folder that already ends in a separator gets no second one.
        EXPECT_EQ(MakeExportPath(u"E:\\", c.image, c.counter), u"E:\\" + std::u16string(c.name));
    }
}

// Files in memory: names that exist, and what each made file holds.
class FakeFiles final : public IExportFileMaker {
public:
    class File final : public ExportFile {
    public:
        // Holds a reference to the maker, which must outlive each file it makes. The bytes live in
        // the maker's map, so a test can still look at them once the file object is gone.
        File(FakeFiles& owner, std::u16string path) : m_owner(owner), m_path(std::move(path)) {}
        bool Write(const void* data, std::size_t count, std::uint32_t&) override {
            // Indexing the map makes a missing entry, so a write after Discard would bring the
            // name back.
            m_owner.contents[m_path].append(static_cast<const char*>(data), count);
            return true;
        }
        bool AppendZeros(std::uint64_t count, std::uint32_t&) override {
            m_owner.contents[m_path].append(static_cast<std::size_t>(count), '\0');
            return true;
        }
        // The size is noted whether or not the probe succeeds, so probed tells how often and with
        // what size space was asked for. A probeError of 0 means there is room.
        bool ProbeFreeSpace(std::uint64_t bytes, std::uint32_t& errorCode) override {
            m_owner.probed.push_back(bytes);
            errorCode = m_owner.probeError;
            return m_owner.probeError == 0;
        }
        void Discard() override { m_owner.contents.erase(m_path); }

    private:
        FakeFiles& m_owner;
        std::u16string m_path;
    };

    std::unique_ptr<ExportFile> CreateNew(const std::u16string& path, Result& result,
                                          std::uint32_t& errorCode) override {
        // Noted before any outcome is decided, so refused and taken names count as tries too.
        tried.push_back(path);
        // Comes ahead of the name check: with createError set, even a name that is already there
        // reports Failed rather than Exists.
        if (createError != 0) {
            result = Result::Failed;
            errorCode = createError;
            return nullptr;
        }
        if (contents.count(path) != 0) {
            result = Result::Exists;
            return nullptr;
        }
        // Indexing inserts an empty entry, which takes the name at once. The next CreateNew for
        // the same path then reports Exists even if nothing has been written.
        contents[path];
        result = Result::Made;
        return std::make_unique<File>(*this, path);
    }

    std::map<std::u16string, std::string> contents;
    std::vector<std::u16string> tried;
    std::vector<std::uint64_t> probed;
    std::uint32_t probeError = 0;
    std::uint32_t createError = 0;
};

TEST(DiskExportTest, OutputFileTakesTheFirstFreeName) {
    const std::u16string folder = u"E:\\out";
    const std::u16string image = u"D:\\vm\\disk.vmdk";
    FakeFiles files;

    // Starts at counter 0 and finds the name free. The second call below runs into this entry and
    // has to move on to counter 1.
    CreatedExportFile first = CreateExportFile(files, folder, image, 4096);
    ASSERT_EQ(first.outcome, ExportFileOutcome::Made);
    EXPECT_EQ(first.path, MakeExportPath(folder, image, 0));
    CreatedExportFile second = CreateExportFile(files, folder, image, 4096);
    ASSERT_EQ(second.outcome, ExportFileOutcome::Made);
    EXPECT_EQ(second.path, MakeExportPath(folder, image, 1));

    // The page showed 2disk.vmdk.img, then another program made that file: the export moves
    // on and never opens it.
    files.contents[MakeExportPath(folder, image, 2)] = "theirs";
    // The last argument is the counter to start from. Name 2 is taken by the entry put in above,
    // so the search ends at 3 without going back to 0.
    CreatedExportFile third = CreateExportFile(files, folder, image, 4096, 2);
    ASSERT_EQ(third.outcome, ExportFileOutcome::Made);
    EXPECT_EQ(third.path, MakeExportPath(folder, image, 3));
    EXPECT_EQ(files.contents[MakeExportPath(folder, image, 2)], "theirs");
    // One probe for each file made, with the size asked for. The taken names that were passed over
    // are not probed.
    EXPECT_EQ(files.probed, (std::vector<std::uint64_t>{4096, 4096, 4096}));
}

TEST(DiskExportTest, OutputFileFailures) {
    const std::u16string folder = u"E:\\out";
    const std::u16string image = u"D:\\vm\\disk.vmdk";

    FakeFiles full;
    full.probeError = kErrorDiskFull;
    // The fake ignores the 1 TiB asked for; probeError alone makes the probe fail. The file has
    // been created by then, so it must be discarded again, which the empty map below shows.
    CreatedExportFile noSpace = CreateExportFile(full, folder, image, 1ull << 40);
    EXPECT_EQ(noSpace.outcome, ExportFileOutcome::NoSpace);
    EXPECT_EQ(noSpace.file, nullptr);
    EXPECT_TRUE(full.contents.empty()) << "the probe's file stays behind";

    // A probe that fails for another reason says nothing about the room left.
    FakeFiles odd;
    odd.probeError = kErrorAccessDenied;
    CreatedExportFile made = CreateExportFile(odd, folder, image, 512);
    EXPECT_EQ(made.outcome, ExportFileOutcome::Made);
    EXPECT_NE(made.file, nullptr);

    FakeFiles denied;
    denied.createError = kErrorAccessDenied;
    CreatedExportFile refused = CreateExportFile(denied, folder, image, 512);
    EXPECT_EQ(refused.outcome, ExportFileOutcome::CannotCreate);
    EXPECT_EQ(refused.errorCode, kErrorAccessDenied);
    // Only a taken name leads to another try. Any other creation error ends the search at once, as
    // the next counter would meet the same refusal.
    EXPECT_EQ(denied.tried.size(), 1u);
}

TEST(DiskExportTest, CopiesEverySectorInChunks) {
    // Three sectors more than 12 MiB, so that the last chunk is neither a full one nor a whole
    // number of MiB.
    const Bytes disk = Pattern(12 * kMiB + 1536);
    MemoryDiskReader reader(disk);
    MemorySink sink;
    test::RecordingProgress progress;
    test::RecordingStatus status;
    Job job;

    const ExportOutcome outcome = ExportDisk(reader, disk.size() / 512, sink, &progress, &status, job);
    EXPECT_EQ(outcome.kind, ExportOutcome::Kind::Completed);
    EXPECT_EQ(outcome.bytesWritten, disk.size());
    EXPECT_TRUE(sink.written == disk);
    // Chunks are 5 MiB until less is left: 5 + 5 + (2 MiB + 1536 bytes) covers the disk.
    EXPECT_EQ(sink.chunks, (std::vector<std::size_t>{5 * kMiB, 5 * kMiB, 2 * kMiB + 1536}));

    // The range counts whole MiB, so the 1536 odd bytes do not make it 13.
    EXPECT_EQ(progress.Ranges(), (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 12}}));
    // Fewer steps than status texts: the bar is set to 0 and 10, while the texts also report 5 and
    // 12.
    EXPECT_EQ(progress.Positions(), (std::vector<std::int64_t>{0, 10}));
    // MB values are cut to whole numbers, but GB values come from the exact byte count: 12584448 /
    // 2^30 rounds to 0.011720, where an even 12 MiB would give 0.011719. The closing text follows
    // the one for the last chunk.
    EXPECT_EQ(status.Texts(), (std::vector<std::u16string>{
                                  u"5 MB of 12 MB or 0.004883 GB of 0.011720 GB Saved",
                                  u"10 MB of 12 MB or 0.009766 GB of 0.011720 GB Saved",
                                  u"12 MB of 12 MB or 0.011720 GB of 0.011720 GB Saved",
                                  u"Image Saved,Choose any one of the mode and click next.",
                              }));
}

TEST(DiskExportTest, ProgressTextOfATwentyGigabyteDisk) {
    // The ull factor makes the product 64 bits wide even where size_t has 32; 20480 MiB would not
    // fit there. 20480 / 1024 gives the 20.000000 GB.
    EXPECT_EQ(ExportProgressText(5 * kMiB, 20480ull * kMiB), u"5 MB of 20480 MB or 0.004883 GB of 20.000000 GB Saved");
}

TEST(DiskExportTest, StopAfterTheFirstChunkLeavesOneChunk) {
    const Bytes disk = Pattern(16 * kMiB);
    MemoryDiskReader reader(disk);
    Job job;
    MemorySink sink;
    // The stop is requested from inside the first write, before the sink has stored that chunk.
    // The write must still finish and be counted; the export ends before a second one.
    sink.onWrite = [&](std::size_t chunk) {
        if (chunk == 0) job.RequestStop();
    };
    test::RecordingStatus status;

    const ExportOutcome outcome = ExportDisk(reader, disk.size() / 512, sink, nullptr, &status, job);
    EXPECT_EQ(outcome.kind, ExportOutcome::Kind::Stopped);
    EXPECT_EQ(outcome.bytesWritten, 5 * kMiB);
    EXPECT_EQ(sink.written.size(), 5 * kMiB);
    EXPECT_TRUE(std::equal(sink.written.begin(), sink.written.end(), disk.begin()));
    // A stopped export shows no text at all: neither the progress line for the chunk it did write
    // nor the closing one.
    EXPECT_TRUE(status.Texts().empty());
}

TEST(DiskExportTest, WriteErrorsGiveTheirTexts) {
    const Bytes disk = Pattern(11 * kMiB);
    // One reader serves all three cases, so each export has to begin at the start of the disk
    // wherever the last one ended.
    MemoryDiskReader reader(disk);
    struct Case {
        std::uint32_t code;
        std::u16string text;
    } cases[] = {
        {kErrorDiskFull, u"Insufficient Disk Space in saving Location"},
        {kErrorAccessDenied, u"Error 5 while writing in File"},
        {1117, u"Error 1117 while writing in File"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        MemorySink sink;
        // The 11 MiB disk is cut into 5, 5 and 1 MiB. Refusing the second chunk leaves exactly 5
        // MiB written, which bytesWritten must report without the failed chunk.
        sink.failAtChunk = 1;
        sink.failCode = c.code;
        Job job;
        test::RecordingStatus status;
        const ExportOutcome outcome = ExportDisk(reader, disk.size() / 512, sink, nullptr, &status, job);
        EXPECT_EQ(outcome.kind, ExportOutcome::Kind::WriteFailed);
        EXPECT_EQ(outcome.errorCode, c.code);
        EXPECT_EQ(outcome.bytesWritten, 5 * kMiB);
        // A full disk has a text of its own; other codes are put into the general text as a
        // decimal number.
        EXPECT_EQ(ExportWriteFailureText(outcome.errorCode), c.text);
        // The status keeps the last progress text.
        EXPECT_EQ(status.Last(), u"5 MB of 11 MB or 0.004883 GB of 0.010742 GB Saved");
    }
}

TEST(DiskExportTest, ReadPastTheDiskStopsWithTheErrorNumber) {
    MemoryDiskReader reader(Pattern(6 * kMiB));
    MemorySink sink;
    Job job;
    test::RecordingStatus status;
    // Two sectors more than the disk holds: the second chunk cannot be read whole.
    const ExportOutcome outcome = ExportDisk(reader, 6 * kMiB / 512 + 2, sink, nullptr, &status, job);
    EXPECT_EQ(outcome.kind, ExportOutcome::Kind::ReadFailed);
    EXPECT_EQ(outcome.errorCode, kErrorReadFault);
    // The readable part of the second chunk is not written either: a chunk is passed on whole or
    // not at all.
    EXPECT_EQ(sink.chunks, (std::vector<std::size_t>{5 * kMiB}));
    EXPECT_EQ(status.Last(), u"Exit with error number 30");
}

TEST(DiskExportTest, EmptyDiskAndImpossibleSizes) {
    MemoryDiskReader reader(Pattern(kMiB));
    MemorySink sink;
    Job job;
    test::RecordingStatus status;
    // With no sectors the export still counts as completed and shows the closing text, but the
    // sink is never called.
    EXPECT_EQ(ExportDisk(reader, 0, sink, nullptr, &status, job).kind, ExportOutcome::Kind::Completed);
    EXPECT_TRUE(sink.chunks.empty());
    EXPECT_EQ(status.Last(), kImageSavedText);

    // A count whose bytes do not fit an offset is refused before anything is allocated.
    const ExportOutcome huge = ExportDisk(reader, ~0ull, sink, nullptr, &status, job);
    EXPECT_EQ(huge.kind, ExportOutcome::Kind::ReadFailed);
    EXPECT_TRUE(sink.chunks.empty());
}

TEST(DiskExportTest, SectorCountFallsBackToTheFileLength) {
    MemoryDiskReader reader(Pattern(4 * kMiB));
    EXPECT_EQ(ExportSectorCount(reader, 0), 8192u);
    // A memory disk takes no entered size.
    EXPECT_EQ(ExportSectorCount(reader, 100), 8192u);

    MemoryDiskReader empty(Bytes{});
    // This reader holds no bytes, so the count has to come from the length set here: 1636 / 512 is
    // 3 sectors, and the 100 bytes left over are dropped.
    empty.m_nFileSize = 1536 + 100;
    EXPECT_EQ(ExportSectorCount(empty, 0), 3u);
}

// Compares what is written with the disk the images were made from.
class CompareSink final : public IExportSink {
public:
    // Keeps only a reference, so the source must outlive the sink. Comparing chunk by chunk, at
    // the running offset, avoids holding a whole disk in memory.
    explicit CompareSink(const ByteSource& raw) : m_raw(raw) {}
    bool Write(const void* data, std::size_t count, std::uint32_t&) override {
        m_expected.resize(count);
        const std::size_t got = m_raw.ReadAt(offset, m_expected.data(), count);
        // A short read counts as a difference too, so output that runs past the end of the source
        // is noticed. Write still returns true, which lets the export run on and count every chunk
        // that differs.
        if (got != count || std::memcmp(m_expected.data(), data, count) != 0) ++differentChunks;
        offset += count;
        lastChunk = count;
        return true;
    }
    bool AppendZeros(std::uint64_t count, std::uint32_t&) override {
        for (std::uint64_t done = 0; done < count;) {
            // Pieces of at most 1 MiB keep the buffer small however long the hole is.
            // differentHoles therefore counts pieces, not holes.
            const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, kMiB));
            m_expected.resize(piece);
            // offset moves on only after the loop, so done has to be added to reach the current
            // piece.
            const std::size_t got = m_raw.ReadAt(offset + done, m_expected.data(), piece);
            if (got != piece || !test::AllZero(m_expected.data(), piece)) ++differentHoles;
            done += piece;
        }
        offset += count;
        zeros += count;
        lastChunk = 0;
        return true;
    }

    // Advanced by data and zeros alike, so at the end it is the full length of the output.
    std::uint64_t offset = 0;
    std::size_t lastChunk = 0;  // 0 when the last step was appended zeros
    std::uint64_t zeros = 0;
    int differentChunks = 0;
    int differentHoles = 0;

private:
    const ByteSource& m_raw;
    Bytes m_expected;
};

TEST(DiskExportTest, EqualsQemuImgForEveryImageFormat) {
    const auto source = test::FixtureRows("parts", "disk.expected", "source");
    ASSERT_EQ(source.size(), 1u);
    const std::unique_ptr<ByteSource> raw =
        OpenReadOnlyFile(Utf8ToUtf16(test::FixturePath("parts", "disk", source[0][0])));
    ASSERT_NE(raw, nullptr);

    // Keyed by the image name as it stands in the reference rows of the fixture. A new image needs
    // both a row there and an entry here.
    const std::map<std::string, DiskReaderChoice> choices = {
        {"parts.vmdk", {kImagePageId, ImageKind::Vmdk, false, false, u"SPARSE"}},
        {"split/parts.vmdk", {kImagePageId, ImageKind::Vmdk, false, true, u"SPARSE"}},
        {"flat.vmdk", {kImagePageId, ImageKind::Vmdk, false, true, u"SPARSE"}},
        {"parts.vhd", {kImagePageId, ImageKind::Vhd, false, false, u"SPARSE"}},
        {"parts.vdi", {kImagePageId, ImageKind::Vdi, false, false, u"SPARSE"}},
    };
    std::set<std::string> exported;
    for (const auto& reference : test::FixtureRows("parts", "disk.expected", "reference")) {
        const std::string& image = reference[0];
        SCOPED_TRACE(image);
        // qemu-img convert -S 0 wrote the source disk itself for every image.
        ASSERT_EQ(reference[3], source[0][2]);
        // Catches a row without an entry here, before at() would throw. The reverse, an entry
        // without a row, is caught by the count of exported images after the loop.
        ASSERT_EQ(choices.count(image), 1u);

        std::unique_ptr<readWriteInterface> reader = BuildDiskReader(choices.at(image), nullptr);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(reader->Open(Utf8ToUtf16(test::FixturePath("parts", "disk", image))));
        const std::uint64_t sectors = ExportSectorCount(*reader, 0);
        // The third column is the sector count in decimal. It must come from the image alone, as
        // the entered size passed above is 0.
        EXPECT_EQ(sectors, std::stoull(reference[2]));

        CompareSink sink(*raw);
        Job job;
        const ExportOutcome outcome = ExportDisk(*reader, sectors, sink, nullptr, nullptr, job);
        EXPECT_EQ(outcome.kind, ExportOutcome::Kind::Completed);
        // Without this, an export that ended early would pass, since the bytes it did deliver
        // would all match.
        EXPECT_EQ(sink.offset, raw->Size());
        EXPECT_EQ(sink.differentChunks, 0);
        EXPECT_EQ(sink.differentHoles, 0);
        // The 75 MiB behind the last volume are a hole of the image, or zeros stored in a flat
        // one: appended as zeros either way, to the end.
        EXPECT_EQ(sink.lastChunk, 0u);
        // A lower bound only: holes between the volumes are added to the same sum.
        EXPECT_GE(sink.zeros, 75u * kMiB);
        exported.insert(image);
    }
    EXPECT_EQ(exported.size(), choices.size());
}

// The system's output file gets the holes as zeros, between data and at its end, without
// the zeros being written; so do the zeros stored in the image: the file takes room for its
// data only, and reads back as the disk.
TEST(DiskExportTest, HolesBecomeZerosInTheFile) {
    Bytes disk(24 * kMiB);
    const Bytes data = Pattern(kMiB);
    std::copy(data.begin(), data.end(), disk.begin());
    // Leaves 19 MiB of zeros between the two pieces of data and 3 MiB after the second, so there
    // are holes both inside the disk and at its end.
    std::copy(data.begin(), data.end(), disk.begin() + 20 * kMiB);
    // Zeros inside stored blocks (each 2 MiB block holds 1 MiB of data) and one lone block.
    std::fill(disk.begin() + 4096, disk.begin() + 3 * 4096, 0);
    test::DynamicVhdShape shape;
    // Twice the length of the buffer: the second half of the disk has no content in the image and
    // must still appear in the output.
    shape.diskSize = 48 * kMiB;
    FileReadSeekVHD reader;
    ASSERT_TRUE(reader.OpenFrom(std::make_shared<MemoryByteSource>(test::BuildDynamicVhd(disk, shape))));

    test::TempFolder folder("export");
    const std::unique_ptr<IExportFileMaker> maker = SystemExportFileMaker();
    CreatedExportFile made = CreateExportFile(*maker, folder.Path().u16string(), u"/images/disk.vhd", 48 * kMiB);
    ASSERT_EQ(made.outcome, ExportFileOutcome::Made);
    Job job;
    const ExportOutcome outcome = ExportDisk(reader, 48 * kMiB / 512, *made.file, nullptr, nullptr, job);
    EXPECT_EQ(outcome.kind, ExportOutcome::Kind::Completed);
    // Lets go of the output file before it is read back and measured, so that nothing is still
    // pending in it.
    made.file.reset();

    const Bytes written = test::FileBytes(folder.Path() / "disk.vhd.img");
    // resize fills the new 24 MiB with zeros, which is what the unstored half must read as.
    disk.resize(48 * kMiB);
    EXPECT_TRUE(written == disk);
#ifndef _WIN32
    // The word struct is needed because a function named stat hides the type.
    struct stat info {};
    ASSERT_EQ(::stat((folder.Path() / "disk.vhd.img").c_str(), &info), 0);
    // 2 MiB of data less two zero blocks, and what a file system rounds up.
    EXPECT_LE(static_cast<std::uint64_t>(info.st_blocks) * 512, 2 * kMiB);
#endif
}

#ifndef _WIN32
// The native output file: made exclusively, so neither an earlier export nor a file made in
// between is ever truncated.
TEST(DiskExportTest, NativeFilesAreMadeNew) {
    // The process id keeps test runs at the same time apart. The folder is emptied first, in case
    // an earlier process with the same id left files that would shift the counters.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vanterra-export-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::u16string folderText = Utf8ToUtf16(folder.string());
    const std::u16string image = u"/images/disk.vmdk";
    const std::unique_ptr<IExportFileMaker> maker = SystemExportFileMaker();
    // The odd sector makes the file length differ from any whole number of MiB, so rounding would
    // show in the size check.
    const Bytes disk = Pattern(kMiB + 512);
    MemoryDiskReader reader(disk);

    std::vector<std::string> names;
    // Both rounds use the same folder and image. The first file is still there in the second
    // round, which must therefore take counter 1.
    for (int i = 0; i < 2; ++i) {
        CreatedExportFile made = CreateExportFile(*maker, folderText, image, disk.size());
        ASSERT_EQ(made.outcome, ExportFileOutcome::Made);
        Job job;
        ASSERT_EQ(ExportDisk(reader, disk.size() / 512, *made.file, nullptr, nullptr, job).kind,
                  ExportOutcome::Kind::Completed);
        // Released before the size is read, so the length on disk is final.
        made.file.reset();
        names.push_back(std::filesystem::path(Utf16ToUtf8(made.path)).filename().string());
        EXPECT_EQ(std::filesystem::file_size(Utf16ToUtf8(made.path)), disk.size());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"disk.vmdk.img", "1disk.vmdk.img"}));

    // Made by someone else after the name was shown.
    { std::ofstream(folder / "2disk.vmdk.img") << "theirs"; }
    // Starts at the name just taken by the other file and has to end up at 3.
    CreatedExportFile third = CreateExportFile(*maker, folderText, image, 512, 2);
    ASSERT_EQ(third.outcome, ExportFileOutcome::Made);
    EXPECT_EQ(std::filesystem::path(Utf16ToUtf8(third.path)).filename(), "3disk.vmdk.img");
    std::ifstream theirs(folder / "2disk.vmdk.img");
    // Opening that file for writing with truncation would have emptied it even if nothing was
    // written, so the content is compared and not just its existence.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(theirs), {}), "theirs");

    // Discard must remove the file by itself, while the object that holds it still exists.
    third.file->Discard();
    EXPECT_FALSE(std::filesystem::exists(folder / "3disk.vmdk.img"));

    // A missing folder is a creation error, not a taken name: the export neither makes the folder
    // nor counts on through further names.
    CreatedExportFile missing = CreateExportFile(*maker, Utf8ToUtf16((folder / "none").string()), image, 512);
    EXPECT_EQ(missing.outcome, ExportFileOutcome::CannotCreate);
    std::filesystem::remove_all(folder);
}
#endif

}  // namespace
}  // namespace vanterra
