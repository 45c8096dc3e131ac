#pragma once
// A road through the program's wizard, run in this process with scripted prompts and pickers:
// steps driven from a timer inside the wizard's own message loop, the pages up to the scan page
// on a fixture disk, and clicks on the scan page's tree as the mouse gives them.

#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/raw/RawRecoveryDialog.h"
#include "app/res/ImagePageIds.h"
#include "app/res/PartitionSearchIds.h"
#include "app/res/RecoveryModeIds.h"
#include "app/res/VolumeScanIds.h"
#include "app/res/VolumeListIds.h"
#include "app/scan/RecoveryModeScanOwner.h"
#include "app/scan/VolumeScanDlg.h"
#include "app/scan/advanceOptions.h"
#include "app/wizard/DriveParsingModes.h"
#include "app/wizard/ParceModeNtfsDlg.h"
#include "app/wizard/PopulateDriveDlg.h"
#include "app/wizard/RunWizard.h"
#include "tests/ui/support/ScreenCapture.h"
#include "tests/ui/support/PageHarness.h"

namespace vanterra::test {

// The steps of the walk, each run from a timer inside the wizard's own message loop once the
// page it needs is there. A step returns false while it must wait.
class RoadDriver {
public:
    using Step = std::function<bool()>;

    explicit RoadDriver(std::vector<std::pair<const char*, Step>> steps) : m_steps(std::move(steps)) {}

    void Start() {
        s_driver = this;
        m_started = std::chrono::steady_clock::now();
        m_timer = SetTimer(nullptr, 0, 30, &RoadDriver::Tick);
    }
    void Stop() {
        if (m_timer) KillTimer(nullptr, m_timer);
        m_timer = 0;
        s_driver = nullptr;
    }
    std::size_t Done() const { return m_next; }
    const char* Waiting() const { return m_next < m_steps.size() ? m_steps[m_next].first : "nothing"; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        RoadDriver* driver = s_driver;
        if (!driver || driver->m_inStep) return;
        driver->m_inStep = true;
        if (driver->m_next < driver->m_steps.size()) {
            SCOPED_TRACE(driver->m_steps[driver->m_next].first);
            if (driver->m_steps[driver->m_next].second()) ++driver->m_next;
            if (testing::Test::HasFatalFailure() ||
                std::chrono::steady_clock::now() - driver->m_started > std::chrono::minutes(3)) {
                ADD_FAILURE() << "the road stops at: " << driver->Waiting();
                driver->Abandon();
            }
        }
        driver->m_inStep = false;
    }
    // Ends the wizard where it stands, so the test reports instead of hanging.
    void Abandon() {
        m_next = m_steps.size() + 1;
        PostQuitMessage(0);
    }

    static inline RoadDriver* s_driver = nullptr;
    std::vector<std::pair<const char*, Step>> m_steps;
    std::size_t m_next = 0;
    bool m_inStep = false;
    UINT_PTR m_timer = 0;
    std::chrono::steady_clock::time_point m_started;
};

inline HTREEITEM ChildNamed(ui::ResultTree& tree, HTREEITEM parent, const std::wstring& text) {
    for (HTREEITEM item = tree.GetChildItem(parent); item; item = tree.GetNextSiblingItem(item))
        if (tree.GetTreeItemText(item) == text) return item;
    return nullptr;
}

// The texts of a folder's children in tree order, a deleted one's marked " (red)".
inline std::vector<std::wstring> ChildTexts(ui::ResultTree& tree, HTREEITEM parent) {
    std::vector<std::wstring> texts;
    for (HTREEITEM item = tree.GetChildItem(parent); item; item = tree.GetNextSiblingItem(item))
        texts.push_back(tree.GetTreeItemText(item) + (tree.GetTreeItemColor(item) == ui::ResultTree::kRed ? L" (red)" : L""));
    return texts;
}

// A click on the item's label as the mouse gives it (`twice`: a double-click).
inline void ClickLabel(ui::ResultTree& tree, HTREEITEM item, bool twice = false) {
    TreeView_EnsureVisible(tree.Handle(), item);
    const auto rect = tree.ItemRect(item, true);
    ASSERT_TRUE(rect.has_value());
    const POINT at{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2};
    SendClick(tree.Handle(), at, WM_LBUTTONDOWN, WM_LBUTTONUP);
    if (twice) SendClick(tree.Handle(), at, WM_LBUTTONDBLCLK, WM_LBUTTONUP);
}

// Save on each top-level folder of `names` in turn, each selected first (the folder picker
// answers each with its next choice).
inline void SaveTopFolders(scan::VolumeScanDlg& page, std::span<const wchar_t* const> names) {
    ui::ResultTree& tree = page.m_tree;
    for (const wchar_t* name : names) {
        const HTREEITEM folder = ChildNamed(tree, tree.GetRootItem(), name);
        EXPECT_NE(folder, nullptr) << name;
        if (!folder) continue;
        TreeView_SelectItem(tree.Handle(), folder);
        PageHarness::Click(page.Handle(), IDC_SCAN_SAVE);
    }
}

// Exit on a page, as its button sends it.
inline void ClickExit(HWND page) {
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, IDOK)));
}

