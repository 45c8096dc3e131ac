// engine-probe carve: a range of the disk carved by signatures as the raw-recovery page
// carves a volume, listed (and with --out saved) as the page lists and saves it, so the
// carving can be compared with other carvers on the same image.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "ListingWriter.h"
#include "ProbeImage.h"
#include "engine/base/ByteSource.h"
#include "engine/base/OutputFolder.h"
#include "engine/base/Utf16.h"
#include "engine/raw/CarvedFileSaver.h"
#include "engine/raw/RawSettingFields.h"
#include "engine/raw/RawSettingsLoader.h"
#include "engine/raw/myJpg.h"

namespace probe {
namespace {

// The -1 values mean "not given". A missing start is refused after parsing, while a missing sector
// count means everything from the start to the end of the disk.
struct CarveOptions {
    ImageOptions image;
    std::int64_t start = -1;
    std::int64_t sectors = -1;
    std::string settings;
    bool useDefault = false;
    std::string out;
};

// Looks for the settings file beside the running program, whose path Linux gives through
// /proc/self/exe. If that link can't be read, the bare file name is left, which is resolved
// against the current directory.
std::filesystem::path DefaultSettingsPath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path() : self.parent_path()) / "FileSetting.txt";
}

// Loads `path` into the engine by the page's rules: a default file that does not open is
// passed over; anything else that fails ends the command.
bool Load(vanterra::myJpg& engine, const std::string& path, bool defaultFile) {
    auto file = vanterra::OpenReadOnlyFile(vanterra::Utf8ToUtf16(path));
    if (!file) {
        if (defaultFile) return true;
        std::cerr << "engine-probe carve: " << path << ": Cannot open the selected file\n";
        return false;
    }
    // The leniency for a default file covers only the open. One that opens but does not load is
    // still an error, with the record number added when the check names one.
    const vanterra::SettingsFileCheck check = vanterra::LoadSettingsInto(*file, engine);
    if (check.ok) return true;
    std::cerr << "engine-probe carve: " << path << ": Please select a valid file..";
    if (check.badRecord >= 0) std::cerr << " (record " << check.badRecord << ")";
    if (check.blankStart) std::cerr << ' ' << vanterra::Utf16ToUtf8(vanterra::kBlankStartRefusal);
    std::cerr << '\n';
    return false;
}

// Walks the arguments once and moves the index past each value it takes. The shared image options
// are tried first; for those, a non-empty error text means the option was recognised but its value
// was bad.
int ParseCarveOptions(const std::vector<std::string>& args, CarveOptions& o) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string error;
        bool ok = true;
        // Moves the index only when a value exists. The error below then names the bad value
        // itself, as in "bad value for x" after "--start x", or the option when nothing follows
        // it.
        const auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        if (TakeImageOption(args, i, o.image, error)) {
            ok = error.empty();
        } else if (args[i] == "--start") {
            ok = i + 1 < args.size() && ParseInt64(args[++i], o.start) && o.start >= 0;
        } else if (args[i] == "--sectors") {
            ok = i + 1 < args.size() && ParseInt64(args[++i], o.sectors) && o.sectors > 0;
        } else if (args[i] == "--settings") {
            ok = value(o.settings);
        } else if (args[i] == "--default") {
            o.useDefault = true;
        } else if (args[i] == "--out") {
            ok = value(o.out);
        } else if (o.image.path.empty() && !args[i].starts_with("--")) {
            // The first word without leading dashes is the image. A second one falls through to
            // the "unexpected" branch, because the path is no longer empty.
            o.image.path = args[i];
        } else {
            error = "unexpected " + args[i];
            ok = false;
        }
        if (!ok) {
            std::cerr << "engine-probe carve: " << (error.empty() ? "bad value for " + args[i] : error) << '\n';
            return kExitUsage;
        }
    }
    if (o.image.path.empty() || o.start < 0) {
        std::cerr << "engine-probe carve: IMAGE and --start SECTOR are needed\n";
        return kExitUsage;
    }
    return kExitOk;
}

// Gives the last column of a listing line. A full disk is tested first, so its own message wins
// over the general failure texts, and a file padded with zeros reports how many bytes were filled
// instead of "ok".
std::string Outcome(const vanterra::SavedFile& file) {
    if (file.diskFull) return "failed: the disk is full";
    if (file.outcome == vanterra::SavedFile::Outcome::Failed)
        return file.written.empty() ? "failed: the file could not be made" : "failed: the file could not be written whole";
    return file.zeroBytes > 0 ? "zeros " + std::to_string(file.zeroBytes) : "ok";
}

}  // namespace

