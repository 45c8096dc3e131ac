/*
 * Lists the volumes of a disk image, one tab-separated line each. RunVolumes parses options
 * straight into the Partition finder, opens the image, then lets the finder read the partition
 * table or scan for boot sectors. The finder reports through two sinks: volumes go to stdout and
 * status text to stderr, so the list stays clean for comparison by other tools.
 */
#include <cstdio>
#include <iostream>

#include "Commands.h"
#include "ProbeImage.h"
#include "engine/base/StatusSink.h"
#include "engine/base/Utf16.h"
#include "engine/disk/Partition.h"
#include "engine/disk/VolumeSink.h"

namespace probe {
namespace {

// One line per volume as it is appended, so the lines keep the page's list order.
class PrintedVolumes final : public vanterra::VolumeSink {
public:
    void AppendVolume(const vanterra::VolumeInfo& v, bool) override {
        std::printf("%s\t%s\t%lld\t%lld\n", vanterra::Utf16ToUtf8(v.m_strFileSystem).c_str(),
                    vanterra::Utf16ToUtf8(v.m_strVolumeNumber).c_str(), static_cast<long long>(v.SizeInMegabytes()),
                    static_cast<long long>(v.m_nStartSector));
    }
};

class StderrStatus final : public vanterra::StatusSink {
public:
    void SetStatus(std::u16string_view text) override { std::cerr << vanterra::Utf16ToUtf8(text) << '\n'; }
};

}  // namespace

int RunVolumes(const std::vector<std::string>& args) {
    ImageOptions options;
    bool scan = false;
    vanterra::Partition finder;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string error;
        if (TakeImageOption(args, i, options, error)) {
            if (!error.empty()) {
                std::cerr << "engine-probe volumes: " << error << '\n';
                return kExitUsage;
            }
        } else if (args[i] == "--scan") {
            scan = true;
        } else if (args[i] == "--gpt") {
            // The finder's settings are filled during parsing, before an image is open; nothing
            // runs until all arguments are accepted.
            finder.m_bUseGpt = true;
        } else if (args[i] == "--skip") {
            finder.m_bSkipFoundVolume = true;
        } else if (args[i] == "--range") {
            // The bounds check comes first, so args[i + 1] and args[i + 2] exist when they are
            // parsed.
            if (i + 2 >= args.size() || !ParseInt64(args[i + 1], finder.m_nStartSector) ||
                !ParseInt64(args[i + 2], finder.m_nEndSector)) {
                std::cerr << "engine-probe volumes: --range needs START and END sectors (0: open)\n";
                return kExitUsage;
            }
            // Skips both values; the loop's own increment then passes --range itself.
            i += 2;
        } else if (options.path.empty() && !args[i].starts_with("--")) {
            options.path = args[i];
        } else {
            std::cerr << "engine-probe volumes: unexpected " << args[i] << '\n';
            return kExitUsage;
        }
    }
    if (options.path.empty()) {
        std::cerr << "engine-probe volumes: no IMAGE\n";
        return kExitUsage;
    }
    const auto reader = OpenImage(options);
    if (!reader) return kExitNoImage;

    PrintedVolumes volumes;
    StderrStatus status;
    // The sinks must be attached before the search starts, as they are its route to the output.
    finder.m_pOwnerPage = &volumes;
    finder.m_pStatusWnd = &status;
    // The two calls signal success differently: the scan with 1, the table reader with 0.
    const bool complete = scan ? finder.ScanBootSectors(*reader, vanterra::EffectiveTotalSectors(*reader, 0)) == 1
                               : finder.ReadPartitionTable(*reader) == 0;
    // Volumes found before a failed read are still printed, and flushed ahead of the message
    // below.
    std::fflush(stdout);
    if (!complete) {
        std::cerr << "engine-probe volumes: some sectors could not be read\n";
        return kExitReadFailed;
    }
    return kExitOk;
}

}  // namespace probe
