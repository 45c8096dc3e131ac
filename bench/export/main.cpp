// export-bench IMAGE FOLDER [--kind vmdk|vhd|vdi] [--descriptor]
//
// Exports the whole disk of IMAGE into FOLDER exactly as the wizard's export does (first free
// name, free-space probe, 5 MiB chunks), then prints the file it wrote and the seconds the
// copy took.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/base/Job.h"
#include "engine/base/Utf16.h"
#include "engine/disk/BuildDiskReader.h"
#include "engine/disk/DiskExport.h"

namespace {

// Returns the exit status for a bad command line, 2, so a script can tell it from the 1 that main
// returns when opening, creating or exporting fails.
int Usage() {
    std::fprintf(stderr, "usage: export-bench IMAGE FOLDER [--kind vmdk|vhd|vdi] [--descriptor]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vanterra;
    if (argc < 3) return Usage();
    // Without options the image is read as a VMDK with the SPARSE extent type; the loop below
    // changes only the kind and the descriptor flag.
    DiskReaderChoice choice{kImagePageId, ImageKind::Vmdk, false, false, u"SPARSE"};
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--descriptor") == 0) {
            choice.isDescripter = true;
        } else if (std::strcmp(argv[i], "--kind") == 0 && i + 1 < argc) {
            // The increment consumes the value, so the loop does not take it for an option. A
            // trailing --kind with no value fails the test above and ends in Usage().
            const std::string kind = argv[++i];
            if (kind == "vmdk") choice.imageKind = ImageKind::Vmdk;
            else if (kind == "vhd") choice.imageKind = ImageKind::Vhd;
            else if (kind == "vdi") choice.imageKind = ImageKind::Vdi;
            else return Usage();
        } else {
            return Usage();
        }
    }
    const std::u16string image = Utf8ToUtf16(argv[1]);
    const std::u16string folder = Utf8ToUtf16(argv[2]);

    // The clock starts before the image is opened, so the printed seconds include opening it and
    // creating the output file.
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<readWriteInterface> reader = BuildDiskReader(choice, nullptr);
    if (!reader || !reader->Open(image)) {
        std::fprintf(stderr, "export-bench: cannot open %s\n", argv[1]);
        return 1;
    }
    // One count serves both the size asked of CreateExportFile and the copy, so the two agree:
    // 2048 sectors ask for 1,048,576 bytes.
    const std::uint64_t sectors = ExportSectorCount(*reader, 0);
    const std::unique_ptr<IExportFileMaker> maker = SystemExportFileMaker();
    CreatedExportFile output = CreateExportFile(*maker, folder, image, sectors * 512);
    if (output.outcome != ExportFileOutcome::Made) {
        std::fprintf(stderr, "export-bench: cannot create the output file (error %u)\n", output.errorCode);
        return 1;
    }
    Job job;
    const ExportOutcome outcome = ExportDisk(*reader, sectors, *output.file, nullptr, nullptr, job);
    // Destroys the file object before the clock is read, so the work of closing it counts in the
    // time.
    output.file.reset();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (outcome.kind != ExportOutcome::Kind::Completed) {
        std::fprintf(stderr, "export-bench: export ended early (error %u)\n", outcome.errorCode);
        return 1;
    }
    std::printf("%s\t%.3f\n", Utf16ToUtf8(output.path).c_str(), seconds);
    return 0;
}