// Loads the signatures, carves the range, saves the files if asked, then lists them. The listing
// goes to standard output and the counts and messages to standard error, so the listing can be
// compared on its own.
int RunCarve(const std::vector<std::string>& args) {
    CarveOptions o;
    if (const int code = ParseCarveOptions(args, o); code != kExitOk) return code;

    vanterra::myJpg engine;
    const std::string defaultPath = DefaultSettingsPath().string();
    // The default settings load when asked for or when no other file is named. A default that does
    // not open is passed over only if --settings gives another file; otherwise the command ends
    // here. With both options the default loads first, into the same engine.
    if ((o.useDefault || o.settings.empty()) && !Load(engine, defaultPath, !o.settings.empty())) return kExitNoImage;
    if (!o.settings.empty() && !Load(engine, o.settings, false)) return kExitNoImage;
    if (engine.FileTypeCount() == 0) {
        std::cerr << "engine-probe carve: enter the info file first.. (no file types loaded)\n";
        return kExitNoImage;
    }

    std::unique_ptr<vanterra::readWriteInterface> reader = OpenImage(o.image);
    if (!reader) return kExitNoImage;
    const auto total = static_cast<std::int64_t>(vanterra::EffectiveTotalSectors(*reader, 0));
    // A start at or past the end of the disk makes this zero or negative when no count is given,
    // which the next check refuses.
    const std::int64_t sectors = o.sectors > 0 ? o.sectors : total - o.start;
    // Keeps the byte arithmetic below within 64 bits. The start is tested against INT64_MAX / 512
    // = 18014398509481983 first, so the subtraction can't go negative, and the last test then
    // bounds start plus sectors by the same limit.
    if (sectors <= 0 || o.start > INT64_MAX / 512 || sectors > INT64_MAX / 512 - o.start) {
        std::cerr << "engine-probe carve: the range holds no sector of the disk\n";
        return kExitUsage;
    }
    engine.m_pReader = reader->View();
    // Both the base and the length are in bytes and must be set before carving. For example,
    // --start 2048 gives a base of 1048576, so the range is treated as a volume that begins there.
    engine.m_pReader->m_nVolumeBase = o.start * 512;
    engine.m_nBytesToScan = sectors * 512;
    engine.CarveSignatures();

    // Selects every carved file by its index. Saving, naming and listing share this one order,
    // which lets position i mean the same file in all three.
    std::vector<std::size_t> all(engine.CarvedFiles().size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    const std::u16string outPath = vanterra::Utf8ToUtf16(o.out);
    std::vector<vanterra::SavedFile> saved;
    if (!o.out.empty()) {
        std::error_code error;
        std::filesystem::create_directories(o.out, error);
        const auto folder = vanterra::SystemOutputFolder();
        saved = vanterra::SaveCarvedFiles(engine, all, *engine.m_pReader, *folder, outPath);
    }
    // Worked out even when nothing is saved, so the listing shows the names a save would use; the
    // output path is then empty.
    const std::vector<std::u16string> names = vanterra::CarvedSaveNames(engine, all, outPath);

    std::string lines;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const vanterra::CarvedFileEntry& e = engine.CarvedFiles()[i];
        // Tabs separate the fields and a newline ends the record, so the extension and name are
        // escaped to keep either character from splitting a line.
        lines += std::to_string(e.start) + '\t' + std::to_string(e.size) + '\t' + Escaped(engine.Extension(e.typeIndex)) +
                 '\t' + Escaped(names[i]);
        // A full disk ends the save: the files after it are not written.
        if (!o.out.empty()) lines += '\t' + (i < saved.size() ? Outcome(saved[i]) : std::string("not written"));
        lines += '\n';
    }
    std::fwrite(lines.data(), 1, lines.size(), stdout);
    std::fflush(stdout);

    for (const auto& [category, count] : engine.CategoryCounts())
        std::cerr << Escaped(category) << '\t' << count << '\n';
    std::cerr << "read-errors\t" << engine.ReadErrorBytes() << '\n';
    // The exit code is settled in steps, and a later problem replaces an earlier one: read errors
    // give way to a reached hit limit, and both give way to a failed or incomplete save.
    int code = engine.ReadErrorBytes() > 0 ? kExitReadFailed : kExitOk;
    // A negative offset means the limit was not reached. Otherwise the offset tells how far the
    // scan got, and the listing covers only part of the range.
    if (engine.HitLimitOffset() >= 0) {
        std::cerr << "hit-limit\t" << engine.m_nMaxHits << "\tscanned\t" << engine.HitLimitOffset() << '\n';
        code = kExitPartial;
    }
    // Sorts the saved files into three separate counts. A file with zero-filled bytes is neither
    // whole nor failed, and by itself does not change the exit code.
    if (!o.out.empty()) {
        std::size_t whole = 0, zeros = 0, failed = 0;
        for (const vanterra::SavedFile& f : saved) {
            if (f.outcome == vanterra::SavedFile::Outcome::Failed) ++failed;
            else if (f.zeroBytes > 0) ++zeros;
            else ++whole;
        }
        std::cerr << "saved\t" << whole << "\tzeros\t" << zeros << "\tfailed\t" << failed << '\n';
        // The save stops at the file that filled the disk, so that file is the last result. With
        // 10 files carved and the disk full at the fourth, 4 results exist and 6 are reported as
        // not written.
        if (!saved.empty() && saved.back().diskFull) std::cerr << "disk-full\tnot-written\t" << all.size() - saved.size() << '\n';
        if (failed > 0 || saved.size() < all.size()) code = kExitWriteFailed;
    }
    return code;
}

}  // namespace probe
