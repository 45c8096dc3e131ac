// The NTFS parser on volumes made by mkntfs and ntfs-3g, against what sleuthkit reads on them
// (tools/fixtures/make-ntfs.sh): every record present once, names, flags, sizes and bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <chrono>
#include <map>
#include <optional>
#include <set>

#include "engine/base/Utf16.h"
#include "engine/disk/BuildDiskReader.h"
#include "engine/disk/MemoryDiskReader.h"
#include "engine/fs/ntfs/ntfs.h"
#include "engine/scan/ForEachEntry.h"
#include "engine/scan/SaveWalk.h"
#include "tests/support/Fixture.h"
#include "tests/support/RecordingSinks.h"
#include "tests/support/SavedTree.h"
#include "tests/support/TempFolder.h"
#include "tests/support/FsFakes.h"
#include "tests/support/Md5.h"
#include "tests/unit/fs/ntfs/NtfsPatches.h"

namespace vanterra {
namespace {

// Runs the NTFS parser on stored volume images and compares the tree, the metadata and the
// extracted bytes with lists of expected rows. A test loads an image into memory, may damage it
// there, and gives it to Scan, which connects reader and parser and runs the chosen scan. Walk
// then flattens the tree into keys and paths. After a standard scan a key is the MFT record
// number, which is how rows and entries are matched; a deep scan needs the record number looked up
// by key. The last tests save the tree to a temporary folder and check the files on disk.
struct Expected {
    std::int64_t inode;
    bool deleted;
    bool folder;
    std::int64_t size;
    std::string md5;
    std::string path;
};

// A row has six fields: record number, "1" for deleted, "d" for a folder, size, MD5 and path.
// Shorter rows are skipped, and a number that cannot be parsed throws. An empty result makes a
// loop over the rows pass without checking anything, so a test should assert that there are rows.
std::vector<Expected> ReadExpected(const std::string& archive) {
    std::vector<Expected> rows;
    for (const auto& f : test::FixtureRows("ntfs", archive + ".expected", "entry"))
        if (f.size() >= 6) rows.push_back({std::stoll(f[0]), f[1] == "1", f[2] == "d", std::stoll(f[3]), f[4], f[5]});
    return rows;
}

std::vector<std::uint8_t> LoadImage(const std::string& archive, const std::string& file) {
    return vanterra::test::FixtureBytes("ntfs", archive, file);
}

// Holds a parser together with the in-memory disk it reads. The parser keeps a pointer to the
// reader member, so a copied or moved Scan would still point into the old object.
struct Scan {
    // Declared before the parser so that it is destroyed after it, since the parser points here.
    MemoryDiskReader reader;
    ntfs parser;
    // None connects everything but starts no scan, for tests that call FindCandidates and Rebuild
    // themselves.
    enum class Mode { Standard, Deep, None };
    explicit Scan(std::vector<std::uint8_t> image, Mode mode = Mode::Standard) : reader(std::move(image)) {
        parser.m_pReader = &reader;
        parser.m_volumeInfo.m_strSize = u"64  MB";
        // Must be set before the scan; with a UTC clock the expected time texts do not depend on
        // the machine's time zone.
        parser.SetLocalTime(std::make_unique<test::UtcTime>());
        if (mode == Mode::Standard) parser.Scan(ScanMode::Standard, &reader, u"ROOT");
        if (mode == Mode::Deep) parser.Scan(ScanMode::Deep, &reader, u"ROOT");
    }

    // Every key reached from the top level, with its path, in tree order; `walk` takes the
    // walk's counts (how many keys the links repeat).
    std::vector<std::pair<std::int64_t, std::string>> Walk(EntryWalk* walk = nullptr) const {
        std::vector<std::pair<std::int64_t, std::string>> out;
        // The callback's return value comes back as `parent` for the children of the entry.
        // Top-level entries get the empty string, and a child of "dir1" gets "dir1/", so paths
        // have no leading slash, as in the expected rows.
        const EntryWalk w = ForEachEntryPath(parser, std::string(), [&](std::int64_t key, const std::string& parent) {
            out.emplace_back(key, parent + Utf16ToUtf8(parser.Name(key)));
            return out.back().second + "/";
        });
        if (walk != nullptr) *walk = w;
        return out;
    }

