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
#include <set>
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

// Exit on the scan page, as its button sends it.
void ClickExit(scan::VolumeScanDlg& page) {
    SendMessageW(page.Handle(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page.Handle(), IDOK)));
}

// The wizard's pages up to the scan page on an 80 MiB disk whose volume starts at sector 2048
// (the ntfs-e2e fixture unless `image` names another), with the recovery mode `mode` (the id
// of its radio button); the volume list must name the volume `fileSystem` when that is given.
std::vector<std::pair<const char*, RoadDriver::Step>> WizardSteps(
    PageHarness& run, int mode, const std::wstring& image = WideFixture("ntfs-e2e", "e2e", "ntfs-e2e.vmdk"),
    const wchar_t* fileSystem = nullptr) {
    run.files.choices.push_back(ui::IFilePicker::Choice{image, 1});
    return {
        {"the image page",
         [&run, mode] {
             auto* page = PageHarness::Visible<wizard::VhdInputDialog>();
             if (!page) return false;
             PageHarness::Click(page->Handle(), IDC_IMAGE_BROWSE);
             // The descriptor's value with its line break, as the page shows it.
             EXPECT_EQ(PageHarness::Text(page->Handle(), IDC_IMAGE_VERSION), L"1\n");
             EXPECT_EQ(PageHarness::Text(page->Handle(), IDC_IMAGE_SIZE), L"80");
             PageHarness::Click(page->Handle(), IDC_IMAGE_NEXT);
             return true;
         }},
        {"the partition search",
         [&run, mode] {
             auto* page = PageHarness::Visible<wizard::DriveParsingModes>();
             if (!page) return false;
             EXPECT_TRUE(PageHarness::Checked(page->Handle(), IDC_SEARCH_STANDARD));
             PageHarness::Click(page->Handle(), IDC_SEARCH_NEXT);
             return true;
         }},
        {"the volume list",
         [&run, mode, fileSystem] {
             auto* page = PageHarness::Visible<wizard::PopulateDriveDlg>();
             if (!page) return false;
             const HWND list = GetDlgItem(page->Handle(), IDC_VOLUMES_LIST);
             if (ListView_GetItemCount(list) < 1) return false;
             wchar_t start[32] = {};
             ListView_GetItemText(list, 0, 3, start, 32);
             EXPECT_STREQ(start, L"2048");
             if (fileSystem) {
                 wchar_t name[32] = {};
                 ListView_GetItemText(list, 0, 1, name, 32);
                 EXPECT_STREQ(name, fileSystem);
             }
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
        {"Exit",
         [&] {
             ClickExit(*scanPage);
             return true;
         }},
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
                         ClickExit(*scanPage);
                         return true;
                     }});
    RunRoad(run, std::move(steps));
}

// The ext road disk: the one ext4 volume of an MBR disk, whose tree the expected files give
// (the source tree's files in ext4.expected, the saved folders' bytes and times in
// road.expected). Standard is its only mode; Save on "ROOT" saves the whole volume.
TEST(Road, ExtFromTheVolumeListToTheWholeVolumeSaved) {
    PageHarness run;
    run.prompts.defaultAnswer = true;
    const TempFolder temp("road-ext");
    const fs::path out = temp.Path() / "out";
    fs::create_directories(out);
    run.folders.choices.push_back(out.wstring());

    scan::VolumeScanDlg* scanPage = nullptr;
    auto tree = [&]() -> ui::ResultTree& { return scanPage->m_tree; };
    auto steps = WizardSteps(run, IDC_MODE_STANDARD, WideFixture("ext", "road", "ext-disk.vmdk"), L"extX");
    const std::vector<std::pair<const char*, RoadDriver::Step>> scanSteps = {
        {"the end of the scan",
         [&] {
             scanPage = PageHarness::Visible<scan::VolumeScanDlg>();
             if (!scanPage || scanPage->m_bScanRunning || scanPage->JobRunning()) return false;
             EXPECT_EQ(run.prompts.Count(L"done.."), 1);
             EXPECT_EQ(tree().GetTreeItemText(tree().GetRootItem()), L"ROOT");
             // ROOT's files in the list, readme.txt's time in India (07:08 UTC).
             ClickLabel(tree(), tree().GetRootItem());
             ui::CCheckListCtrl& list = scanPage->m_list;
             std::wstring readmeModified;
             for (int row = 0; row < list.Count(); ++row)
                 if (list.ItemText(row, 0) == L"readme.txt") readmeModified = list.ItemText(row, 3);
             EXPECT_EQ(readmeModified, L"05/06/1999  12:38 PM");
             return true;
         }},
        {"d1 opened",
         [&] {
             const HTREEITEM d1 = ChildNamed(tree(), tree().GetRootItem(), L"d1");
             EXPECT_NE(d1, nullptr);
             if (!d1) return true;
             tree().ExpandTreeItem(d1, TVE_EXPAND);
             EXPECT_NE(ChildNamed(tree(), d1, L"k1000.bin"), nullptr);
             return true;
         }},
        {"ROOT saved",
         [&] {
             TreeView_SelectItem(tree().Handle(), tree().GetRootItem());
             PageHarness::Click(scanPage->Handle(), IDC_SCAN_SAVE);
             EXPECT_EQ(run.prompts.Count(L"Saving process done"), 1);
             return true;
         }},
        {"k1000.bin saved by a double-click",
         [&] {
             const HTREEITEM d1 = ChildNamed(tree(), tree().GetRootItem(), L"d1");
             const HTREEITEM k1000 = d1 ? ChildNamed(tree(), d1, L"k1000.bin") : nullptr;
             EXPECT_NE(k1000, nullptr);
             if (k1000) ClickLabel(tree(), k1000, true);
             EXPECT_EQ(run.prompts.Count(L"file is dumped in path  :  " + (out / "k1000.bin").wstring() + L"   "), 1);
             return true;
         }},
        {"Exit",
         [&] {
             ClickExit(*scanPage);
             return true;
         }},
    };
    steps.insert(steps.end(), scanSteps.begin(), scanSteps.end());
    RunRoad(run, std::move(steps));
    EXPECT_EQ(run.folders.titles.size(), 1u);

    // The exact path set: the source tree's files (the backslash made safe), the links, the
    // folders, and the double-clicked file beside them.
    std::set<std::string> expected = {"lost+found", "fastlink", "slowlink", "emptydir", "d1", "big", "k1000.bin"};
    for (const auto& row : FixtureRows("ext", "ext4.expected", "source"))
        if (row.at(0) == "src") expected.insert(row.at(3) == "back\\slash.txt" ? "back_slash.txt" : row.at(3));
    EXPECT_EQ(PathsUnder(out), expected);
    for (const auto& row : SavedRows("ext", "road.expected")) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(Sha256Of(out / fs::path(row.path)), row.sha256);
        EXPECT_EQ(ModificationTicks(out / fs::path(row.path)), row.mtime);
    }
    EXPECT_EQ(Sha256Of(out / "k1000.bin"), Sha256Of(out / "d1" / "k1000.bin"));
    EXPECT_EQ(ModificationTicks(out / "k1000.bin"), ModificationTicks(out / "d1" / "k1000.bin"));
    EXPECT_EQ(ModificationTicks(out / "readme.txt"), 116444736000000000ull + 925974489ull * 10000000ull);
}

}  // namespace
}  // namespace vanterra::test
