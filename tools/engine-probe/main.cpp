// engine-probe: drives the engine from the command line, so its results can be compared with
// other tools' and timed against them. A development harness; it is not shipped.

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "Commands.h"
#include "ProbeImage.h"

namespace {

// One subcommand: main matches name and calls run, while Usage prints all three texts. The views
// do not own their text, which here is string literals that last for the whole program.
struct Command {
    std::string_view name;
    std::string_view arguments;
    std::string_view summary;
    // Receives the arguments after the command name, and its result becomes the process's exit
    // code.
    int (*run)(const std::vector<std::string>& args);
};

constexpr std::string_view kImageOptions = "[--kind vmdk|vhd|vdi] [--split] [--descriptor] [--extent SPARSE|FLAT]";

// The single list behind both dispatch and help, so a new entry here is enough for main to find
// the command and Usage to show it. Entries appear in the help in this order. Adjacent literals
// are joined without a separator, so a text that is split needs its own space at the break.
constexpr Command kCommands[] = {
    {"disk-info", "IMAGE [image options] [--blocks | --no-hash]",
     "reads the whole disk; prints total_sectors and the sha256 of its bytes (with --blocks, the sha256 of "
     "the 4 KiB blocks holding data, each after its offset; with --no-hash, their number)",
     probe::RunDiskInfo},
    {"volumes", "IMAGE [image options] [--gpt] [--scan] [--skip] [--range START END]",
     "lists the volumes from the partition table, or with --scan from a scan for boot sectors: file system, "
     "volume number, size in MB, start sector",
     probe::RunVolumes},
    {"write-raw", "IMAGE OUT [image options]",
     "for the benchmarks: writes the disk to OUT as a sparse raw file (all-zero 4 KiB blocks left as holes)",
     probe::RunWriteRaw},
    {"list", "IMAGE --start SECTOR --fs NAME [--mode standard|advanced|deep] [--copy N] [--spc N|own] [--heap N] "
             "[--max N] [--formatted] [--size-mb N] [--no-recycle-names] [image options]",
     "scans the volume that starts at SECTOR with the parser for NAME, restores recycle-bin names as the program "
     "does, and lists every entry in tree order: path, deleted, size, the three times, attributes",
     probe::RunList},
    {"save", "IMAGE --start SECTOR --fs NAME --out DIR [--path FOLDER] [same options as list]",
     "saves FOLDER (a path as list prints it; the top level without --path; a file path saves that file) into DIR "
     "as the program saves it",
     probe::RunSave},
    {"search", "IMAGE --start SECTOR --fs NAME --pattern P [same options as list]",
     "searches the scanned volume's file names as the scan page's Search does (ECMAScript, case ignored); one line "
     "per hit: path, the three times, size, attributes (exit 1: invalid pattern, 2: bad arguments or volume)",
     probe::RunSearch},
    {"carve", "IMAGE --start SECTOR [--sectors N] [--settings FILE] [--default] [--out DIR] [image options]",
     "carves sectors SECTOR to SECTOR+N-1 (to the disk's end without --sectors) by the file types of FILE, of "
     "the FileSetting.txt beside engine-probe (without --settings, or first with --default) or both; one line per "
     "found file: offset in the range, size, type, the name Save writes; with --out, saves every file into DIR and "
     "adds ok, zeros N, short N or failed: reason",
     probe::RunCarve},
};

// The stream is a parameter because requested help belongs on stdout, while help shown after a
// mistake goes to stderr and stays out of piped results.
void Usage(std::ostream& out) {
    out << "usage: engine-probe COMMAND ARGUMENTS\n\nimage options: " << kImageOptions
        << "\n  (default --kind vmdk --extent SPARSE; a raw disk file reads as --extent FLAT)\n\ncommands:\n";
    for (const Command& c : kCommands) out << "  " << c.name << ' ' << c.arguments << "\n      " << c.summary << '\n';
    out << "\nexit: 0 done, 1 the image (or a settings file) does not open, 2 a read failed, 3 OUT could not be written, 64 bad arguments\n";
}

}  // namespace

int main(int argc, char** argv) {
    // Drops the program name, so args[0] is the command.
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The empty test must stay first, since the other conditions read args[0]. Running with no
    // arguments is a usage error with exit code 64; asking for help exits with 0.
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        Usage(args.empty() ? std::cerr : std::cout);
        return args.empty() ? probe::kExitUsage : probe::kExitOk;
    }
    // The match is exact, including case. For "volumes disk.vmdk --gpt", RunVolumes gets
    // "disk.vmdk" and "--gpt". Each command parses its own options, so nothing after the name is
    // checked here.
    for (const Command& c : kCommands)
        if (c.name == args[0]) return c.run(std::vector<std::string>(args.begin() + 1, args.end()));
    // Reached only when no name matched, because a match returns from inside the loop.
    std::cerr << "engine-probe: unknown command " << args[0] << "\n\n";
    Usage(std::cerr);
    return probe::kExitUsage;
}