    std::string Md5Of(std::int64_t key) const { return test::ExtractedMd5(parser, key); }
};

TEST(NtfsFixture, StandardScanMatchesSleuthkit) {
    for (const std::string archive : {"a", "fm", "c512", "c65536", "big"}) {
        SCOPED_TRACE(archive);
        const auto expected = ReadExpected(archive);
        ASSERT_FALSE(expected.empty());
        Scan s(LoadImage(archive, archive + ".img"));
        // The walk reports how many keys it met again. `seen` is a set and would hide such
        // repeats, so the count is checked separately.
        EntryWalk walk;
        std::set<std::int64_t> seen;
        for (const auto& [key, path] : s.Walk(&walk)) seen.insert(key);
        EXPECT_EQ(walk.repeated, 0u) << "entries shown more than once";
        // A record can stand on several rows, one for each path. The insert succeeds the first
        // time only, so its bytes are extracted once.
        std::set<std::int64_t> hashed;
        for (const auto& e : expected) {
            SCOPED_TRACE(e.path);
            // Stops before the parser is asked about a key that was not listed.
            ASSERT_TRUE(seen.count(e.inode)) << "record " << e.inode << " missing";
            EXPECT_EQ(s.parser.IsDeleted(e.inode), e.deleted);
            EXPECT_EQ(s.parser.IsFolder(e.inode), e.folder);
            if (e.folder) continue;
            EXPECT_EQ(s.parser.Size(e.inode), e.size);
            // Bytes: all of a.img, a sample of the big ones.
            if ((archive == "a" || e.inode % 997 == 0 || e.size > 4096) && hashed.insert(e.inode).second) {
                // In the larger images this is reached for records whose number divides by 997 and
                // for files over 4096 bytes: record 1994 is hashed whatever its size, record 1995
                // only when it is larger than that.
                EXPECT_EQ(s.Md5Of(e.inode), e.md5);
            }
        }
        // The folder that collects entries without a usable parent comes last at the top level.
        EXPECT_EQ(s.parser.Name(s.parser.TopLevelKeys().back()), u"ORPHAN_ENTRY");
    }
}

TEST(NtfsFixture, FragmentedMftFoundBySweep) {
    // Both boot sectors gone: the sweep must take record 0 (whose name sits in an extension
    // record), not $MFTMirr, and read the MFT along all its extents.
    const auto expected = ReadExpected("fm");
    auto image = LoadImage("fm", "fm.img");
    std::fill(image.begin(), image.begin() + 512, 0);
    // NTFS keeps the backup boot sector in the last sector of the volume, so both ends have to be
    // cleared to force the sweep.
    std::fill(image.end() - 512, image.end(), 0);
    Scan s(image);
    // No boot sector is left to give the cluster size, so the parser must have worked it out from
    // what the sweep found.
    EXPECT_EQ(s.parser.m_nClusterSize, 4096);
    std::set<std::int64_t> seen;
    int mftNames = 0;
    EntryWalk walk;
    for (const auto& [key, path] : s.Walk(&walk)) {
        seen.insert(key);
        // Adds 1 when the path is exactly "$MFT".
        mftNames += path == "$MFT";
    }
    EXPECT_EQ(walk.repeated, 0u);
    for (const auto& e : expected) EXPECT_TRUE(seen.count(e.inode)) << e.path;
    EXPECT_EQ(mftNames, 1);  // its extension record holding the name is no entry of its own
}

TEST(NtfsFixture, TwentyThousandChildrenInRecordOrder) {
    Scan s(LoadImage("big", "big.img"));
    std::int64_t many = -1;
    for (const std::int64_t key : s.parser.TopLevelKeys())
        if (s.parser.Name(key) == u"many") many = key;
    // Without the folder, `many` is still -1 and the checks below would be about no real entry.
    ASSERT_GE(many, 0);
    const auto children = s.parser.Children(many);
    ASSERT_EQ(children.size(), 20000u);
    // Keys are record numbers here, so sorted keys mean record order.
    EXPECT_TRUE(std::is_sorted(children.begin(), children.end()));
    EXPECT_EQ(s.parser.Name(children.front()), u"f00000.txt");
}

TEST(NtfsFixture, PartitionInsideAVhdListsAsTheVolume) {
    test::RecordingMessages messages;
    auto vhd = BuildDiskReader({kImagePageId, ImageKind::Vhd, false, false, u"SPARSE"}, &messages);
    ASSERT_TRUE(vhd);
    ASSERT_TRUE(vhd->Open(std::filesystem::path(test::FixturePath("ntfs", "a-part", "a-part.vhd")).u16string()));
    // Set up by hand because Scan owns a reader for a bare volume image, while this volume lies
    // inside a partition of a virtual disk. The reader is declared first and so outlives the
    // parser.
    ntfs parser;
    parser.m_pReader = vhd.get();
    parser.m_volumeInfo.m_nStartSector = 2048;
    parser.m_volumeInfo.m_strSize = u"64  MB";
    parser.Scan(ScanMode::Standard, vhd.get(), u"ROOT");
    // The scan must have moved the reader's base to the partition: 2048 sectors of 512 bytes,
    // 1,048,576 bytes into the disk.
    EXPECT_EQ(vhd->m_nVolumeBase, 2048 * 512);
    std::map<std::int64_t, std::string> shown;
    const EntryWalk walk = ForEachEntryPath(parser, std::string(), [&](std::int64_t key, const std::string& parent) {
        const std::string path = parent + Utf16ToUtf8(parser.Name(key));
        shown.emplace(key, path);
        return path + "/";
    });
    EXPECT_EQ(walk.repeated, 0u);
    for (const auto& e : ReadExpected("a-part")) {
        SCOPED_TRACE(e.path);
        ASSERT_TRUE(shown.count(e.inode));
        // Larger files are checked for presence only, as extraction here collects the whole output
        // in memory.
        if (e.folder || e.size > 1000000) continue;
        test::MemoryOutputFolder out;
        const DumpResult r = parser.Extract(e.inode, out, u"o", u"f");
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(test::Md5::Of(out.files.begin()->second.bytes), e.md5);
    }
}

// Builds a map from path to key, so a path that is present also proves that the parents were
// resolved as expected.
TEST(NtfsFixture, NamesLinksAndTimesOnA) {
    Scan s(LoadImage("a", "a.img"));
    std::map<std::string, std::int64_t> byPath;
    for (const auto& [key, path] : s.Walk()) byPath[path] = key;
    EXPECT_TRUE(byPath.count("LongFileNameDocument.txt"));
    EXPECT_TRUE(byPath.count("small.txt"));
    EXPECT_FALSE(byPath.count("dir1/small_link.txt"));  // one line per record
    EXPECT_TRUE(byPath.count("deldir/inner/x.bin"));
    // A deleted file inside a deleted folder still has its full path and is not moved to the
    // orphans.
    EXPECT_TRUE(s.parser.IsDeleted(byPath["deldir/inner/x.bin"]));
    EXPECT_TRUE(byPath.count("ORPHAN_ENTRY"));
    const auto times = s.parser.GetTimesText(byPath["times.txt"]);
    EXPECT_EQ(times.creationTime, u"01/01/2020  12:05 AM");
    EXPECT_EQ(times.modificationTime, u"02/02/2020  12:05 PM");
    EXPECT_EQ(times.accessTime, u"03/03/2020  01:05 PM");
    EXPECT_EQ(times.attributes, u"-A");
    // The compressed file shows "-C" after the archive flag.
    EXPECT_EQ(s.parser.GetTimesText(byPath["cdir/comp.txt"]).attributes, u"-A-C");
    EXPECT_EQ(s.parser.GetSizeText(byPath["frag.bin"]), u"11.71 MB");
}

TEST(NtfsFixture, DamagedBootSectorsAndRootRecord) {
    const auto expected = ReadExpected("a");
    auto image = LoadImage("a", "a.img");
    // The boot sector holds the first cluster of the MFT at offset 0x30, so this must be read
    // before the sector is zeroed. 4096 is the cluster size of this image.
    const std::int64_t mft = static_cast<std::int64_t>(ByteView(image.data(), 512).Le64(0x30)) * 4096;
    std::fill(image.begin(), image.begin() + 512, 0);
    std::fill(image.end() - 512, image.end(), 0);
    // Record 5 is the root folder. With records of 1024 bytes it takes bytes 5120 to 6143 of the
    // MFT.
    std::fill(image.begin() + mft + 5 * 1024, image.begin() + mft + 6 * 1024, 0);
    Scan s(image);
    EXPECT_EQ(s.parser.m_nClusterSize, 4096);
    // With the root record gone no entry can hang from it, so the orphan folder is the single one
    // at the top.
    ASSERT_EQ(s.parser.TopLevelKeys().size(), 1u);
    std::map<std::int64_t, int> seen;
    EntryWalk walk;
    for (const auto& [key, path] : s.Walk(&walk)) {
        ++seen[key];
        // rfind with position 0 can match at the start only, which makes this a prefix test.
        EXPECT_EQ(path.rfind("ORPHAN_ENTRY", 0), 0u) << path;
    }
    EXPECT_EQ(walk.repeated, 0u);
    for (const auto& e : expected) {
        // The root's own record was zeroed, so it cannot be listed.
        if (e.inode == 5) continue;
        EXPECT_EQ(seen[e.inode], 1) << e.path;
        // $MFT and $Boot hold the bytes zeroed here.
        if (!e.folder && e.size < 1000000 && e.inode != 0 && e.inode != 7) {
            EXPECT_EQ(s.Md5Of(e.inode), e.md5) << e.path;
        }
    }
}

TEST(NtfsFixture, HostileParentsAndFlagsOnA) {
    const auto expected = ReadExpected("a");
    std::map<std::string, std::int64_t> inode;
    std::map<std::int64_t, std::string> md5;
    for (const auto& e : expected) {
        inode[e.path] = e.inode;
        md5[e.inode] = e.md5;
    }
    auto image = LoadImage("a", "a.img");
    const std::int64_t mft = static_cast<std::int64_t>(ByteView(image.data(), 512).Le64(0x30)) * 4096;
    // Finds a record by plain multiplication, which holds while the MFT lies in one piece up to
    // that record. An unknown path throws from at() and does not patch a wrong place.
    auto record = [&](const std::string& path) { return mft + inode.at(path) * 1024; };
    // dir1 and dir1/sub each other's parent; plain.bin's parent beyond the table.
    test::PatchRecord(image, record("dir1"), [&](NtfsRecordView& v, std::size_t& at, std::uint64_t& value, std::size_t& width) {
        // The $FILE_NAME value starts with the reference to the parent. Its low 6 bytes are the
        // record number; width 6 leaves the sequence number in the upper 2 bytes as it was.
        at = test::FileNameValue(v);
        // dir1/sub already has dir1 as its parent, so this one change closes the loop.
        value = static_cast<std::uint64_t>(inode.at("dir1/sub"));
        width = 6;
    });
    test::PatchRecord(image, record("plain.bin"), [&](NtfsRecordView& v, std::size_t& at, std::uint64_t& value, std::size_t& width) {
        at = test::FileNameValue(v);
        value = 0x7FFFFFFF;
        width = 6;
    });
    // Compressed and sparse.
    test::PatchRecord(image, record("cdir/comp.txt"), [&](NtfsRecordView& v, std::size_t& at, std::uint64_t& value, std::size_t& width) {
        // Offset 0x0C of an attribute header holds its flags: 0x0001 is compressed and 0x8000 is
        // sparse.
        at = v.UnnamedData()->offset + 0x0C;
        value = 0x8001;
        width = 2;
    });
    Scan s(image);
    std::map<std::string, int> paths;
    for (const auto& [key, path] : s.Walk()) ++paths[path];
    EXPECT_EQ(paths["ORPHAN_ENTRY/plain.bin"], 1);
    // The loop is broken at dir1, which goes under the orphans with its subtree intact, and
    // nothing of it is lost or listed twice.
    EXPECT_EQ(paths["ORPHAN_ENTRY/dir1/sub/b.txt"], 1);
    EXPECT_EQ(paths["dir1"], 0);
    // The added sparse flag must not change how the compressed data is read.
    EXPECT_EQ(s.Md5Of(inode.at("cdir/comp.txt")), md5[inode.at("cdir/comp.txt")]);
}

TEST(NtfsFixture, DeepModeOnDamagedA) {
    const auto expected = ReadExpected("a");
    auto image = LoadImage("a", "a.img");
    const std::int64_t mft = static_cast<std::int64_t>(ByteView(image.data(), 512).Le64(0x30)) * 4096;
    std::fill(image.begin(), image.begin() + 512, 0);
    std::fill(image.end() - 512, image.end(), 0);
    std::fill(image.begin() + mft + 5 * 1024, image.begin() + mft + 6 * 1024, 0);
    Scan s(image, Scan::Mode::Deep);
    ASSERT_EQ(s.parser.TopLevelKeys().size(), 1u);
    // A deep scan can find several copies of one record, so keys are not record numbers here and
    // one number can have more than one key.
    std::map<std::int64_t, std::vector<std::int64_t>> byRecord;  // record number -> keys shown
    std::map<std::int64_t, int> shown;
    for (const auto& [key, path] : s.Walk()) {
        ++shown[key];
        EXPECT_EQ(path.rfind("ORPHAN_ENTRY", 0), 0u) << path;
        // The orphan folder is made by the parser and has no record number to file it under.
        if (key != s.parser.m_nOrphanIndex) byRecord[s.parser.m_entries.Fields(key).recordNumber].push_back(key);
    }
    for (const auto& [key, count] : shown) EXPECT_EQ(count, 1) << key;
    // `shown` counts the orphan folder too, so the table size must include it.
    EXPECT_EQ(shown.size(), s.parser.m_entries.Size());  // every named record, nothing twice
    EXPECT_EQ(byRecord[0].size(), 2u);  // $MFT and the mirror's copy of it
    for (const auto& e : expected) {
        if (e.inode == 5) continue;
        SCOPED_TRACE(e.path);
        ASSERT_FALSE(byRecord[e.inode].empty());
        // The first copy in tree order is the one compared with the expected row.
        const std::int64_t key = byRecord[e.inode].front();
        EXPECT_EQ(s.parser.IsFolder(key), e.folder);
        // Records 0 and 7, $MFT and $Boot, have contents that include the zeroed bytes, so their
        // hashes cannot match.
        if (!e.folder && e.inode != 0 && e.inode != 7) {
            EXPECT_EQ(s.Md5Of(key), e.md5);
        }
    }
}

TEST(NtfsFixture, StopBeforeTheAdvancedRebuildHolds) {
    // The page clears the request before the job starts; a Stop pressed as the rebuild
    // begins must not be wiped by the rebuild itself.
    Scan s(LoadImage("a", "a.img"), Scan::Mode::None);
    // Rebuild selects a copy by its index, so the search has to run first and find at least one.
    ASSERT_GT(s.parser.FindCandidates(&s.reader, 3).lists[0].offsets.size(), 0u);
    s.parser.m_bStop.RequestStop();
    s.parser.Rebuild(AdvancedChoice{0, std::nullopt}, u"ROOT");
    EXPECT_TRUE(s.parser.m_bStop.StopRequested());
    // Entries made by the parser itself may exist after a stopped rebuild; an entry without the
    // pseudo flag would mean that a record was read.
    for (std::size_t i = 0; i < s.parser.m_entries.Size(); ++i)
        EXPECT_TRUE(s.parser.m_entries.Has(static_cast<std::int64_t>(i), EntryTable::kPseudo)) << "record " << i << " was read";
}

TEST(NtfsFixture, AdvancedCopiesAndRebuild) {
    auto image = LoadImage("a", "a.img");
    const std::int64_t mft = static_cast<std::int64_t>(ByteView(image.data(), 512).Le64(0x30)) * 4096;
    // Copies 16 clusters of 4096 bytes, the first 64 records, always from the undamaged image. The
    // target can therefore be damaged before or after the copy.
    auto copyMftTo = [&](std::vector<std::uint8_t>& to, std::int64_t cluster) {
        std::copy(image.begin() + mft, image.begin() + mft + 16 * 4096, to.begin() + cluster * 4096);
    };
    // (a) a copy at cluster 15360; the live $MFT record and the boot sector zeroed.
    {
        auto damaged = image;
        copyMftTo(damaged, 15360);
        std::fill(damaged.begin(), damaged.begin() + 512, 0);
        // With the live record 0 zeroed, the copy at cluster 15360 is the one candidate left.
        std::fill(damaged.begin() + mft, damaged.begin() + mft + 1024, 0);
        Scan s(damaged, Scan::Mode::None);
        test::RecordingStatus status;
        s.parser.m_pStatusWnd = &status;
        ASSERT_EQ(s.parser.FindCandidates(&s.reader, 3).lists[0].offsets.size(), 1u);
        EXPECT_EQ(s.parser.m_mftCopies[0].recordOffset, 15360 * 4096);
        const auto texts = status.Texts();
        EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                               [](const std::u16string& t) {
                                   return t.starts_with(u"MFT ENTRY ") && t.ends_with(u" Found.Parsing it ...");
                               }),
                  texts.end());
        test::RecordingTree tree;
        s.parser.m_pTree = &tree;
        s.parser.Rebuild(AdvancedChoice{0, 8}, u"ROOT");
        // The old tree must be emptied before new entries are added to it.
        EXPECT_EQ(tree.calls.front().what, "deleteAll");
        Scan standard(image);
        auto paths = [](const Scan& scan) {
            std::vector<std::string> out;
            for (const auto& [key, path] : scan.Walk()) out.push_back(path);
            return out;
        };
        auto want = paths(standard);
        // The zeroed record is $MFT's own, so this is the one path missing from the rebuilt tree.
        // The other paths must match a standard scan of the undamaged image, in the same order.
        want.erase(std::find(want.begin(), want.end(), "$MFT"));
        EXPECT_EQ(paths(s), want);
        // One copy was found, so index 0 is the single valid choice; an index past the end or
        // below 0 must be refused.
        EXPECT_FALSE(s.parser.SelectMftCopy(1));
        EXPECT_FALSE(s.parser.SelectMftCopy(-1));
    }
    // (b) four more copies in one 10 MiB chunk: the maximum is tested between chunks only.
    {
        auto copies = image;
        // These clusters lie at 52, 54, 56 and 58 MiB, all inside the chunk from 50 to 60 MiB.
        for (const std::int64_t cluster : {13312, 13824, 14336, 14848}) copyMftTo(copies, cluster);
        Scan s(copies, Scan::Mode::None);
        // The limit is 3. The live MFT alone does not reach it, so the next chunks are still
        // searched, and the one with four copies is finished before the limit is tested again: 5
        // in total.
        ASSERT_EQ(s.parser.FindCandidates(&s.reader, 3).lists[0].offsets.size(), 5u);
        EXPECT_EQ(s.parser.m_mftCopies[0].recordOffset, mft);
        EXPECT_EQ(s.parser.m_mftCopies[4].recordOffset, 14848 * 4096);
    }
}

