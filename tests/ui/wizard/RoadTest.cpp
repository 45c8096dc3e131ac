// The whole road on the ntfs-e2e fixture, as a user walks it: the program's wizard run in
// this process with scripted prompts and pickers, from the image page through the partition
// search, the volume list and the recovery mode to the scan page, then four folders saved,
// one file saved by a double-click, and Exit. What lands on disk is compared with the rows
// of e2e.expected, which come from the fixture's source tree and sleuthkit.
//
// Runs with TZ=Asia/Kolkata (UTC+5:30 all year), so the list's local times are known.

#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/res/ImagePageIds.h"
#include "app/res/PartitionSearchIds.h"
#include "app/res/RecoveryModeIds.h"
#include "app/res/VolumeListIds.h"
#include "app/res/VolumeScanIds.h"
#include "app/scan/RecoveryModeScanOwner.h"
#include "app/scan/VolumeScanDlg.h"
#include "app/wizard/DriveParsingModes.h"
#include "app/wizard/ParceModeNtfsDlg.h"
#include "app/wizard/PopulateDriveDlg.h"
#include "app/wizard/RunWizard.h"
#include "tests/support/SavedTree.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/support/ScreenCapture.h"
#include "tests/ui/wizard/PageHarness.h"

namespace vanterra::test {
namespace {

namespace fs = std::filesystem;

const wchar_t* const kSavedFolders[] = {L"Docs", L"Names", L"Deep", L"Comp"};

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

HTREEITEM ChildNamed(ui::ResultTree& tree, HTREEITEM parent, const std::wstring& text) {
    for (HTREEITEM item = tree.GetChildItem(parent); item; item = tree.GetNextSiblingItem(item))
        if (tree.GetTreeItemText(item) == text) return item;
    return nullptr;
}

// A click on the item's label as the mouse gives it (`twice`: a double-click).
void ClickLabel(ui::ResultTree& tree, HTREEITEM item, bool twice = false) {
    TreeView_EnsureVisible(tree.Handle(), item);
    const auto rect = tree.ItemRect(item, true);
    ASSERT_TRUE(rect.has_value());
    const POINT at{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2};
    SendClick(tree.Handle(), at, WM_LBUTTONDOWN, WM_LBUTTONUP);
    if (twice) SendClick(tree.Handle(), at, WM_LBUTTONDBLCLK, WM_LBUTTONUP);
}

// A fixture disk the road opens: its place, the size the image page shows, and whether the
// partition search reads it as "GPT format".
struct RoadImage {
    const char* family;
    const char* archive;
    const char* file;
    const wchar_t* sizeText;
    bool gpt;
};
constexpr RoadImage kNtfsDisk{"ntfs-e2e", "e2e", "ntfs-e2e.vmdk", L"80", false};
constexpr RoadImage kHfsDisk{"hfsplus", "hfs", "hfs-disk.vmdk", L"24", true};

// The wizard's pages up to the scan page on the fixture, with the recovery mode `mode` (the id
// of its radio button).
std::vector<std::pair<const char*, RoadDriver::Step>> WizardSteps(PageHarness& run, int mode,
                                                                  const RoadImage& image = kNtfsDisk) {
    run.files.choices.push_back(ui::IFilePicker::Choice{WideFixture(image.family, image.archive, image.file), 1});
    return {
        {"the image page",
         [&run, mode, image] {
             auto* page = PageHarness::Visible<wizard::VhdInputDialog>();
             if (!page) return false;
             PageHarness::Click(page->Handle(), IDC_IMAGE_BROWSE);
             // The descriptor's value with its line break, as the page shows it.
             EXPECT_EQ(PageHarness::Text(page->Handle(), IDC_IMAGE_VERSION), L"1\n");
             EXPECT_EQ(PageHarness::Text(page->Handle(), IDC_IMAGE_SIZE), image.sizeText);
             PageHarness::Click(page->Handle(), IDC_IMAGE_NEXT);
             return true;
         }},
        {"the partition search",
         [&run, mode, image] {
             auto* page = PageHarness::Visible<wizard::DriveParsingModes>();
             if (!page) return false;
             EXPECT_TRUE(PageHarness::Checked(page->Handle(), IDC_SEARCH_STANDARD));
             if (image.gpt) PageHarness::Click(page->Handle(), IDC_SEARCH_GPT);
             PageHarness::Click(page->Handle(), IDC_SEARCH_NEXT);
             return true;
         }},
        {"the volume list",
         [&run, mode] {
             auto* page = PageHarness::Visible<wizard::PopulateDriveDlg>();
             if (!page) return false;
             const HWND list = GetDlgItem(page->Handle(), IDC_VOLUMES_LIST);
             if (ListView_GetItemCount(list) < 1) return false;
             wchar_t start[32] = {};
             ListView_GetItemText(list, 0, 3, start, 32);
             EXPECT_STREQ(start, L"2048");
             LVITEMW item{};
             item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
             SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
             PageHarness::Click(page->Handle(), IDC_VOLUMES_NEXT);
             return true;
         }},
        {"the recovery mode",
         [&run, mode] {
             auto* page = PageHarness::Visible<wizard::ParceModeNtfsDlg>();
             if (!page) return false;
             EXPECT_TRUE(PageHarness::Checked(page->Handle(), IDC_MODE_STANDARD));
             if (mode != IDC_MODE_STANDARD) PageHarness::Click(page->Handle(), mode);
             PageHarness::Click(page->Handle(), IDC_MODE_NEXT);
             return true;
         }},
    };
}

// Exit on the scan page the step before found.
RoadDriver::Step ExitStep(scan::VolumeScanDlg*& scanPage) {
    return [&scanPage] {
        SendMessageW(scanPage->Handle(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(scanPage->Handle(), IDOK)));
        return true;
    };
}

// Runs the wizard in this process with `steps` driven from its own loop.
void RunRoad(PageHarness& run, std::vector<std::pair<const char*, RoadDriver::Step>> steps) {
    const std::size_t count = steps.size();
    RoadDriver driver(std::move(steps));
    wizard::Services services = run.Services();
    // As the program wires it.
    run.pages.makeScanPage = [&](wizard::ParceModeNtfsDlg& owner) { return scan::MakeScanPage(run.app, services, owner); };
    driver.Start();
    EXPECT_EQ(wizard::RunWizard(run.app, services), 0);
    driver.Stop();
    EXPECT_EQ(driver.Done(), count) << "the road stopped at: " << driver.Waiting();
    EXPECT_EQ(wizard::WizardPage::LivePages(), 0);
}

TEST(Road, NtfsFromTheImagePageToSavedFolders) {
    PageHarness run;
    run.prompts.defaultAnswer = true;  // the save's "do u want to continue" questions
    const TempFolder temp("road");
    const fs::path& top = temp.Path();
    const fs::path out = top / "out";
    for (const wchar_t* folder : kSavedFolders) {
        fs::create_directories(out / folder);
        run.folders.choices.push_back((out / folder).wstring());
    }

    scan::VolumeScanDlg* scanPage = nullptr;
    auto tree = [&]() -> ui::ResultTree& { return scanPage->m_tree; };
    auto steps = WizardSteps(run, IDC_MODE_STANDARD);
    const std::vector<std::pair<const char*, RoadDriver::Step>> scanSteps = {
        {"the end of the scan",
         [&] {
             scanPage = PageHarness::Visible<scan::VolumeScanDlg>();
             if (!scanPage || scanPage->m_bScanRunning || scanPage->JobRunning()) return false;
             EXPECT_EQ(run.prompts.Count(scan::VolumeScanDlg::kCompletedText), 1);
             // The top level: sleuthkit's root in record order, deleted entries red, then the
             // parser's own folder for what it cannot place.
             std::vector<std::wstring> expected, found;
             for (const auto& row : FixtureRows("ntfs-e2e", "e2e.expected", "root")) {
                 const std::string& name = row.at(1);
                 expected.push_back(std::wstring(name.begin(), name.end()) + (row.at(2) == "deleted" ? L" (red)" : L""));
             }
             expected.push_back(L"ORPHAN_ENTRY");
             const HTREEITEM root = tree().GetRootItem();
             EXPECT_EQ(tree().GetTreeItemText(root), L"ROOT");
             for (HTREEITEM item = tree().GetChildItem(root); item; item = tree().GetNextSiblingItem(item))
                 found.push_back(tree().GetTreeItemText(item) +
                                 (tree().GetTreeItemColor(item) == ui::ResultTree::kRed ? L" (red)" : L""));
             EXPECT_EQ(found, expected);
             return true;
         }},
        {"Docs listed",
         [&] {
             const HTREEITEM docs = ChildNamed(tree(), tree().GetRootItem(), L"Docs");
             EXPECT_NE(docs, nullptr);
             if (!docs) return true;
             ClickLabel(tree(), docs);
             // The deleted dup.txt follows the live one and is red.
             std::vector<std::wstring> children;
             for (HTREEITEM item = tree().GetChildItem(docs); item; item = tree().GetNextSiblingItem(item))
                 children.push_back(tree().GetTreeItemText(item) +
                                    (tree().GetTreeItemColor(item) == ui::ResultTree::kRed ? L" (red)" : L""));
             const std::vector<std::wstring> expectedChildren = {L"ads.txt", L"frag.bin", L"small.txt",
                                                                 L"sparse.bin", L"Big", L"Nested",
                                                                 L"dup.txt", L"dup.txt (red)"};
             EXPECT_EQ(children, expectedChildren);
             // The file rows, small.txt with its time in India (11:06 UTC).
             ui::CCheckListCtrl& list = scanPage->m_list;
             std::vector<std::wstring> rows;
             std::wstring smallModified;
             for (int row = 0; row < list.Count(); ++row) {
                 rows.push_back(list.ItemText(row, 0));
                 if (list.ItemText(row, 0) == L"small.txt") smallModified = list.ItemText(row, 3);
             }
             const std::vector<std::wstring> expectedRows = {L"ads.txt", L"frag.bin", L"small.txt",
                                                             L"sparse.bin", L"dup.txt", L"dup.txt"};
             EXPECT_EQ(rows, expectedRows);
             EXPECT_EQ(smallModified, L"03/04/2021  04:36 PM");
             // Opened in the tree too, so the picture shows the deleted dup.txt in red.
             tree().ExpandTreeItem(docs, TVE_EXPAND);
             EXPECT_EQ(list.Count(), static_cast<int>(expectedRows.size()));
             EXPECT_TRUE(CaptureScreenshot(scanPage->Handle(), L"page_139_volume_scan_docs"));
             return true;
         }},
        {"four folders saved",
         [&] {
             for (const wchar_t* name : kSavedFolders) {
                 const HTREEITEM folder = ChildNamed(tree(), tree().GetRootItem(), name);
                 EXPECT_NE(folder, nullptr) << name;
                 if (!folder) continue;
                 TreeView_SelectItem(tree().Handle(), folder);
                 PageHarness::Click(scanPage->Handle(), IDC_SCAN_SAVE);
             }
             EXPECT_EQ(run.prompts.Count(L"Saving process done"), 4);
             return true;
         }},
        {"small.txt saved by a double-click",
         [&] {
             const HTREEITEM docs = ChildNamed(tree(), tree().GetRootItem(), L"Docs");
             const HTREEITEM small = docs ? ChildNamed(tree(), docs, L"small.txt") : nullptr;
             EXPECT_NE(small, nullptr);
             if (small) ClickLabel(tree(), small, true);
             return true;
         }},
        {"Exit", ExitStep(scanPage)},
    };
    steps.insert(steps.end(), scanSteps.begin(), scanSteps.end());
    RunRoad(run, std::move(steps));

    // Four folders chosen, none asked for by the double-click.
    EXPECT_EQ(run.folders.titles.size(), 4u);

    // Exactly the expected tree: nothing beside out, no stream file, the deleted copy, the
    // deep path, bytes and times.
    std::set<std::string> beside;
    for (const auto& path : PathsUnder(top))
        if (path.rfind("out/", 0) != 0 && path != "out") beside.insert(path);
    EXPECT_TRUE(beside.empty()) << beside.size() << " paths outside out, e.g. " << *beside.begin();
    ExpectSavedTreeAsExpected(out);
}

TEST(Road, DeepModeHuntsTheWholeVolume) {
    PageHarness run;
    scan::VolumeScanDlg* scanPage = nullptr;
    auto steps = WizardSteps(run, IDC_MODE_DEEP);
    steps.push_back({"the end of the hunt", [&] {
                         scanPage = PageHarness::Visible<scan::VolumeScanDlg>();
                         if (!scanPage || scanPage->m_bScanRunning || scanPage->JobRunning()) return false;
                         EXPECT_EQ(run.prompts.Count(scan::VolumeScanDlg::kCompletedText), 1);
                         // Records in disk order, each file under the last folder before it:
                         // both copies of dup.txt are found, the deleted one red.
                         int live = 0, deleted = 0;
                         ui::ResultTree& tree = scanPage->m_tree;
                         std::vector<HTREEITEM> stack{tree.GetRootItem()};
                         while (!stack.empty()) {
                             const HTREEITEM item = stack.back();
                             stack.pop_back();
                             tree.ExpandTreeItem(item, TVE_EXPAND);
                             for (HTREEITEM child = tree.GetChildItem(item); child; child = tree.GetNextSiblingItem(child)) {
                                 if (tree.GetTreeItemText(child) == L"dup.txt")
                                     ++(tree.GetTreeItemColor(child) == ui::ResultTree::kRed ? deleted : live);
                                 stack.push_back(child);
                             }
                         }
                         EXPECT_EQ(live, 1);
                         EXPECT_EQ(deleted, 1);
                         SendMessageW(scanPage->Handle(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                      reinterpret_cast<LPARAM>(GetDlgItem(scanPage->Handle(), IDOK)));
                         return true;
                     }});
    RunRoad(run, std::move(steps));
}

// The HFS+ volume of a GPT disk: Standard reads the catalog, where a freed leaf's old.txt is
// gone; Back, then Deep finds it; names/ is saved and compared with hfs.expected.
TEST(Road, HfsStandardThenDeepFindsTheFreedFile) {
    PageHarness run;
    run.prompts.defaultAnswer = true;  // the save's question
    const TempFolder temp("road-hfs");
    const fs::path out = temp.Path() / "out";
    fs::create_directories(out / "names");
    run.folders.choices.push_back((out / "names").wstring());

    scan::VolumeScanDlg* scanPage = nullptr;
    auto topNames = [&] {
        std::vector<std::wstring> names;
        ui::ResultTree& tree = scanPage->m_tree;
        for (HTREEITEM item = tree.GetChildItem(tree.GetRootItem()); item; item = tree.GetNextSiblingItem(item))
            names.push_back(tree.GetTreeItemText(item));
        return names;
    };
    auto scanEnded = [&] {
        scanPage = PageHarness::Visible<scan::VolumeScanDlg>();
        return scanPage && !scanPage->m_bScanRunning && !scanPage->JobRunning();
    };
    auto steps = WizardSteps(run, IDC_MODE_STANDARD, kHfsDisk);
    const std::vector<std::pair<const char*, RoadDriver::Step>> scanSteps = {
        {"the end of the standard scan",
         [&] {
             if (!scanEnded()) return false;
             EXPECT_EQ(PageHarness::Text(scanPage->Handle(), IDC_SCAN_STATUS), L"Scanning process Done.");
             EXPECT_EQ(run.prompts.Count(scan::VolumeScanDlg::kCompletedText), 0);
             const std::vector<std::wstring> expected = {L"a5000.bin", L"big3m.bin", L"deep", L"empty.txt", L"names"};
             EXPECT_EQ(topNames(), expected);
             PageHarness::Click(scanPage->Handle(), IDC_SCAN_BACK);
             return true;
         }},
        {"the recovery mode, Deep",
         [&] {
             auto* page = PageHarness::Visible<wizard::ParceModeNtfsDlg>();
             if (!page) return false;
             PageHarness::Click(page->Handle(), IDC_MODE_DEEP);
             PageHarness::Click(page->Handle(), IDC_MODE_NEXT);
             return true;
         }},
        {"the end of the deep scan, names saved",
         [&] {
             if (!scanEnded()) return false;
             EXPECT_EQ(PageHarness::Text(scanPage->Handle(), IDC_SCAN_STATUS), L"Scanning process Done.");
             const std::vector<std::wstring> expected = {L"a5000.bin", L"big3m.bin", L"deep", L"empty.txt", L"names",
                                                         L"old.txt"};
             EXPECT_EQ(topNames(), expected);
             ui::ResultTree& tree = scanPage->m_tree;
             const HTREEITEM names = ChildNamed(tree, tree.GetRootItem(), L"names");
             EXPECT_NE(names, nullptr);
             if (!names) return true;
             TreeView_SelectItem(tree.Handle(), names);
             PageHarness::Click(scanPage->Handle(), IDC_SCAN_SAVE);
             EXPECT_EQ(run.prompts.Count(L"Saving process done"), 1);
             return true;
         }},
        {"Exit", ExitStep(scanPage)},
    };
    steps.insert(steps.end(), scanSteps.begin(), scanSteps.end());
    RunRoad(run, std::move(steps));
    ExpectSavedRows(out, "hfsplus", "hfs.expected", [](const SavedRow& row) { return row.top == "names"; });
}

}  // namespace
}  // namespace vanterra::test