// The disk a road starts from: the fixture's image, the size the image page shows for it, and
// the volume the road takes (by the start sector the volume list shows).
struct RoadDisk {
    std::string family, archive, file;
    std::wstring sizeMb;
    std::wstring startSector;
    std::wstring fileSystem = {};  // the name the volume list must give it, when set
    bool gpt = false;              // the partition search reads its table as "GPT format"
};

// The volume list and the recovery mode: the volume of `disk` with the recovery mode `mode` (the
// id of its radio button). A road that goes Back to the volume list takes another volume so.
inline std::vector<std::pair<const char*, RoadDriver::Step>> VolumeSteps(const RoadDisk& disk, int mode) {
    return {
        {"the volume list",
         [disk] {
             auto* page = PageHarness::Visible<wizard::PopulateDriveDlg>();
             if (!page) return false;
             const HWND list = GetDlgItem(page->Handle(), IDC_VOLUMES_LIST);
             const int rows = ListView_GetItemCount(list);
             int row = -1;
             for (int k = 0; k < rows && row < 0; ++k) {
                 wchar_t start[32] = {};
                 ListView_GetItemText(list, k, 3, start, 32);
                 if (disk.startSector == start) row = k;
             }
             if (row < 0) return false;
             if (!disk.fileSystem.empty()) {
                 wchar_t name[32] = {};
                 ListView_GetItemText(list, row, 1, name, 32);
                 EXPECT_EQ(disk.fileSystem, name);
             }
             LVITEMW item{};
             item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
             SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
             PageHarness::Click(page->Handle(), IDC_VOLUMES_NEXT);
             return true;
         }},
        {"the recovery mode",
         [mode] {
             auto* page = PageHarness::Visible<wizard::ParceModeNtfsDlg>();
             if (!page) return false;
             EXPECT_TRUE(PageHarness::Checked(page->Handle(), IDC_MODE_STANDARD));
             if (mode != IDC_MODE_STANDARD) PageHarness::Click(page->Handle(), mode);
             PageHarness::Click(page->Handle(), IDC_MODE_NEXT);
             return true;
         }},
    };
}

// The partition search: the partition table (as "GPT format" when `gpt`), then Next.
inline std::pair<const char*, RoadDriver::Step> PartitionSearchStep(bool gpt = false) {
    return {"the partition search", [gpt] {
                auto* page = PageHarness::Visible<wizard::DriveParsingModes>();
                if (!page) return false;
                EXPECT_TRUE(PageHarness::Checked(page->Handle(), IDC_SEARCH_STANDARD));
                if (gpt) PageHarness::Click(page->Handle(), IDC_SEARCH_GPT);
                PageHarness::Click(page->Handle(), IDC_SEARCH_NEXT);
                return true;
            }};
}

// The wizard's pages up to the scan page: the image page on `disk` (or `image`, a copy of it),
// the partition search, then VolumeSteps.
inline std::vector<std::pair<const char*, RoadDriver::Step>> WizardSteps(PageHarness& run, const RoadDisk& disk,
                                                                          int mode, std::wstring image = {}) {
    if (image.empty()) image = WideFixture(disk.family, disk.archive, disk.file);
    run.files.choices.push_back(ui::IFilePicker::Choice{image, 1});
    std::vector<std::pair<const char*, RoadDriver::Step>> steps = {
        {"the image page",
         [disk] {
             auto* page = PageHarness::Visible<wizard::VhdInputDialog>();
             if (!page) return false;
             PageHarness::Click(page->Handle(), IDC_IMAGE_BROWSE);
             // The descriptor's value with its line break, as the page shows it.
             EXPECT_EQ(PageHarness::Text(page->Handle(), IDC_IMAGE_VERSION), L"1\n");
             EXPECT_EQ(PageHarness::Text(page->Handle(), IDC_IMAGE_SIZE), disk.sizeMb);
             PageHarness::Click(page->Handle(), IDC_IMAGE_NEXT);
             return true;
         }},
        PartitionSearchStep(disk.gpt),
    };
    for (auto& step : VolumeSteps(disk, mode)) steps.push_back(std::move(step));
    return steps;
}

// Runs the wizard in this process with `steps` driven from its own loop.
inline void RunRoad(PageHarness& run, std::vector<std::pair<const char*, RoadDriver::Step>> steps) {
    const std::size_t count = steps.size();
    RoadDriver driver(std::move(steps));
    wizard::Services services = run.Services();
    // As the program wires it.
    run.pages.makeScanPage = [&](wizard::ParceModeNtfsDlg& owner) { return scan::MakeScanPage(run.app, services, owner); };
    run.pages.makeAdvancedOptionsPage = [&](wizard::ParceModeNtfsDlg& owner) {
        return scan::MakeAdvancedOptionsPage(run.app, services, owner);
    };
    run.pages.makeRawRecoveryPage = [&](wizard::PopulateDriveDlg& owner) {
        return raw::MakeRawRecoveryPage(run.app, services, owner);
    };
    driver.Start();
    EXPECT_EQ(wizard::RunWizard(run.app, services), 0);
    driver.Stop();
    EXPECT_EQ(driver.Done(), count) << "the road stopped at: " << driver.Waiting();
    EXPECT_EQ(wizard::WizardPage::LivePages(), 0);
}

}  // namespace vanterra::test