TEST(NtfsFixture, StopDuringCopySearchKeepsCopiesAndClearsTheRequest) {
    Scan s(LoadImage("a", "a.img"), Scan::Mode::None);
    s.parser.m_bStop.RequestStop();
    // The pending request ends the search before it finds a copy, and the search then clears it,
    // so the same call succeeds below. Rebuild differs: it leaves the request set.
    EXPECT_EQ(s.parser.FindCandidates(&s.reader, 3).lists[0].offsets.size(), 0u);
    EXPECT_FALSE(s.parser.m_bStop.StopRequested());
    EXPECT_EQ(s.parser.FindCandidates(&s.reader, 3).lists[0].offsets.size(), 1u);
}

TEST(NtfsFixture, SaveRootWritesSafeUniqueNamesInsideTheFolder) {
    const auto expected = ReadExpected("a");
    std::map<std::string, std::string> md5;
    for (const auto& e : expected) md5[e.path] = e.md5;
    Scan s(LoadImage("a", "a.img"));
    const test::TempFolder temp("ntfs-save");
    const std::filesystem::path& top = temp.Path();
    const std::filesystem::path dir = top / "out";
    std::filesystem::create_directories(dir);
    const auto output = SystemOutputFolder();
    std::vector<SavedFile> first;
    // Saves twice into the same folder. The second round finds the files of the first already
    // there and must still choose the same names, not add new suffixes.
    for (int round = 0; round < 2; ++round) {
        const auto files = SaveFolder(s.parser, kNoEntryKey, *output, dir.u16string(), u"ROOT/");
        if (round == 0) first = files;
        // Both lists must have the same length before they are indexed together.
        ASSERT_EQ(files.size(), first.size());
        for (std::size_t k = 0; k < files.size(); ++k) EXPECT_EQ(files[k].written, first[k].written);  // same names again
    }
    std::map<std::string, std::string> written;  // source path (without "ROOT/") -> path relative to dir
    for (const auto& f : first) {
        if (f.outcome != SavedFile::Outcome::Ok) continue;
        const std::filesystem::path path(f.written);
        // The first 5 characters are "ROOT/"; without them the source matches the expected paths.
        // generic_string gives forward slashes on every platform.
        written[Utf16ToUtf8(f.source.substr(5))] = std::filesystem::relative(path, dir).generic_string();
    }
    // Covers reserved device names, which get an underscore before the extension, trailing dots
    // and spaces, which are cut, and backslashes, which must not act as separators. Names that
    // differ only in case would collide on a case-insensitive file system, so the later one gets "
    // (1)".
    const std::map<std::string, std::string> names = {
        {"CON", "CON_"},
        {"nul.txt", "nul_.txt"},
        {"trail. ", "trail"},
        {"evil\\..\\..\\x.txt", "evil_.._.._x.txt"},
        {"coll/same.txt", "coll/same (1).txt"},
        {"coll/dup.txt", "coll/dup.txt"},
        {"coll/DUP.TXT", "coll/DUP (1).TXT"},
        {"deldir/inner/x.bin", "deldir/inner/x.bin"},
    };
    for (const auto& [source, target] : names) EXPECT_EQ(written[source], target) << source;
    for (const auto& [source, target] : written) {
        // Saved entries without an expected row, such as those the parser makes itself, have no
        // hash to compare with.
        if (!md5.count(source)) continue;
        const std::vector<std::uint8_t> bytes = test::FileBytes(dir / target);
        EXPECT_EQ(test::Md5::Of(bytes), md5[source]) << source;
    }
    // Nothing outside the output folder.
    for (const auto& entry : std::filesystem::directory_iterator(top)) EXPECT_EQ(entry.path(), dir);
    // The modification time is $STANDARD_INFORMATION's: 2020-02-02 12:05 UTC.
    const auto modified = std::filesystem::last_write_time(dir / "times.txt");
    // The file clock's epoch depends on the platform, so the time is converted to the system clock
    // before seconds are counted.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(modified).time_since_epoch()).count();
    EXPECT_EQ(seconds, 1580645100);
}

}  // namespace
}  // namespace vanterra

