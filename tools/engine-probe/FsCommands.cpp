// engine-probe list, save and search: a volume scanned by its parser (and its recycle-bin names
// restored, as the program does), listed in tree order, saved through the same walk, sanitiser
// and extraction the program uses, or searched by name as the scan page searches.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <unordered_map>
#include <optional>

#include "Commands.h"
#include "ListingWriter.h"
#include "ProbeImage.h"
#include "engine/base/NumberText.h"
#include "engine/base/OutputFolder.h"
#include "engine/base/StatusSink.h"
#include "engine/base/Utf16.h"
#include "engine/disk/Partition.h"
#include "engine/disk/VolumeSink.h"
#include "engine/fs/ParserRegistry.h"
#include "engine/scan/AdvancedOffer.h"
#include "engine/scan/ForEachEntry.h"
#include "engine/scan/NamePattern.h"
#include "engine/scan/NameSearch.h"
#include "engine/scan/RecycleBinNames.h"
#include "engine/scan/SaveWalk.h"

namespace probe {
namespace {

// The exit codes of the other commands (README): 1 the image does not open, 2 some bytes
// could not be read (a file written with zeros, or a volume that is not of its file system),
// 3 a file could not be written, 64 bad arguments.
constexpr int kFsOk = kExitOk;
constexpr int kFsUsage = kExitUsage;
constexpr int kFsNoImage = kExitNoImage;
constexpr int kFsReadFailed = kExitReadFailed;
constexpr int kFsWriteFailed = 3;

class CollectedVolumes final : public vanterra::VolumeSink {
public:
    void AppendVolume(const vanterra::VolumeInfo& v, bool) override { volumes.push_back(v); }
    std::vector<vanterra::VolumeInfo> volumes;
};

class QuietStatus final : public vanterra::StatusSink {
public:
    void SetStatus(std::u16string_view) override {}
};

struct FsOptions {
    ImageOptions image;
    std::int64_t start = -1;
    std::string fs;
    std::string mode = "standard";
    std::int64_t sizeMb = -1;
    std::int64_t copy = 0;
    // The item chosen (its own value, for exFAT the shift); none: the advanced-options page's
    // selection (the boot sector's value where it passes the checks). `spcOwn`: the volume's own.
    std::optional<std::int64_t> spc;
    bool spcOwn = false;
    // The heap candidate's position (exFAT).
    std::int64_t heap = 0;
    bool formatted = false;
    std::int64_t max = 3;
    bool recycleNames = true;
    std::optional<std::string> pattern;
    std::string out;
    std::string path;
    // Threads that write the saved files natively (the program saves on one).
    std::int64_t writers = 4;
};

vanterra::ScanMode ModeNamed(const std::string& name) {
    if (name == "standard") return vanterra::ScanMode::Standard;
    if (name == "advanced") return vanterra::ScanMode::Advanced;
    if (name == "deep") return vanterra::ScanMode::Deep;
    return vanterra::ScanMode::None;
}

enum class FsCommand { List, Save, Search };

int ParseFsOptions(const char* command, const std::vector<std::string>& args, FsCommand kind, FsOptions& o) {
    const bool save = kind == FsCommand::Save;
    const bool search = kind == FsCommand::Search;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string error;
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        auto number = [&](std::int64_t& into) { return i + 1 < args.size() && ParseInt64(args[++i], into); };
        bool ok = true;
        if (TakeImageOption(args, i, o.image, error)) {
            ok = error.empty();
        } else if (args[i] == "--start") {
            ok = number(o.start);
        } else if (args[i] == "--fs") {
            ok = value(o.fs);
        } else if (args[i] == "--mode") {
            ok = value(o.mode);
        } else if (args[i] == "--size-mb") {
            ok = number(o.sizeMb);
        } else if (args[i] == "--copy") {
            ok = number(o.copy);
        } else if (args[i] == "--heap") {
            ok = number(o.heap);
        } else if (args[i] == "--spc") {
            std::int64_t item = 0;
            if (i + 1 < args.size() && args[i + 1] == "own") {
                ++i;
                o.spcOwn = true;
                o.spc.reset();
            } else if ((ok = number(item))) {
                o.spc = item;
                o.spcOwn = false;
            }
        } else if (args[i] == "--formatted") {
            o.formatted = true;
        } else if (args[i] == "--max") {
            ok = number(o.max);
        } else if (args[i] == "--no-recycle-names") {
            o.recycleNames = false;
        } else if (search && args[i] == "--pattern") {
            std::string pattern;
            ok = value(pattern);
            o.pattern = pattern;
        } else if (save && args[i] == "--out") {
            ok = value(o.out);
        } else if (save && args[i] == "--path") {
            ok = value(o.path);
        } else if (save && args[i] == "--writers") {
            ok = number(o.writers) && o.writers >= 1 && o.writers <= 64;
        } else if (o.image.path.empty() && !args[i].starts_with("--")) {
            o.image.path = args[i];
        } else {
            error = "unexpected " + args[i];
            ok = false;
        }
        if (!ok) {
            std::cerr << "engine-probe " << command << ": " << (error.empty() ? "bad value for " + args[i] : error) << '\n';
            return kFsUsage;
        }
    }
    if (o.image.path.empty() || o.start < 0 || o.fs.empty() || (save && o.out.empty()) || (search && !o.pattern)) {
        std::cerr << "engine-probe " << command << ": IMAGE, --start SECTOR and --fs NAME are needed"
                  << (save ? ", and --out DIR" : "") << (search ? ", and --pattern P" : "") << '\n';
        return kFsUsage;
    }
    const vanterra::ParserRow* row = vanterra::FindParserRow(vanterra::Utf8ToUtf16(o.fs));
    if (row == nullptr || row->make == nullptr) {
        std::cerr << "engine-probe " << command << ": not a valid drive: no parser for file system " << o.fs << '\n';
        return kFsUsage;
    }
    const vanterra::ScanMode mode = ModeNamed(o.mode);
    if (!row->modes.Offers(mode)) {
        std::cerr << "engine-probe " << command << ": --mode for " << o.fs << " is one of";
        for (const char* name : {"standard", "advanced", "deep"})
            if (row->modes.Offers(ModeNamed(name))) std::cerr << ' ' << name;
        std::cerr << ", not " << o.mode << '\n';
        // A mode the file system does not have is the volume's answer, not a bad argument.
        return mode == vanterra::ScanMode::None ? kFsUsage : kFsReadFailed;
    }
    return kFsOk;
}

// The partition entry starting at the sector, else a custom volume to the disk's end.
vanterra::VolumeInfo ChooseVolume(const vanterra::readWriteInterface& reader, const FsOptions& o) {
    CollectedVolumes found;
    QuietStatus status;
    vanterra::Partition finder;
    finder.m_pOwnerPage = &found;
    finder.m_pStatusWnd = &status;
    finder.ReadPartitionTable(reader);
    vanterra::VolumeInfo volume;
    bool matched = false;
    for (const auto& v : found.volumes)
        if (v.m_nStartSector == o.start) {
            volume = v;
            matched = true;
            break;
        }
    if (!matched) {
        const auto total = static_cast<std::int64_t>(vanterra::EffectiveTotalSectors(reader, 0));
        volume = vanterra::VolumeInfo(vanterra::Utf8ToUtf16(o.fs), 0, vanterra::VolumeInfo::kSizeTextFound,
                                      total > o.start ? (total - o.start) / 2048 : 0, o.start);
    }
    if (o.sizeMb >= 0) volume.m_strSize = vanterra::VolumeInfo::SizeText(vanterra::VolumeInfo::kSizeTextFound, o.sizeMb);
    return volume;
}

struct Scanned {
    std::unique_ptr<vanterra::readWriteInterface> reader;
    std::unique_ptr<vanterra::VolumeParser> parser;
};

int Scan(const char* command, const FsOptions& o, Scanned& s) {
    s.reader = OpenImage(o.image);
    if (!s.reader) return kFsNoImage;
    s.parser = vanterra::MakeParser(vanterra::Utf8ToUtf16(o.fs));
    vanterra::VolumeParser& p = *s.parser;
    p.m_pReader = s.reader.get();
    p.m_volumeInfo = ChooseVolume(*s.reader, o);
    const vanterra::ScanMode mode = ModeNamed(o.mode);
    vanterra::ScanOutcome outcome;
    if (p.Traits().RunFor(mode) == vanterra::ModeRun::Rebuild) {
        // The candidates as the advanced-options page offers them, then the rebuild from the
        // chosen one.
        if (!p.Traits().advanced || *p.Traits().advanced == nullptr) {
            std::cerr << "engine-probe " << command << ": " << o.fs << " has no advanced row\n";
            return kFsUsage;
        }
        const vanterra::CandidateResult found = p.FindCandidates(
            s.reader.get(), static_cast<std::int32_t>(std::clamp<std::int64_t>(o.max, INT32_MIN, INT32_MAX)));
        const vanterra::AdvancedOffer offer = vanterra::BuildOffer(found, **p.Traits().advanced);
        for (const auto* items : {&offer.candidates, &offer.heaps})
            for (const vanterra::OfferItem& item : *items)
                std::cerr << vanterra::Utf16ToUtf8(item.text) << '\t' << item.offset << '\n';
        std::cerr << "sectors per cluster:";
        for (const std::int64_t value : offer.sectorsPerCluster) std::cerr << ' ' << value;
        std::cerr << '\n' << vanterra::Utf16ToUtf8(offer.box) << '\n';
        vanterra::AdvancedChoice choice;
        choice.candidate = o.copy;
        if (o.spc)
            choice.sectorsPerCluster = o.spc;
        else if (!o.spcOwn && offer.sectorsPerClusterSelection >= 0)
            choice.sectorsPerCluster = offer.sectorsPerCluster[static_cast<std::size_t>(offer.sectorsPerClusterSelection)];
        choice.heap = o.heap;
        choice.driveFormatted = o.formatted;
        outcome = p.Rebuild(choice, u"ROOT");
    } else {
        outcome = p.Scan(mode, s.reader.get(), u"ROOT");
    }
    // The recycle-bin pass where the scan's end runs it on the page.
    if (o.recycleNames && (outcome.result == vanterra::ScanResult::Done || outcome.result == vanterra::ScanResult::Stopped))
        for (const vanterra::EndStep& step : outcome.steps)
            if (step.kind == vanterra::EndStep::Kind::RecycleNames) vanterra::RestoreRecycleBinNames(p);
    switch (outcome.result) {
    case vanterra::ScanResult::Done: return kFsOk;
    case vanterra::ScanResult::Stopped: std::cerr << "engine-probe " << command << ": the scan was stopped\n"; return kFsOk;
    case vanterra::ScanResult::NotThisFileSystem: {
        // The parser's own words for it, as the page's box shows them.
        std::string text = "the volume is not " + o.fs;
        for (const vanterra::EndStep& step : outcome.steps)
            if (step.kind == vanterra::EndStep::Kind::Box) text = vanterra::Utf16ToUtf8(step.text);
        std::cerr << "engine-probe " << command << ": " << text << '\n';
        return kFsReadFailed;
    }
    case vanterra::ScanResult::Failed:
        std::cerr << "engine-probe " << command << ": " << vanterra::Utf16ToUtf8(outcome.reason) << '\n';
        return kFsReadFailed;
    }
    return kFsOk;
}

// Every entry in tree order (ForEachEntry); `visit` gets the path and the path as printed, each
// name in it escaped (EscapedName).
template <typename Visit>
void WalkTree(const vanterra::EntriesView& view, Visit visit) {
    struct Paths {
        std::u16string path;
        std::string printed;
    };
    vanterra::ForEachEntryPath(view, Paths{u"ROOT/", "ROOT/"}, [&](std::int64_t key, const Paths& parent) {
        const std::u16string name = view.Name(key);
        const bool folder = view.IsFolder(key);
        Paths here{parent.path + name + (folder ? u"/" : u""), parent.printed + EscapedName(name) + (folder ? "/" : "")};
        visit(key, here.path, here.printed);
        return here;
    });
}

}  // namespace

