#pragma once
// A test page on the layer template that records what reaches it, for the class-library tests.

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <vector>

#include "app/ui/Dialog.h"
#include "app/ui/Messages.h"
#include "tests/ui/ui/LayerTestResource.h"

namespace vanterra::test {

class LayerPage : public ui::Dialog {
public:
    struct Click {
        WPARAM flags;
        HTREEITEM item;
    };

    explicit LayerPage(UINT templateId = IDD_LAYER_PAGE, HWND owner = nullptr) : Dialog(templateId, owner) {}

    std::vector<Click> treeClicks;
    std::vector<UINT> notifyCodes;  // every WM_NOTIFY code the page itself got
    std::vector<int> commands;      // ids of the WM_COMMANDs the page itself got
    std::vector<int> clicks;        // ids that reached OnButtonClicked
    int oks = 0;
    int cancels = 0;
    std::vector<MSG> preTranslated;
    std::vector<std::pair<UINT, WPARAM>> progress;  // WM_PROGRESS_* with wParam
    std::vector<LPARAM> progressHigh;
    std::function<void()> onInit;
    std::function<bool(MSG&)> preTranslate;

    HWND Control(int id) const { return GetDlgItem(m_hwnd, id); }

protected:
    BOOL OnInitDialog() override {
        if (onInit) onInit();
        return TRUE;
    }
    bool OnCommand(int id, int code, HWND control) override {
        commands.push_back(id);
        return Dialog::OnCommand(id, code, control);
    }
    bool OnButtonClicked(int id) override {
        clicks.push_back(id);
        return Dialog::OnButtonClicked(id);
    }
    LRESULT OnNotify(const NMHDR& header) override {
        notifyCodes.push_back(header.code);
        return 0;
    }
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        if (message == ui::WM_TREE_ITEM_CLICKED) {
            treeClicks.push_back({wParam, reinterpret_cast<HTREEITEM>(lParam)});
            result = 0;
            return true;
        }
        if (message == ui::WM_PROGRESS_POS || message == ui::WM_PROGRESS_RANGE) {
            progress.emplace_back(message, wParam);
            progressHigh.push_back(lParam);
            result = 0;
            return true;
        }
        return false;
    }
    bool PreTranslate(MSG& message) override {
        preTranslated.push_back(message);
        return preTranslate && preTranslate(message);
    }
    void OnOK() override { ++oks; }
    void OnCancel() override { ++cancels; }
};

// Makes the page visible, in front and painted, as a user would see it.
inline void ShowInFront(HWND page) {
    SetWindowPos(page, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    SetForegroundWindow(page);
    SetActiveWindow(page);
    RedrawWindow(page, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE);
}

}  // namespace vanterra::test