namespace vanterra {
namespace {

// Several writer threads: the same names, results in the same order, the same bytes and times
// as one writer.
TEST(NtfsFixture, SaveOnSeveralWriterThreadsWritesWhatOneWrites) {
    // Both saves use this one scan, so a difference between them comes from the writing and not
    // from the parsing.
    Scan s(LoadImage("a", "a.img"));
    const test::TempFolder temp("ntfs-writers");
    const auto output = SystemOutputFolder();
    std::vector<std::vector<SavedFile>> results;
    for (const unsigned writers : {1u, 4u}) {
        const std::filesystem::path dir = temp.Path() / std::to_string(writers);
        std::filesystem::create_directories(dir);
        // The last argument is the number of writer threads. Each run has its own folder, named
        // after that number, so neither meets files of the other.
        results.push_back(SaveFolder(s.parser, kNoEntryKey, *output, dir.u16string(), u"ROOT/", nullptr, writers));
    }
    const std::filesystem::path one = temp.Path() / "1", four = temp.Path() / "4";
    // The entries are compared by position below, so the lengths must agree first.
    ASSERT_EQ(results[0].size(), results[1].size());
    for (std::size_t i = 0; i < results[0].size(); ++i) {
        const SavedFile& a = results[0][i];
        const SavedFile& b = results[1][i];
        SCOPED_TRACE(Utf16ToUtf8(a.source));
        EXPECT_EQ(a.source, b.source);
        EXPECT_EQ(a.outcome, b.outcome);
        EXPECT_EQ(a.bytes, b.bytes);
        // An entry that wrote nothing has no path to compare; its outcome and byte count were
        // checked above.
        if (a.written.empty()) continue;
        // The two output folders differ, so only the parts of the paths below them can be equal.
        const auto rel = std::filesystem::relative(std::filesystem::path(a.written), one);
        EXPECT_EQ(std::filesystem::relative(std::filesystem::path(b.written), four), rel);
        EXPECT_EQ(test::Sha256Of(four / rel), test::Sha256Of(one / rel));
        // An entry without a time gets the time it was written.
        if (s.parser.GetFileTimes(a.key).modification != 0) {
            EXPECT_EQ(test::ModificationTicks(four / rel), test::ModificationTicks(one / rel));
        }
    }
    // Compares the full listings, which also catches files that no result mentions.
    EXPECT_EQ(test::PathsUnder(one), test::PathsUnder(four));
}

}  // namespace
}  // namespace vanterra
