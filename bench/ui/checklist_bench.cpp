// Times one click on the check-box list's header box (tick or clear every row) with 10^4 and
// 10^5 rows and prints the ratio: the click should cost time linear in the rows, so about 10.
// Each size: the rows are filled with redraw off, one click as a warm-up, then the median of
// 5 clicks. A click is the mouse's button down and up on the header item, as the UI tests give
// it, and the repaint it causes.

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/ui/CCheckListCtrl.h"
#include "app/ui/Dialog.h"

namespace {

constexpr UINT kPageTemplate = 950;
constexpr int kListId = 1268;
constexpr int kRuns = 5;

class BenchPage : public vanterra::ui::Dialog {
public:
    BenchPage() : Dialog(kPageTemplate) {}
};

void PumpPending() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) vanterra::ui::Dialog::RouteMessage(message);
}

void Fill(vanterra::ui::CCheckListCtrl& list, int rows) {
    list.SetRedraw(false);
    list.DeleteAllItems();
    for (int row = 0; row < rows; ++row) list.InsertItem(row, L"row " + std::to_wstring(row));
    list.SetRedraw(true);
    list.SyncHeader();
    PumpPending();
}

// One header click on the box column, until the list has repainted; in seconds.
double TimeClick(vanterra::ui::CCheckListCtrl& list) {
    const RECT item = list.Header().ItemRect(0);
    const LPARAM where = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    const HWND header = list.Header().Handle();
    const auto start = std::chrono::steady_clock::now();
    SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, where);
    SendMessageW(header, WM_LBUTTONUP, 0, where);
    UpdateWindow(list.Handle());
    PumpPending();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double MedianClick(vanterra::ui::CCheckListCtrl& list, int rows) {
    Fill(list, rows);
    TimeClick(list);  // warm-up
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) times.push_back(TimeClick(list));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);

    BenchPage page;
    if (!page.Create()) {
        std::fprintf(stderr, "the bench page could not be made\n");
        return 1;
    }
    page.Show(SW_SHOW);
    vanterra::ui::CCheckListCtrl list;
    list.Attach(page.Item(kListId));
    list.SetExtendedStyle(LVS_EX_INFOTIP | LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES);
    list.InsertColumn(0, L"File(s) List", 200);
    list.InsertColumn(1, L"Size", 100);
    list.Init();
    PumpPending();

    std::printf("rows seconds\n");
    const int sizes[] = {10000, 100000};
    double seconds[2] = {};
    for (int i = 0; i < 2; ++i) {
        seconds[i] = MedianClick(list, sizes[i]);
        std::printf("%d %.4f\n", sizes[i], seconds[i]);
        std::fflush(stdout);
    }
    std::printf("ratio %.2f (linear: about 10)\n", seconds[0] > 0 ? seconds[1] / seconds[0] : 0.0);
    DestroyWindow(page.Handle());
    return 0;
}