int RunList(const std::vector<std::string>& args) {
    FsOptions o;
    if (const int rc = ParseFsOptions("list", args, FsCommand::List, o); rc != kFsOk) return rc;
    Scanned s;
    if (const int rc = Scan("list", o, s); rc != kFsOk) return rc;
    const vanterra::VolumeParser& p = *s.parser;
    ListingWriter listing(stdout);
    WalkTree(p, [&](std::int64_t key, const std::u16string&, const std::string& printed) {
        listing.Entry(p, key, printed);
    });
    listing.Flush();
    // The process ends with the listing, so the scan's tables (a record and a name for every
    // entry, a tenth of a large listing's time to free one by one) are left to the system.
    static_cast<void>(s.parser.release());
    return kFsOk;
}

int RunSave(const std::vector<std::string>& args) {
    FsOptions o;
    if (const int rc = ParseFsOptions("save", args, FsCommand::Save, o); rc != kFsOk) return rc;
    // The output folder is made when missing, so that a new folder name just works.
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::u8path(o.out), made);
    if (made || !std::filesystem::is_directory(std::filesystem::u8path(o.out))) {
        std::cerr << "engine-probe save: cannot make the folder " << o.out << (made ? ": " + made.message() : "")
                  << '\n';
        return kFsWriteFailed;
    }
    Scanned s;
    if (const int rc = Scan("save", o, s); rc != kFsOk) return rc;
    const vanterra::VolumeParser& p = *s.parser;
    const auto output = vanterra::SystemOutputFolder();
    const std::u16string out = vanterra::Utf8ToUtf16(o.out);
    const auto writers = static_cast<unsigned>(o.writers);
    std::vector<vanterra::SavedFile> files;
    // Each entry's path as list prints it, for the lines below and for --path.
    std::unordered_map<std::int64_t, std::string> printedPaths;
    std::int64_t target = -1;
    std::u16string targetPath;
    WalkTree(p, [&](std::int64_t key, const std::u16string& path, const std::string& printed) {
        if (target < 0 && printed == o.path) {
            target = key;
            targetPath = path;
        }
        printedPaths.emplace(key, printed);
    });
    if (o.path.empty() || o.path == "ROOT/") {
        files = vanterra::SaveFolder(p, vanterra::kNoEntryKey, *output, out, u"ROOT/", nullptr, writers);
    } else {
        if (target < 0) {
            std::cerr << "engine-probe save: no entry " << o.path << " (a path as list prints it)\n";
            return kFsUsage;
        }
        if (p.IsFolder(target))
            files = vanterra::SaveFolder(p, target, *output, out, targetPath, nullptr, writers);
        else
            files.push_back(vanterra::SaveFile(p, target, *output, out, targetPath));
    }
    std::size_t ok = 0, failed = 0, skipped = 0, withZeros = 0;
    for (const auto& f : files) {
        std::u16string written = f.written;
        if (written.starts_with(out)) written = written.substr(out.size());
        while (!written.empty() && (written.front() == u'/' || written.front() == u'\\')) written.erase(0, 1);
        std::string outcome;
        switch (f.outcome) {
            case vanterra::SavedFile::Outcome::Ok:
                ++ok;
                outcome = f.overwritten    ? std::string("overwritten")
                          : f.missingBytes ? "short " + std::to_string(f.missingBytes)
                          : f.zeroBytes    ? "zeros " + std::to_string(f.zeroBytes)
                                           : "ok";
                if (f.Incomplete()) ++withZeros;
                break;
            case vanterra::SavedFile::Outcome::Skipped:
                ++skipped;
                outcome = "skipped";
                break;
            case vanterra::SavedFile::Outcome::Failed:
                ++failed;
                outcome = "failed: the entry could not be written";
                break;
        }
        const auto printed = printedPaths.find(f.key);
        const std::string source = printed != printedPaths.end() ? printed->second : Escaped(f.source);
        std::printf("%s\t%s\t%llu\t%s\n", source.c_str(), Escaped(written).c_str(),
                    static_cast<unsigned long long>(f.bytes), outcome.c_str());
    }
    std::printf("saved %zu files, %zu skipped, %zu failed\n", ok, skipped, failed);
    std::fflush(stdout);
    if (failed != 0) return kFsWriteFailed;
    return withZeros != 0 ? kFsReadFailed : kFsOk;
}

