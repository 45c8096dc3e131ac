#pragma once
// The volume-scan page on its own: a fake owner hands it a volume image at sector 0 on a flat
// reader, so a test reaches the page without driving the wizard's earlier pages. The image's
// reads can be held at a gate, so a test knows the worker is still running when it clicks.

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>

#include "app/scan/ScanPageOwner.h"
#include "app/scan/VolumeScanDlg.h"
#include "app/res/VolumeScanIds.h"
#include "engine/base/ByteSource.h"
#include "engine/disk/MemoryDiskReader.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/support/PageHarness.h"

namespace vanterra::test {

// A byte source whose reads wait while the gate is closed.
class GatedSource final : public ByteSource {
public:
    explicit GatedSource(std::unique_ptr<ByteSource> inner) : m_inner(std::move(inner)) {}

    std::uint64_t Size() const override { return m_inner->Size(); }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override {
        ++m_reads;
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
        lock.unlock();
        return m_inner->ReadAt(offset, buffer, count);
    }

    void Close() {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void Open() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    int Reads() const { return m_reads.load(); }

private:
    std::unique_ptr<ByteSource> m_inner;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_open = true;
    mutable std::atomic<int> m_reads{0};
};

inline GatedSource* g_gateToOpen = nullptr;

// Opens g_gateToOpen from a thread timer: a page's wait pumps the messages that fire it.
inline void CALLBACK OpenGateLater(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    if (g_gateToOpen) g_gateToOpen->Open();
}

// What a page's job did while a question was up: the gate opens as the question comes (a read
// that waited goes on), the page runs a while, then its reads are counted for as long again,
// with the boxes that came meanwhile. A held job reads nothing in that second stretch.
struct WhileAsked {
    int reads = -1;
    std::size_t boxes = 0;

    void Watch(PagePrompts& prompts, GatedSource& source) {
        prompts.whileAsked = [this, &prompts, &source](const std::wstring&) {
            source.Open();
            PumpUntil([] { return false; }, 300);
            const int before = source.Reads();
            PumpUntil([] { return false; }, 300);
            reads = source.Reads() - before;
            boxes = prompts.boxes.size();
        };
    }
};

// A saved file's bytes, as text.
inline std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class FakeScanOwner final : public scan::ScanPageOwner {
public:
    HWND window = nullptr;
    VolumeInfo volume;
    int mode = 1;
    readWriteInterface* reader = nullptr;
    scan::AdvancedChoiceLists lists;
    VolumeParser* borrowed = nullptr;

    HWND Window() const override { return window; }
    const VolumeInfo& Volume() const override { return volume; }
    int ScanMode() const override { return mode; }
    readWriteInterface* Reader() const override { return reader; }
    std::wstring RootName() const override { return L"ROOT"; }
    scan::AdvancedChoiceLists AdvancedLists() const override { return lists; }
    VolumeParser* BorrowedParser() const override { return borrowed; }
};

// One scan page over a volume image of a fixture family (by default NTFS's a.img), with the
// harness's scripted services.
class ScanPageRun {
public:
    PageHarness run;
    std::shared_ptr<GatedSource> source;
    std::unique_ptr<MemoryDiskReader> reader;
    scan::VolumeScanDlg* page = nullptr;
    HWND hwnd = nullptr;

    explicit ScanPageRun(const std::string& archive = "a", const std::string& file = "a.img",
                         const std::string& family = "ntfs") {
        const std::wstring path = WideFixture(family, archive, file);
        auto opened = OpenReadOnlyFile(WideToUtf16(path));
        EXPECT_TRUE(opened) << archive << "/" << file;
        if (!opened) return;
        source = std::make_shared<GatedSource>(std::move(opened));
        reader = std::make_unique<MemoryDiskReader>(std::shared_ptr<const ByteSource>(source));
    }

    ~ScanPageRun() {
        if (source) source->Open();
        Close();
        TakeQuit();
    }

    // The owner for the fixture's volume at sector 0: by default NTFS, Standard mode.
    std::unique_ptr<FakeScanOwner> Owner(const std::u16string& fileSystem = u"ntfs", int mode = 1) const {
        auto owner = std::make_unique<FakeScanOwner>();
        owner->volume.m_strFileSystem = fileSystem;
        owner->volume.m_strVolumeNumber = u"0";
        owner->volume.m_strSize = u"64  MB";
        owner->volume.m_nStartSector = 0;
        owner->mode = mode;
        owner->reader = reader.get();
        return owner;
    }

    // Makes and shows the page (its worker starts as it opens).
    scan::VolumeScanDlg* Open(std::unique_ptr<FakeScanOwner> owner) {
        if (!m_services) m_services = std::make_unique<wizard::Services>(run.Services());
        page = ui::Dialog::CreateOwned(std::make_unique<scan::VolumeScanDlg>(run.app, *m_services, std::move(owner)),
                                       nullptr);
        hwnd = page ? page->Handle() : nullptr;
        if (page) page->Show(SW_SHOW);
        return page;
    }

    // Until the scan's done message has been handled.
    bool WaitForScan(DWORD timeoutMs = 60000) {
        return PumpUntil([this] { return !page->JobRunning() && page->m_bScanRunning == 0; }, timeoutMs);
    }

    // Destroys the page if it is still there (it waits for its worker and deletes itself).
    void Close() {
        if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
        PumpPending();
        page = nullptr;
        hwnd = nullptr;
    }

    std::wstring Status() const { return PageHarness::Text(hwnd, IDC_SCAN_STATUS); }
    void Command(int id) const { SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

    // The child of `parent` (null: the root item's children) labelled `text`.
    HTREEITEM Child(const std::wstring& text, HTREEITEM parent = nullptr) const {
        ui::ResultTree& tree = page->m_tree;
        if (!parent) parent = tree.GetRootItem();
        for (HTREEITEM item = tree.GetChildItem(parent); item; item = tree.GetNextSiblingItem(item))
            if (tree.GetTreeItemText(item) == text) return item;
        return nullptr;
    }

    // A left click on the item's label, as the mouse gives it (scrolled into view first).
    void ClickLabel(HTREEITEM item) const {
        TreeView_EnsureVisible(page->m_tree.Handle(), item);
        const auto rect = page->m_tree.ItemRect(item, true);
        ASSERT_TRUE(rect.has_value());
        SendClick(page->m_tree.Handle(), POINT{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2},
                  WM_LBUTTONDOWN, WM_LBUTTONUP);
    }

    // A double-click on the item's label.
    void DoubleClickLabel(HTREEITEM item) const {
        ClickLabel(item);
        const auto rect = page->m_tree.ItemRect(item, true);
        ASSERT_TRUE(rect.has_value());
        SendClick(page->m_tree.Handle(), POINT{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2},
                  WM_LBUTTONDBLCLK, WM_LBUTTONUP);
    }

private:
    std::unique_ptr<wizard::Services> m_services;
};

}  // namespace vanterra::test
