/*
 * Carves small in-memory volumes with planted signatures and compares the files found with offsets
 * and sizes worked out by hand. A test describes file types as TypeSpec values and fills a Volume;
 * CarveWith turns the specs into engine settings, attaches the reader, the sinks and the stop job,
 * and then runs the carve. Results come back through CarveRun::Entries in the order the engine
 * listed them, and the comparisons depend on it: within a chunk, files whose size is known at
 * their start come before files closed by an end signature, and starts still open follow after the
 * scan, latest first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/ByteSource.h"
#include "engine/base/Job.h"
#include "engine/base/Utf16.h"
#include "engine/disk/MemoryDiskReader.h"
#include "engine/raw/RawSignatureSetting.h"
#include "engine/raw/myJpg.h"
#include "tests/support/FsFakes.h"
#include "tests/support/RecordingSinks.h"

namespace vanterra {
namespace {

// The scan goes through the volume in chunks of this size, so several cases put signatures just
// before or across a multiple of it.
constexpr std::int64_t MiB = 1048576;

// One file type in short form. Specs are written as positional initialisers, so the order of the
// fields matters. A 0x2A byte in a start signature matches any byte.
struct TypeSpec {
    const char16_t* ext;
    std::vector<std::uint8_t> start;
    std::vector<std::uint8_t> end;
    // The role depends on the type: the size of a file known by its start alone, the largest size
    // a size field may give, or the furthest an end signature may close. With 0 the last two have
    // no such limit, while a start-only type lists nothing.
    std::int64_t approximate;
    const char16_t* category = u"Pictures";
    // -1 means that the type has no size field. Otherwise the offset counts from the file's start
    // and the value is read little-endian.
    std::int32_t sizeOffset = -1;
    std::int32_t sizeBytes = 0;
    std::int32_t header = 0;
    // When false, header is added to the value read: 5000 with a header of 8 makes a file of 5008
    // bytes. When true, the value is already the whole size.
    bool includesHeader = false;
    // After a hit, starts are passed over until this many bytes behind it; one that lies exactly
    // at start + skip is found again.
    std::int64_t skip = 0;
};

// The copies into the setting's arrays are unchecked, so a spec must not be longer than they are,
// and the lengths have to fit in one byte.
RawSignatureSetting Setting(const TypeSpec& t) {
    RawSignatureSetting s;
    const std::u16string ext = t.ext;
    std::copy(ext.begin(), ext.end(), s.extension.begin());
    s.extensionLength = static_cast<std::uint8_t>(ext.size());
    std::copy(t.start.begin(), t.start.end(), s.startSignature.begin());
    std::copy(t.end.begin(), t.end.end(), s.endSignature.begin());
    s.startLength = static_cast<std::uint8_t>(t.start.size());
    s.endLength = static_cast<std::uint8_t>(t.end.size());
    s.sizeFieldOffset = t.sizeOffset;
    s.sizeFieldBytes = t.sizeBytes;
    s.headerSize = t.header;
    s.sizeIncludesHeader = t.includesHeader ? 1 : 0;
    s.approximateSize = t.approximate;
    s.skipSize = t.skip;
    const std::u16string category = t.category;
    std::copy(category.begin(), category.end(), s.category.begin());
    return s;
}

const std::vector<std::uint8_t> kJpgStart{0xFF, 0xD8, 0xFF};
const std::vector<std::uint8_t> kJpgEnd{0xFF, 0xD9};
const std::vector<std::uint8_t> kPngEnd{0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

TypeSpec Jpg(std::int64_t approximate = 20 * MiB) { return {u"jpg", kJpgStart, kJpgEnd, approximate}; }
TypeSpec PngWithLongEnd() { return {u"png", {0x89, 0x50, 0x4E, 0x47}, kPngEnd, 20 * MiB}; }
// Bytes 2 to 5 hold the size and match anything, while bytes 6 to 9 must be zero. The volume's
// filler is not zero, so a test has to write those four bytes too, or the start is not recognised.
TypeSpec Bmp(std::int64_t approximate) {
    return {u"bmp", {0x42, 0x4D, 0x2A, 0x2A, 0x2A, 0x2A, 0, 0, 0, 0}, {}, approximate, u"Pictures", 2, 4, 0, true};
}
// The approximate size is the largest 4-byte value plus the 8 bytes of header, 4294967295 + 8, so
// no value of the size field can exceed it.
TypeSpec Wav() {
    return {u"wav", {0x52, 0x49, 0x46, 0x46, 0x2A, 0x2A, 0x2A, 0x2A, 0x57, 0x41}, {}, 4294967303LL, u"Audio", 4, 4, 8, false};
}

class Volume {
public:
    // The filler 0x11 occurs in no signature that these volumes are scanned for, so only planted
    // bytes can match.
    explicit Volume(std::int64_t size) : bytes(static_cast<std::size_t>(size), 0x11) {}
    // Returns the volume so that calls chain; a later call overwrites an earlier one. The data
    // must fit, since the copy does not check the volume's end.
    Volume& Put(std::int64_t at, const std::vector<std::uint8_t>& data) {
        std::copy(data.begin(), data.end(), bytes.begin() + at);
        return *this;
    }
    Volume& PutLe(std::int64_t at, std::uint64_t value, int width) {
        // Lowest byte first: 5000 is 0x1388, so a width of 4 stores 88 13 00 00. The width may not
        // exceed 8, the bytes in value.
        for (int i = 0; i < width; ++i) bytes[static_cast<std::size_t>(at + i)] = static_cast<std::uint8_t>(value >> (8 * i));
        return *this;
    }
    std::vector<std::uint8_t> bytes;
};

struct Entry {
    std::int64_t start;
    std::int64_t size;
    std::string ext;
    bool operator==(const Entry&) const = default;
};

// Makes a failed comparison print readable entries. It stands in Entry's namespace so that
// GoogleTest finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const Entry& e) {
    return out << "(" << e.start << ", " << e.size << ", " << e.ext << ")";
}

// CarveWith gives the engine plain pointers to the other members, so a run has to stay in place
// and live until the carve is over, also when a worker thread does the carving.
struct CarveRun {
    std::unique_ptr<myJpg> engine = std::make_unique<myJpg>();
    test::RecordingTree tree;
    test::FakeIcons icons;
    test::RecordingProgress progress;
    Job job;
    bool result = false;

    // Keeps the engine's order, without sorting, and replaces the type index with its extension so
    // that expectations can name types by text.
    std::vector<Entry> Entries() const {
        std::vector<Entry> out;
        for (const CarvedFileEntry& e : engine->CarvedFiles())
            out.push_back({e.start, e.size, Utf16ToUtf8(engine->Extension(e.typeIndex))});
        return out;
    }
};

// Types are added in the order that decides between several matches. The rest has to be set before
// CarveSignatures, which has finished the scan when it returns. bytesToScan may be smaller than
// the source; what lies beyond it must not influence the result.
void CarveWith(CarveRun& carve, const std::vector<TypeSpec>& types, std::shared_ptr<const ByteSource> source,
         std::int64_t bytesToScan) {
    for (const TypeSpec& t : types) carve.engine->AddFileType(Setting(t));
    carve.engine->m_pReader = std::make_unique<MemoryDiskReader>(std::move(source));
    carve.engine->m_nBytesToScan = bytesToScan;
    carve.engine->m_pTree = &carve.tree;
    carve.engine->m_pIcons = &carve.icons;
    carve.engine->m_hNotifyWnd = &carve.progress;
    carve.engine->m_bStop = &carve.job;
    carve.result = carve.engine->CarveSignatures();
}

// For volumes that are scanned whole: a hit limit offset of -1 says that the bound on starts did
// not end the scan early.
std::vector<Entry> CarveVolume(const std::vector<TypeSpec>& types, const Volume& volume) {
    CarveRun carve;
    CarveWith(carve, types, std::make_shared<MemoryByteSource>(volume.bytes), static_cast<std::int64_t>(volume.bytes.size()));
    EXPECT_TRUE(carve.result);
    EXPECT_EQ(carve.engine->HitLimitOffset(), -1);
    return carve.Entries();
}

// Every way a found file begins and ends, on small volumes made for each rule.
TEST(Carve, FindsFilesByEveryRule) {
    struct Case {
        const char* name;
        std::vector<TypeSpec> types;
        Volume volume;
        std::vector<Entry> expected;
    };
    const std::int64_t S = 3 * 512;
    std::vector<Case> cases;
    // A file includes its end signature: 1000 bytes before it and its own 2 give 1002.
    cases.push_back({"end in mid-sector", {Jpg()}, Volume(2 * MiB).Put(S, kJpgStart).Put(S + 1000, kJpgEnd),
                     {{S, 1002, "jpg"}}});
    // Three bytes of the 8-byte end lie in the first chunk and five in the second, so a search
    // that looked at each chunk by itself would miss it.
    cases.push_back({"end across a chunk's end", {PngWithLongEnd()},
                     Volume(2 * MiB).Put(MiB - 4096, {0x89, 0x50, 0x4E, 0x47}).Put(MiB - 3, kPngEnd),
                     {{MiB - 4096, 4096 + 5, "png"}}});
    cases.push_back({"start in a chunk's last sector", {Jpg()},
                     Volume(2 * MiB).Put(MiB - 512, kJpgStart).Put(MiB + 100, kJpgEnd), {{MiB - 512, 614, "jpg"}}});
    // An end closes the latest open start: 8000 + 2 - 4096 = 3906. The earlier start then runs
    // only up to the next one, 4096 bytes, and is listed after the scan.
    cases.push_back({"start, start, end", {Jpg()},
                     Volume(MiB).Put(0, kJpgStart).Put(4096, kJpgStart).Put(8000, kJpgEnd),
                     {{4096, 3906, "jpg"}, {0, 4096, "jpg"}}});
    // FF D9 begins at offset 2, on the last byte of the start signature FF D8 FF. Taking it would
    // give a file of 4 bytes, so the search for an end has to begin behind the start's 3 bytes.
    cases.push_back({"an end inside the start's own signature closes nothing", {Jpg()},
                     Volume(MiB).Put(0, {0xFF, 0xD8, 0xFF, 0xD9}).Put(700, kJpgEnd), {{0, 702, "jpg"}}});
    // The end would make 4002 bytes, more than the 1000 allowed, so it is not taken and the file
    // gets the approximate size.
    cases.push_back({"an end past the approximate size waits for the end", {Jpg(1000)},
                     Volume(MiB).Put(0, kJpgStart).Put(4000, kJpgEnd), {{0, 1000, "jpg"}}});
    cases.push_back({"an end closes with approximate size 0", {Jpg(0)},
                     Volume(MiB).Put(0, kJpgStart).Put(4000, kJpgEnd), {{0, 4002, "jpg"}}});
    // Only 5120 is closed by an end, 6002 - 5120 = 882, and so it comes first. The others are
    // settled from the last start back: 10240 runs to the volume's end, and 512 stops at the next
    // start, 5120, although that one is already closed.
    cases.push_back({"unclosed starts end at the next start", {Jpg()},
                     Volume(MiB).Put(512, kJpgStart).Put(5120, kJpgStart).Put(6000, kJpgEnd).Put(10240, kJpgStart),
                     {{5120, 882, "jpg"}, {10240, MiB - 10240, "jpg"}, {512, 4608, "jpg"}}});
    cases.push_back({"unclosed starts with approximate size 0 are not listed", {Jpg(0)},
                     Volume(MiB).Put(512, kJpgStart), {}});
    // The size field: value 0, equal to and above the approximate size.
    cases.push_back({"BMP sizes", {Bmp(8192)},
                     Volume(MiB)
                         .Put(0, {0x42, 0x4D}).PutLe(2, 0, 4).PutLe(6, 0, 4)
                         .Put(512, {0x42, 0x4D}).PutLe(514, 8193, 4).PutLe(518, 0, 4)
                         .Put(1024, {0x42, 0x4D}).PutLe(1026, 8192, 4).PutLe(1030, 0, 4)
                         .Put(1024 + 4096, {0x42, 0x4D}).PutLe(1024 + 4098, 600, 4).PutLe(1024 + 4102, 0, 4)
                         .Put(1024 + 8192, {0x42, 0x4D}).PutLe(1024 + 8194, 600, 4).PutLe(1024 + 8198, 0, 4),
                     {{1024, 8192, "bmp"}, {1024 + 8192, 600, "bmp"}}});
    cases.push_back({"WAV size counts 8 bytes of header", {Wav()},
                     Volume(MiB).Put(2048, {0x52, 0x49, 0x46, 0x46}).PutLe(2052, 5000, 4).Put(2056, {0x57, 0x41}),
                     {{2048, 5008, "wav"}}});
    // 1016 + 8 = 1024, so the first file ends exactly where the second starts and the scan has to
    // go on with that very sector. Starts inside a file of known size are passed over, as the BMP
    // case shows with the one at 1024 + 4096.
    cases.push_back({"a file at the size field's end is next to the following one", {Wav()},
                     Volume(MiB)
                         .Put(0, {0x52, 0x49, 0x46, 0x46}).PutLe(4, 1016, 4).Put(8, {0x57, 0x41})
                         .Put(1024, {0x52, 0x49, 0x46, 0x46}).PutLe(1028, 100, 4).Put(1032, {0x57, 0x41}),
                     {{0, 1024, "wav"}, {1024, 108, "wav"}}});
    cases.push_back({"a size past the volume's end is cut there", {Wav()},
                     Volume(MiB).Put(0, {0x52, 0x49, 0x46, 0x46}).PutLe(4, MiB, 4).Put(8, {0x57, 0x41}), {{0, MiB, "wav"}}});
    cases.push_back({"a 1-byte size field", {{u"one", {0x5A, 0x5B, 0x5C}, {}, 1000, u"Other", 3, 1, 0, true}},
                     Volume(MiB).Put(512, {0x5A, 0x5B, 0x5C, 200}), {{512, 200, "one"}}});
    cases.push_back({"an 8-byte size field", {{u"big", {0x5A, 0x5B, 0x5C}, {}, 10 * MiB, u"Other", 3, 8, 16, false}},
                     Volume(MiB).Put(512, {0x5A, 0x5B, 0x5C}).PutLe(515, 5000, 8), {{512, 5016, "big"}}});
    // 2^64 - 5 plus the header of 16 would wrap round to 11, and a file of 11 bytes would be
    // listed. The approximate size of 0 sets no limit that could reject the value instead.
    cases.push_back({"an 8-byte size field that would overflow", {{u"big", {0x5A, 0x5B, 0x5C}, {}, 0, u"Other", 3, 8, 16, false}},
                     Volume(MiB).Put(512, {0x5A, 0x5B, 0x5C}).PutLe(515, UINT64_MAX - 4, 8), {}});
    cases.push_back({"a size field with approximate size 0 is bounded by the volume",
                     {{u"one", {0x5A, 0x5B, 0x5C}, {}, 0, u"Other", 3, 1, 0, true}},
                     Volume(MiB).Put(512, {0x5A, 0x5B, 0x5C, 200}), {{512, 200, "one"}}});
    // Start-only types: the approximate size, and the skip across a chunk's end.
    cases.push_back({"a skip across a chunk's end", {{u"mp3", {0x49, 0x44, 0x33}, {}, 4096, u"Audio", -1, 0, 0, false, 2 * MiB}},
                     Volume(4 * MiB).Put(MiB - 512, {0x49, 0x44, 0x33}).Put(2 * MiB, {0x49, 0x44, 0x33})
                         .Put(3 * MiB - 512, {0x49, 0x44, 0x33}),
                     {{MiB - 512, 4096, "mp3"}, {3 * MiB - 512, 4096, "mp3"}}});
    cases.push_back({"a start-only type with approximate size 0", {{u"mp3", {0x49, 0x44, 0x33}, {}, 0, u"Audio"}},
                     Volume(MiB).Put(0, {0x49, 0x44, 0x33}), {}});
    // At 0 both signatures match and jpg, added first, takes the sector; at 512 the third byte
    // rules jpg out. The jp2 is listed first because its size is known at once, while the jpg
    // waits for its end at 900.
    cases.push_back({"first match in table order wins", {Jpg(), {u"jp2", {0xFF, 0xD8}, {}, 100, u"Other"}},
                     Volume(MiB).Put(0, kJpgStart).Put(512, {0xFF, 0xD8, 0x00}).Put(900, kJpgEnd),
                     {{512, 100, "jp2"}, {0, 902, "jpg"}}});
    // The byte stands right at a sector's start, so only the signature's length keeps it from
    // matching.
    cases.push_back({"a one-byte signature never matches", {{u"one", {0x5A}, {}, 100, u"Other"}},
                     Volume(MiB).Put(0, {0x5A}), {}});
    // The four leading wildcards fix 66 74 at offset 4 of a sector. In the second sector the pair
    // stands at offset 5 and must not count.
    cases.push_back({"a signature at its offset only", {{u"off", {0x2A, 0x2A, 0x2A, 0x2A, 0x66, 0x74}, {}, 100, u"Other"}},
                     Volume(MiB).Put(512 + 4, {0x66, 0x74}).Put(1024 + 5, {0x66, 0x74}), {{512, 100, "off"}}});
    // The second zero sector, at 512, falls within the skip of 512 KiB, which ends exactly at the
    // next planted zeros.
    cases.push_back({"zero sectors match a signature of zeros", {{u"nul", {0x00, 0x00}, {}, 100, u"Other", -1, 0, 0, false, 512 * 1024}},
                     Volume(MiB).Put(0, std::vector<std::uint8_t>(1024, 0)).Put(512 * 1024, std::vector<std::uint8_t>(512, 0)),
                     {{0, 100, "nul"}, {512 * 1024, 100, "nul"}}});
    for (const Case& c : cases) EXPECT_EQ(CarveVolume(c.types, c.volume), c.expected) << c.name;
}

// The bytes past the last whole MiB are scanned too, and nothing reaches past them.
TEST(Carve, ScansATailUnderOneMiB) {
    // 3000 bytes are five sectors and 440 bytes, so the start at 2560 lies in a partial sector.
    // The source is 4096 bytes longer than the scan, and the end signature planted at size is
    // there to be ignored: the last file gets 3000 - 2560 = 440 bytes.
    const std::int64_t size = MiB + 3000;
    Volume volume(size + 4096);
    volume.Put(MiB + 512, kJpgStart).Put(MiB + 2000, kJpgEnd).Put(MiB + 2560, kJpgStart).Put(size, kJpgEnd);
    volume.Put(MiB + 1024, {0x49, 0x44, 0x33});
    CarveRun carve;
    CarveWith(carve, {Jpg(), {u"mp3", {0x49, 0x44, 0x33}, {}, 10 * MiB, u"Audio"}},
        std::make_shared<MemoryByteSource>(volume.bytes), size);
    EXPECT_EQ(carve.Entries(), (std::vector<Entry>{{MiB + 1024, size - MiB - 1024, "mp3"},
                                                   {MiB + 512, 1490, "jpg"},
                                                   {MiB + 2560, size - MiB - 2560, "jpg"}}));
    // The second range counts chunks: one whole MiB and the tail make 2.
    EXPECT_EQ(carve.progress.Ranges(), (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 1000}, {0, 2}}));
    EXPECT_EQ(carve.progress.Positions(), (std::vector<std::int64_t>{0, 1, 2}));
}

// The jpg's end at 600 lies before the gif and the mp3, yet both are listed ahead of it, because
// the starts of a chunk are handled before its ends.
TEST(Carve, ListsFoundFilesUnderTheirCategories) {
    Volume volume(MiB);
    volume.Put(0, kJpgStart).Put(600, kJpgEnd).Put(1024, {0x47, 0x49, 0x46}).Put(1536, {0x49, 0x44, 0x33});
    CarveRun carve;
    CarveWith(carve,
        {Jpg(), {u"mp3", {0x49, 0x44, 0x33}, {}, 100, u"B"}, {u"gif", {0x47, 0x49, 0x46}, {}, 100, u"Pictures"}},
        std::make_shared<MemoryByteSource>(volume.bytes), MiB);
    std::vector<std::string> calls;
    for (const test::TreeCall& call : carve.tree.calls)
        calls.push_back(call.what + " " + std::to_string(call.parent) + " " + Utf16ToUtf8(call.text) + " " +
                        std::to_string(call.image) + " " + std::to_string(call.key) + " -> " + std::to_string(call.item));
    // Categories become nodes in the order the types first name them, and gif shares the node that
    // jpg made. For each file the category's count is raised before the file is inserted; the
    // file's key is its index in the list of carved files.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "insert 0 RAW RECOVERY  1 -1 -> 1",
                         "insert 1 Pictures 1 -1 -> 2",
                         "insert 1 B 1 -1 -> 3",
                         "expand 0  0 0 -> 1",
                         "text 0 Pictures (1) 0 0 -> 2",
                         "insert 2 1024 .gif 13 0 -> 4",
                         "text 0 B (1) 0 0 -> 3",
                         "insert 3 1536 .mp3 13 1 -> 5",
                         "text 0 Pictures (2) 0 0 -> 2",
                         "insert 2 0 .jpg 13 2 -> 6",
                     }));
    EXPECT_EQ(carve.engine->CategoryCounts().at(u"Pictures"), 2);
}

// Bytes that cannot be read are scanned as zeros and counted; no file is found twice.
class FailingChunks final : public ByteSource {
public:
    explicit FailingChunks(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    std::uint64_t Size() const override { return m_bytes.size(); }
    // Delivers the bytes before the first unreadable one and returns their number, so a read that
    // begins in an unreadable chunk returns 0. The chunks with index 2, 5, 8 and so on are
    // unreadable.
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override {
        std::size_t done = 0;
        for (; done < count && offset + done < m_bytes.size(); ++done) {
            if ((offset + done) / MiB % 3 == 2) break;
            static_cast<std::uint8_t*>(buffer)[done] = m_bytes[offset + done];
        }
        return done;
    }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Chunks 2 and 5 of the seven cannot be read, which makes 2 MiB of errors and leaves five files.
// Each file ends in the chunk where it starts, so the entries stay in order of offset.
TEST(Carve, CountsUnreadableBytesAndFindsEachFileOnce) {
    Volume volume(7 * MiB);
    std::vector<Entry> expected;
    for (std::int64_t c = 0; c < 7; ++c) {
        volume.Put(c * MiB + 4096, kJpgStart).Put(c * MiB + 9000, kJpgEnd);
        if (c % 3 != 2) expected.push_back({c * MiB + 4096, 9000 - 4096 + 2, "jpg"});
    }
    CarveRun carve;
    CarveWith(carve, {Jpg()}, std::make_shared<FailingChunks>(volume.bytes), 7 * MiB);
    EXPECT_EQ(carve.Entries(), expected);
    EXPECT_EQ(carve.engine->ReadErrorBytes(), static_cast<std::uint64_t>(2 * MiB));
}

// Progress that asks for a stop once the scan reaches a chunk.
class StopAt final : public ProgressSink {
public:
    StopAt(Job& job, std::int64_t chunk) : m_job(job), m_chunk(chunk) {}
    void SetRange(std::int64_t, std::int64_t) override {}
    // The request comes from the scan's own progress call, so it arrives at the same place in each
    // run and does not depend on timing.
    void SetPosition(std::int64_t position) override {
        if (position == m_chunk) m_job.RequestStop();
    }

private:
    Job& m_job;
    std::int64_t m_chunk;
};

// The engine is set up by hand, since CarveWith would attach the recording progress. At position 2
// the chunks 0 and 1 are done, and the file at 3 MiB is not reached. Both open starts are still
// listed: the later one runs to the end of the range to scan, 8 MiB, not to where the scan
// stopped.
TEST(Carve, StopEndsTheScanAndListsWhatIsPending) {
    Volume volume(8 * MiB);
    volume.Put(512, kJpgStart).Put(MiB + 512, kJpgStart).Put(3 * MiB, kJpgStart).Put(3 * MiB + 700, kJpgEnd);
    CarveRun carve;
    StopAt stop(carve.job, 2);
    for (const TypeSpec& t : {Jpg()}) carve.engine->AddFileType(Setting(t));
    carve.engine->m_pReader = std::make_unique<MemoryDiskReader>(volume.bytes);
    carve.engine->m_nBytesToScan = 8 * MiB;
    carve.engine->m_hNotifyWnd = &stop;
    carve.engine->m_bStop = &carve.job;
    EXPECT_TRUE(carve.engine->CarveSignatures());
    EXPECT_EQ(carve.Entries(), (std::vector<Entry>{{MiB + 512, 8 * MiB - MiB - 512, "jpg"}, {512, MiB, "jpg"}}));
}

// The pause is set before the thread starts, so the scan waits before its first chunk and the
// start at 512 stays unseen. The sleep gives the worker time to get there. The result may be read
// only after the join, because the worker writes it.
TEST(Carve, StopReleasesAPausedScan) {
    Volume volume(4 * MiB);
    volume.Put(512, kJpgStart);
    CarveRun carve;
    carve.job.Pause();
    std::thread worker([&] { CarveWith(carve, {Jpg()}, std::make_shared<MemoryByteSource>(volume.bytes), 4 * MiB); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    carve.job.RequestStop();
    worker.join();
    EXPECT_TRUE(carve.result);
    EXPECT_TRUE(carve.Entries().empty());
}

// The bound on starts taken holds whatever the types: on a blank volume that a signature of
// zeros matches in every sector (which no loader lets in), the carve ends at the bound with
// the files found so far, and says where it ended.
TEST(Carve, TheHitBoundEndsTheCarveWithWhatItFound) {
    const TypeSpec startOnly{u"nul", {0x00, 0x00}, {}, 10 * MiB, u"Other"};
    const TypeSpec withEnd{u"nue", {0x00, 0x2A, 0x00}, {0x5A, 0x5B}, 10 * MiB, u"Other"};
    const TypeSpec withSize{u"nus", {0x00, 0x00}, {}, 10 * MiB, u"Other", 4, 4, 0, true};
    struct Case {
        const char* name;
        TypeSpec type;
        Volume volume;
        std::int64_t bound;
        std::vector<Entry> expected;
        // The offset at which the bound ended the scan, or -1 when nothing was left to scan.
        std::int64_t endedAt;
    };
    const std::int64_t size = 2 * MiB;
    Volume blank(size);
    blank.bytes.assign(blank.bytes.size(), 0);
    Volume planted(size);
    planted.Put(size - 512, {0, 0});
    // On a blank volume a bound of 3 takes 0, 512 and 1024 and ends at 1536. With the end at 700,
    // a bound of 2 ends at 1024, but that end still closes the start at 512: 702 - 512 = 190. In
    // the size field case, sectors whose field is 0 use up none of the bound, and behind 2048 +
    // 1000 = 3048 the next sector is 3072.
    const std::vector<Case> cases = {
        {"start only", startOnly, blank, 3, {{0, size, "nul"}, {512, size - 512, "nul"}, {1024, size - 1024, "nul"}}, 1536},
        {"starts waiting for their end", withEnd, blank, 3,
         {{1024, size - 1024, "nue"}, {512, 512, "nue"}, {0, 512, "nue"}}, 1536},
        {"ends after the bound close the starts taken", withEnd, Volume(blank).Put(700, {0x5A, 0x5B}), 2,
         {{512, 190, "nue"}, {0, 512, "nue"}}, 1024},
        {"a size field's zero size is no hit", withSize, Volume(blank).PutLe(2048 + 4, 1000, 4), 1, {{2048, 1000, "nus"}}, 3072},
        {"the bound met at the volume's last start", startOnly, planted, 1, {{size - 512, 512, "nul"}}, -1},
        {"a bound not met", startOnly, planted, 2, {{size - 512, 512, "nul"}}, -1},
    };
    for (const Case& c : cases) {
        CarveRun carve;
        // Has to be set before CarveWith, which already runs the carve.
        carve.engine->m_nMaxHits = c.bound;
        CarveWith(carve, {c.type}, std::make_shared<MemoryByteSource>(c.volume.bytes), size);
        EXPECT_TRUE(carve.result) << c.name;
        EXPECT_EQ(carve.Entries(), c.expected) << c.name;
        EXPECT_EQ(carve.engine->HitLimitOffset(), c.endedAt) << c.name;
        EXPECT_LE(static_cast<std::int64_t>(carve.engine->CarvedFiles().size()), c.bound) << c.name;
    }
}

// Without types the carve returns false before it touches the tree, so not even a root node
// appears.
TEST(Carve, AnEngineWithoutTypesMakesNoTable) {
    CarveRun carve;
    CarveWith(carve, {}, std::make_shared<MemoryByteSource>(std::vector<std::uint8_t>(MiB)), MiB);
    EXPECT_FALSE(carve.result);
    EXPECT_TRUE(carve.tree.calls.empty());
}

// MatchSector works on the table, so BuildSignatureTable has to run after the types are added and
// before the first match. The type index is the order of adding.
TEST(Carve, MatchSectorKeepsTableOrderAndWildcards) {
    myJpg engine;
    engine.AddFileType(Setting({u"a", {0x2A, 0x2A, 0x10, 0x11}, {}, 1}));
    engine.AddFileType(Setting({u"b", {0x00, 0x2A, 0x10}, {}, 1}));
    engine.AddFileType(Setting({u"c", {0x2A, 0x2A}, {}, 1}));
    ASSERT_TRUE(engine.BuildSignatureTable());
    std::uint8_t sector[512] = {};
    sector[2] = 0x10;
    // "a" fails on its fourth byte, 0 instead of 0x11, and "b" comes before "c", which would match
    // too.
    EXPECT_EQ(engine.MatchSector(sector, 512).typeIndex, 1);
    sector[3] = 0x11;
    EXPECT_EQ(engine.MatchSector(sector, 512).typeIndex, 0);
    EXPECT_EQ(engine.MatchSector(sector, 3).typeIndex, 1);  // "a" would reach past the bytes there
    // Now neither "a" nor "b" fits, and "c", made of wildcards only, takes the sector. It still
    // needs two bytes, so a single byte gives kind 0, no match.
    sector[2] = 0x20;
    EXPECT_EQ(engine.MatchSector(sector, 512).typeIndex, 2);
    EXPECT_EQ(engine.MatchSector(sector, 1).kind, 0);
}

}  // namespace
}  // namespace vanterra
