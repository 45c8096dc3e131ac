// Readers shared between threads through views, and what reading costs in calls on the file.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "engine/disk/FileReadSeekVHD.h"
#include "engine/disk/FileReadSeekVdi.h"
#include "engine/disk/FileReadSeekVmdk.h"
#include "tests/support/TestImages.h"

namespace vanterra {
namespace {

using test::Bytes;
// Checks the disk readers of three image formats against one 16 MiB pattern disk held in memory.
// Formats() pairs a builder, which wraps that disk in an image, with an opener, which puts a
// reader over a byte source, so one loop body covers each layout. Two threads then read through
// separate views of a single reader. A counting source records the calls that reach the file,
// first for a contiguous run and then for grain tables.
constexpr std::size_t MiB = 1 << 20;

// 16 MiB with no all-zero stretch, so every grain and block is stored, back to back.
const Bytes& FullDisk() {
    // 32768 sectors of 512 bytes are 16 MiB. The disk is built once, on first use, and only read
    // afterwards, so both threads can compare against it without a lock.
    static const Bytes disk = test::PatternDisk(32768, 21, ~std::uint64_t{0} / 4);
    return disk;
}

struct Format {
    const char* name;
    std::function<Bytes(const Bytes&)> build;
    std::function<std::unique_ptr<readWriteInterface>(std::shared_ptr<const ByteSource>)> open;
};

// Gives null when OpenFrom refuses the source, so callers assert on the result before using it.
template <typename Reader>
std::unique_ptr<readWriteInterface> Open(std::shared_ptr<const ByteSource> source) {
    auto reader = std::make_unique<Reader>();
    return reader->OpenFrom(std::move(source)) ? std::move(reader) : nullptr;
}

std::vector<Format> Formats() {
    return {
        {"vmdk sparse", [](const Bytes& d) { return test::BuildSparseVmdk(d); }, Open<FileReadSeekVmdk>},
        {"vmdk sparse, small grains and tables",
         [](const Bytes& d) {
             // 16 sectors make an 8 KiB grain and 128 of those fill a table of 1 MiB, so the disk
             // needs 16 tables and a read can cross from one table into the next.
             test::SparseVmdkShape shape;
             shape.grainSectors = 16;
             shape.entriesPerTable = 128;
             return test::BuildSparseVmdk(d, shape);
         },
         Open<FileReadSeekVmdk>},
        {"vmdk flat", [](const Bytes& d) { return d; }, Open<FileReadSeekVmdk>},
        {"vhd dynamic", [](const Bytes& d) { return test::BuildDynamicVhd(d); }, Open<FileReadSeekVHD>},
        {"vdi", [](const Bytes& d) { return test::BuildVdi(d); }, Open<FileReadSeekVdi>},
    };
}

TEST(ReaderThreadsTest, TwoThreadsReadThroughTwoViewsAtOnce) {
    for (const Format& format : Formats()) {
        SCOPED_TRACE(format.name);
        const auto reader = format.open(std::make_shared<MemoryByteSource>(format.build(FullDisk())));
        ASSERT_TRUE(reader);

        auto work = [&](std::int64_t base, std::uint64_t seed, bool& allSame) {
            const auto view = reader->View();
            // The base belongs to the view, so two threads can use different ones over the same
            // reader. The offsets passed below count from it.
            view->m_nVolumeBase = base;
            std::mt19937_64 random(seed);
            allSame = true;
            const auto limit = static_cast<std::uint64_t>(static_cast<std::int64_t>(FullDisk().size()) - base);
            for (int i = 0; i < 400; ++i) {
                const std::uint64_t offset = random() % limit;
                // offset is below limit, so at least one byte is left and count is never 0; offset
                // limit - 1 gives count 1. No request passes the disk's end, which is why each one
                // has to be complete.
                const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(1 + random() % 200000, limit - offset));
                Bytes got(count);
                // Half through the stateless read, half through the view's own position.
                bool complete = false;
                if (i % 2 == 0) {
                    complete = view->ReadAt(static_cast<std::int64_t>(offset), got.data(), count);
                } else {
                    complete = view->Seek(static_cast<std::int64_t>(offset), 0) &&
                               view->Read(got.data(), static_cast<std::uint32_t>(count));
                }
                const auto from = FullDisk().begin() + base + static_cast<std::ptrdiff_t>(offset);
                if (!complete || !std::equal(got.begin(), got.end(), from)) allSame = false;
            }
        };
        bool first = false, second = false;
        std::thread a(work, 0, 1, std::ref(first));
        // Base 786439 lies 7 bytes past a sector start, so this view's offsets are shifted against
        // the sectors, and limit becomes 15990777. std::thread copies its arguments, hence
        // std::ref for the flags, which are read only after both joins.
        std::thread b(work, 1536 * 512 + 7, 2, std::ref(second));
        a.join();
        b.join();
        EXPECT_TRUE(first);
        EXPECT_TRUE(second);
    }
}

TEST(ReaderThreadsTest, AContiguousRunIsOneCallOnTheFile) {
    for (const Format& format : Formats()) {
        SCOPED_TRACE(format.name);
        const auto source = std::make_shared<test::CountingByteSource>(format.build(FullDisk()));
        const auto reader = format.open(source);
        ASSERT_TRUE(reader);
        Bytes got(MiB);
        // Tables are read on first use; what is measured is the reading itself.
        ASSERT_TRUE(reader->ReadAt(4 * MiB, got.data(), MiB));
        // Drops the calls of the first read, so the list below holds just those of the second.
        source->Forget();
        ASSERT_TRUE(reader->ReadAt(4 * MiB, got.data(), MiB));
        const auto calls = source->Calls();
        // Neighbouring grains have to be merged into one request. One call for each 8 KiB grain
        // would give 128 calls here.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].count, MiB);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), FullDisk().begin() + 4 * MiB));
    }
}

TEST(ReaderThreadsTest, EachGrainTableIsReadOnceAcrossRepeatedReads) {
    test::SparseVmdkShape shape;
    shape.grainSectors = 16;
    shape.entriesPerTable = 128;  // 1 MiB per table: 16 tables
    const Bytes image = test::BuildSparseVmdk(FullDisk(), shape);
    // In a sparse VMDK header the 64-bit value at byte 64 counts the sectors in front of the grain
    // data. Times 512, it is the offset that parts table reads from grain reads.
    const std::uint64_t overhead = ByteView(image).Le64(64) * 512;
    const auto source = std::make_shared<test::CountingByteSource>(image);
    FileReadSeekVmdk reader;
    ASSERT_TRUE(reader.OpenFrom(source));
    source->Forget();

    Bytes sector(512);
    for (int pass = 0; pass < 3; ++pass) {
        // Sector by sector, the way the parsers read, and backwards once to defeat read-ahead luck.
        for (std::int64_t s = 0; s < 32768; s += 7) {
            // A step of 7 sectors is less than a grain's 16, so each pass touches every grain and
            // with it every table. Pass 1 starts at sector 32767 and goes down.
            const std::int64_t at = pass == 1 ? (32767 - s) * 512 : s * 512;
            ASSERT_TRUE(reader.Seek(at, 0));
            ASSERT_TRUE(reader.Read(sector.data(), 512));
        }
    }
    std::size_t tableReads = 0;
    for (const auto& call : source->Calls())
        if (call.offset < overhead) ++tableReads;
    // One read for each table over all three passes; loading them again on each pass would give
    // 48.
    EXPECT_EQ(tableReads, 16u);
}

}  // namespace
}  // namespace vanterra
