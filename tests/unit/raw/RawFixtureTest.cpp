// Carving the raw fixtures (tests/fixtures/README.md): volumes with files planted at known
// sectors by place.py, the same volume inside an MBR disk, and files deleted from FAT32 and
// NTFS. The manifests, istat's sectors and foremost's stored results are the oracles.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/base/ByteSource.h"
#include "engine/base/NumberText.h"
#include "engine/base/Utf16.h"
#include "engine/disk/BuildDiskReader.h"
#include "engine/raw/RawSettingsLoader.h"
#include "engine/raw/myJpg.h"
#include "tests/support/Fixture.h"
#include "tests/support/RecordingSinks.h"
#include "tools/engine-probe/Sha256.h"

namespace vanterra {
namespace {

constexpr std::int64_t kVolumeBytes = (131072 + 300) * 512;

std::int64_t Number(const std::string& text) { return ParseLeadingInteger(Utf8ToUtf16(text)); }

struct Planted {
    std::int64_t offset;
    std::int64_t length;
    std::string sha256;
    std::string name;
    std::string type;
};

std::vector<Planted> Rows(const std::string& archive, const std::string& kind, bool typeFirst = false) {
    std::vector<Planted> out;
    for (const auto& r : test::FixtureRows("raw", archive + ".expected", kind)) {
        if (typeFirst)
            out.push_back({Number(r[1]), Number(r[2]), r[3], "", r[0]});  // foremost TYPE OFFSET SIZE SHA
        else if (kind == "deleted")
            out.push_back({Number(r[1]), Number(r[2]), r[3], r[0], r[4]});  // deleted NAME OFFSET SIZE SHA TYPE
        else
            out.push_back({Number(r[0]), Number(r[1]), r[2], r[3], r[4]});  // planted OFFSET SIZE SHA NAME TYPE
    }
    return out;
}

struct Carved {
    std::unique_ptr<readWriteInterface> disk;
    myJpg engine;
};

// Carves `bytes` from sector `start` of the image with the default table the build wrote.
std::unique_ptr<Carved> CarveImage(const std::string& archive, const std::string& file, DiskReaderChoice choice,
                                   std::int64_t start, std::int64_t bytes) {
    auto carved = std::make_unique<Carved>();
    test::RecordingMessages messages;
    carved->disk = BuildDiskReader(choice, &messages);
    EXPECT_TRUE(carved->disk && carved->disk->Open(Utf8ToUtf16(test::FixturePath("raw", archive, file)))) << file;
    if (!carved->disk) return carved;
    const auto settings = OpenReadOnlyFile(Utf8ToUtf16(VANTERRA_BUILT_FILE_SETTING));
    EXPECT_TRUE(settings && LoadSettingsInto(*settings, carved->engine).ok);
    carved->engine.m_pReader = carved->disk->View();
    carved->engine.m_pReader->m_nVolumeBase = start * 512;
    carved->engine.m_nBytesToScan = bytes;
    EXPECT_TRUE(carved->engine.CarveSignatures()) << file;
    EXPECT_EQ(carved->engine.ReadErrorBytes(), 0u) << file;
    return carved;
}

std::string BytesSha(const readWriteInterface& volume, std::int64_t offset, std::int64_t length) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    volume.ReadAt(offset, bytes.data(), bytes.size());
    probe::Sha256 sha;
    sha.Update(bytes.data(), bytes.size());
    return sha.FinalHex();
}

std::map<std::int64_t, CarvedFileEntry> ByStart(const myJpg& engine) {
    std::map<std::int64_t, CarvedFileEntry> out;
    for (const CarvedFileEntry& e : engine.CarvedFiles()) out.emplace(e.start, e);
    return out;
}

std::vector<std::string> Listing(const myJpg& engine) {
    std::vector<std::string> lines;
    for (const CarvedFileEntry& e : engine.CarvedFiles())
        lines.push_back(std::to_string(e.start) + " " + std::to_string(e.size) + " " + Utf16ToUtf8(engine.Extension(e.typeIndex)));
    return lines;
}

// Types whose files come out exactly as planted; JPEGs with a thumbnail (p5) end at the
// thumbnail's end, ZIP containers 18 bytes short of their end.
bool ExactType(const Planted& p) {
    static const std::set<std::string> exact = {"jpg", "png", "gif", "bmp", "wav", "pdf"};
    return exact.count(p.type) != 0 && p.name != "p5.jpg";
}

TEST(RawFixture, EveryReaderOfTheVolumeGivesOneListing) {
    const auto choice = [](ImageKind kind, bool descriptor, const char16_t* type) {
        return DiskReaderChoice{kImagePageId, kind, false, descriptor, type};
    };
    const auto raw = CarveImage("raw-volume", "vol.raw", choice(ImageKind::Vmdk, false, u"FLAT"), 0, kVolumeBytes);
    const std::vector<std::string> listing = Listing(raw->engine);
    ASSERT_FALSE(listing.empty());
    const struct {
        const char* archive;
        const char* file;
        DiskReaderChoice choice;
        std::int64_t start;
    } others[] = {
        {"raw-volume", "vol.vmdk", choice(ImageKind::Vmdk, false, u"SPARSE"), 0},
        {"raw-volume", "split/vol.vmdk", choice(ImageKind::Vmdk, true, u"SPARSE"), 0},
        {"raw-volume", "flat/vol.vmdk", choice(ImageKind::Vmdk, true, u"SPARSE"), 0},
        {"raw-volume", "vol.vhd", choice(ImageKind::Vhd, false, u"SPARSE"), 0},
        {"raw-volume", "vol.vdi", choice(ImageKind::Vdi, false, u"SPARSE"), 0},
        {"raw-in-mbr", "disk.vmdk", choice(ImageKind::Vmdk, false, u"SPARSE"), 2048},
    };
    for (const auto& other : others) {
        const auto carved = CarveImage(other.archive, other.file, other.choice, other.start, kVolumeBytes);
        EXPECT_EQ(Listing(carved->engine), listing) << other.file;
    }
}

TEST(RawFixture, PlantedFilesAreFoundWholeAndAtLeastAsOftenAsForemostFindsThem) {
    const auto carved = CarveImage("raw-volume", "vol.raw", {kImagePageId, ImageKind::Vmdk, false, false, u"FLAT"}, 0,
                                   kVolumeBytes);
    const std::map<std::int64_t, CarvedFileEntry> found = ByStart(carved->engine);
    const readWriteInterface& volume = *carved->engine.m_pReader;
    std::map<std::string, int> exact;
    std::int64_t cutStart = -1, nextJpg = -1;
    for (const Planted& p : Rows("raw-volume", "planted")) {
        SCOPED_TRACE(p.name + " at " + std::to_string(p.offset));
        const auto entry = found.find(p.offset);
        ASSERT_NE(entry, found.end()) << "not found";
        const std::int64_t size = entry->second.size;
        if (p.type == "cut") {
            cutStart = p.offset;
            continue;
        }
        if (cutStart >= 0 && nextJpg < 0 && p.type == "jpg") nextJpg = p.offset;
        if (p.type == "zip" || p.type == "docx") {
            EXPECT_EQ(size, p.length - 18) << "a ZIP ends at its end-of-central-directory signature";
        } else if (ExactType(p)) {
            if (size == p.length && BytesSha(volume, p.offset, size) == p.sha256) ++exact[p.type];
            // A GIF ends at its first "00 3B", which its picture data may hold.
            if (p.type != "gif") {
                EXPECT_EQ(size, p.length);
            }
        } else if (p.name != "p5.jpg") {  // a JPEG with a thumbnail ends at the thumbnail's end
            EXPECT_GE(size, p.length) << "complete";
            EXPECT_EQ(BytesSha(volume, p.offset, p.length), p.sha256);
        }
    }
    // The JPEG cut short ends where the next one begins.
    ASSERT_GE(nextJpg, 0);
    EXPECT_EQ(found.at(cutStart).size, nextJpg - cutStart);

    std::map<std::string, int> foremostExact;
    const std::vector<Planted> planted = Rows("raw-volume", "planted");
    for (const Planted& f : Rows("raw-volume", "foremost", true))
        for (const Planted& p : planted)
            if (p.offset == f.offset && p.sha256 == f.sha256 && ExactType(p)) ++foremostExact[p.type];
    for (const auto& [type, count] : foremostExact) EXPECT_GE(exact[type], count) << type;
    EXPECT_EQ(exact["jpg"], 2);
    EXPECT_EQ(exact["png"], 3);
    EXPECT_EQ(exact["bmp"], 3);
    EXPECT_EQ(exact["wav"], 3);
    EXPECT_EQ(exact["pdf"], 3);
}

// Files deleted from FAT32 and from NTFS (through ntfs-3g) are found where istat put them,
// their offsets inside the partition, and those of the exact types with their bytes.
TEST(RawFixture, DeletedFilesAreFoundWhereIstatPutThem) {
    for (const char* archive : {"fat32-deleted", "ntfs-deleted"}) {
        SCOPED_TRACE(archive);
        const auto carved = CarveImage(archive, "disk.raw", {kImagePageId, ImageKind::Vmdk, false, false, u"FLAT"}, 2048,
                                       163840 * 512);
        const std::map<std::int64_t, CarvedFileEntry> found = ByStart(carved->engine);
        const readWriteInterface& volume = *carved->engine.m_pReader;
        const std::vector<Planted> deleted = Rows(archive, "deleted");
        ASSERT_GE(deleted.size(), 10u);
        for (const Planted& d : deleted) {
            SCOPED_TRACE(d.name);
            const auto entry = found.find(d.offset);
            ASSERT_NE(entry, found.end()) << "not found at " << d.offset;
            if (ExactType(d) && d.type != "gif") {
                EXPECT_EQ(entry->second.size, d.length);
                EXPECT_EQ(BytesSha(volume, d.offset, d.length), d.sha256);
            }
        }
    }
}

}  // namespace
}  // namespace vanterra
