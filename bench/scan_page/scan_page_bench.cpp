// The volume-scan page on an NTFS image with one big folder, in-process under Wine:
//   click   the label click that opens the folder (children inserted, file list filled),
//   save    the page's Save of that folder into a fresh output folder (count, question,
//           the walk on the page's thread, the Windows output folder).
// Each run makes a fresh page and scans the volume (not timed), so that the click inserts the
// children anew. One warm-up run, then RUNS runs; prints the median of each in seconds:
//   click_s <median>
//   save_s <median>
//
// scan-page-bench IMAGE FOLDER OUTDIR [RUNS]
//   IMAGE   a raw NTFS volume (read as a flat disk, the volume at sector 0)
//   FOLDER  the name of the top-level folder to open and save
//   OUTDIR  where the output folders are made (OUTDIR\run-N, removed first)

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/scan/ScanPageOwner.h"
#include "app/scan/VolumeScanDlg.h"
#include "app/ui/Messages.h"
#include "app/ui/Settings.h"
#include "app/wizard/CBrindleApp.h"
#include "app/wizard/PageFactory.h"
#include "app/wizard/Services.h"
#include "engine/disk/BuildDiskReader.h"
#include "engine/disk/ExportOutput.h"
#include "engine/disk/VolumeInfo.h"
#include "tests/ui/support/FakePickers.h"
#include "tests/ui/support/FakePrompts.h"

namespace {

using Clock = std::chrono::steady_clock;

void PumpPending() {
    MSG message;
    int n = 0;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (++n % 100000 == 0) std::fprintf(stderr, "pump: message %#x to %p\n", message.message, static_cast<void*>(message.hwnd));
        vanterra::ui::Dialog::RouteMessage(message);
    }
}

class BenchOwner : public vanterra::scan::ScanPageOwner {
public:
    BenchOwner(HWND window, vanterra::readWriteInterface* reader, std::int64_t megabytes)
        : m_window(window),
          m_reader(reader),
          m_volume(u"NTFS", 0, vanterra::VolumeInfo::kSizeTextFound, megabytes, 0) {}
    HWND Window() const override { return m_window; }
    const vanterra::VolumeInfo& Volume() const override { return m_volume; }
    int ScanMode() const override { return vanterra::scan::VolumeScanDlg::kStandardMode; }
    vanterra::readWriteInterface* Reader() const override { return m_reader; }
    std::wstring RootName() const override { return L"ROOT"; }

private:
    HWND m_window;
    vanterra::readWriteInterface* m_reader;
    vanterra::VolumeInfo m_volume;
};

HTREEITEM FindTopLevel(vanterra::ui::ResultTree& tree, const std::wstring& name) {
    const HTREEITEM root = tree.GetRootItem();
    for (HTREEITEM item = root ? tree.GetChildItem(root) : nullptr; item; item = tree.GetNextSiblingItem(item))
        if (tree.GetTreeItemText(item) == name) return item;
    return nullptr;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: scan-page-bench IMAGE FOLDER OUTDIR [RUNS]\n");
        return 2;
    }
    const std::wstring image = argv[1];
    const std::wstring folder = argv[2];
    const std::filesystem::path outdir = argv[3];
    const int runs = argc > 4 ? std::max(1, _wtoi(argv[4])) : 5;

    CoInitialize(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_LINK_CLASS};
    InitCommonControlsEx(&controls);

    vanterra::test::FakePrompts prompts;
    prompts.defaultAnswer = true;  // the save's question
    vanterra::test::FakeFilePicker files;
    vanterra::test::FakeFolderPicker folders;
    vanterra::test::FakeUrlOpener urls;
    vanterra::ui::Settings settings;
    std::unique_ptr<vanterra::IExportFileMaker> exportFiles = vanterra::SystemExportFileMaker();
    vanterra::wizard::PageFactory pages;
    vanterra::wizard::PromptMessageSink readerMessages{prompts};
    vanterra::wizard::Services services{prompts, files, folders, urls, settings, *exportFiles, pages, readerMessages};
    vanterra::wizard::CBrindleApp app;
    app.m_strRootName = L"ROOT";

    vanterra::DiskReaderChoice choice;
    choice.pageId = vanterra::kImagePageId;
    choice.imageKind = vanterra::ImageKind::Vmdk;
    choice.extentType = u"FLAT";
    std::unique_ptr<vanterra::readWriteInterface> reader = vanterra::BuildDiskReader(choice, &readerMessages);
    if (!reader || !reader->Open(std::u16string(image.begin(), image.end()))) {
        std::fprintf(stderr, "cannot open the image\n");
        return 1;
    }
    const auto megabytes = static_cast<std::int64_t>(reader->TotalSectors() / 2048);
    std::fprintf(stderr, "image: %lld MB\n", static_cast<long long>(megabytes));

    // The page's owner window, as the recovery-mode page would be.
    const HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);

    std::vector<double> clicks;
    std::vector<double> saves;
    for (int run = 0; run <= runs; ++run) {
        auto made = std::make_unique<vanterra::scan::VolumeScanDlg>(
            app, services, std::make_unique<BenchOwner>(owner, reader.get(), megabytes));
        auto* page = vanterra::ui::Dialog::CreateOwned(std::move(made), owner);
        if (!page) {
            std::fprintf(stderr, "the page could not be made\n");
            return 1;
        }
        page->Show(SW_SHOW);
        std::fprintf(stderr, "run %d: page made, scanning\n", run);
        const auto scanStart = Clock::now();
        while (page->m_bScanRunning) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            PumpPending();
            if (Clock::now() - scanStart > std::chrono::minutes(2)) {
                std::fwprintf(stderr, L"the scan did not end; status: %ls\n", page->m_status.Text().c_str());
                return 1;
            }
        }
        PumpPending();
        const HTREEITEM item = FindTopLevel(page->m_tree, folder);
        if (!item) {
            std::fprintf(stderr, "no top-level folder of that name\n");
            return 1;
        }

        auto start = Clock::now();
        SendMessageW(page->Handle(), vanterra::ui::WM_TREE_ITEM_CLICKED, TVHT_ONITEMLABEL, reinterpret_cast<LPARAM>(item));
        UpdateWindow(page->m_tree.Handle());
        UpdateWindow(page->m_list.Handle());
        PumpPending();
        const double click = std::chrono::duration<double>(Clock::now() - start).count();
        std::fprintf(stderr, "run %d: click %.3f s, %d list rows\n", run, click, page->m_list.Count());

        const std::filesystem::path target = outdir / (L"run-" + std::to_wstring(run));
        std::error_code ignored;
        std::filesystem::remove_all(target, ignored);
        std::filesystem::create_directories(target, ignored);
        folders.choices.push_back(target.wstring());
        TreeView_SelectItem(page->m_tree.Handle(), item);
        start = Clock::now();
        page->OnBnClickedSave();
        PumpPending();
        const double save = std::chrono::duration<double>(Clock::now() - start).count();

        if (run > 0) {  // run 0 is the warm-up
            clicks.push_back(click);
            saves.push_back(save);
        }
        std::fprintf(stderr, "run %d: save %.3f s\n", run, save);
        DestroyWindow(page->Handle());
        PumpPending();
    }
    DestroyWindow(owner);
    std::printf("click_s %.4f\nsave_s %.4f\n", Median(clicks), Median(saves));
    return 0;
}