// Hits on stdout in the page's order; the status and the end notice on stderr. Exit 0, 1 for an
// invalid or refused pattern, 2 for bad arguments or a volume that cannot be read.
int RunSearch(const std::vector<std::string>& args) {
    constexpr int kSearchInvalidPattern = 1;
    constexpr int kSearchUnusable = 2;
    FsOptions o;
    if (ParseFsOptions("search", args, FsCommand::Search, o) != kFsOk) return kSearchUnusable;
    Scanned s;
    if (Scan("search", o, s) != kFsOk) return kSearchUnusable;
    struct Printed final : vanterra::HitSink {
        explicit Printed(ListingWriter& w) : writer(w) {}
        void Hit(vanterra::SearchHit hit) override {
            writer.Hit(hit);
            ++count;
        }
        void FolderStarted(std::int64_t) override {}
        void Tested(std::int64_t) override {}
        void FolderEnded(std::int64_t) override {}
        ListingWriter& writer;
        std::int64_t count = 0;
    };
    ListingWriter listing(stdout);
    Printed hits(listing);
    vanterra::Job job;
    const vanterra::SearchEnd end = vanterra::SearchNames(*s.parser, u"ROOT", vanterra::Utf8ToUtf16(*o.pattern), job, hits);
    listing.Flush();
    if (hits.count > 0) std::cerr << "searched file " << hits.count << '\n';
    static_cast<void>(s.parser.release());
    if (end == vanterra::SearchEnd::InvalidPattern) {
        std::cerr << "such characters are not allowed for search.Try again with different pattern.\n";
        return kSearchInvalidPattern;
    }
    if (end == vanterra::SearchEnd::PatternRefused) {
        const vanterra::NamePattern refused(vanterra::Utf8ToUtf16(*o.pattern));
        std::cerr << vanterra::Utf16ToUtf8(vanterra::PatternRefusalText(refused.Fault())) << '\n';
        return kSearchInvalidPattern;
    }
    std::cerr << "Searching Finished\n";
    return kFsOk;
}

}  // namespace probe
