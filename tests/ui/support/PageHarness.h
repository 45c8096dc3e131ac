#pragma once
// A wizard run in the test process: scripted prompts and pickers, a fresh application object
// and the image page made modeless, with helpers that drive the pages as a user would.

#include <windows.h>
#include <commctrl.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ui/Settings.h"
#include "app/wizard/CBrindleApp.h"
#include "app/wizard/PageFactory.h"
#include "app/wizard/Services.h"
#include "app/wizard/VhdInputDialog.h"
#include "app/wizard/WizardPage.h"
#include "engine/base/Utf16.h"
#include "engine/disk/ExportOutput.h"
#include "tests/support/Fixture.h"
#include "tests/ui/support/FakePickers.h"
#include "tests/ui/support/FakePrompts.h"
#include "tests/ui/support/UiTestSupport.h"

namespace vanterra::test {

// FakePrompts that also notes whether the owner was visible when the box came.
class PagePrompts : public FakePrompts {
public:
    std::vector<bool> ownerVisible;
    // Runs while a notice is up (information or plain): what the page shows under it.
    std::function<void(const std::wstring&)> whileShown;
    void Information(HWND owner, const std::wstring& text) override {
        ownerVisible.push_back(owner && IsWindowVisible(owner));
        FakePrompts::Information(owner, text);
        if (whileShown) whileShown(text);
    }
    void Plain(HWND owner, const std::wstring& text) override {
        FakePrompts::Plain(owner, text);
        if (whileShown) whileShown(text);
    }
    // Runs while a Yes/No question is up, before its answer is taken: the user reading it. A
    // test pumps messages here to see what the page does meanwhile.
    std::function<void(const std::wstring&)> whileAsked;
    bool Question(HWND owner, const std::wstring& text, QuestionIcon icon) override {
        if (whileAsked) whileAsked(text);
        return FakePrompts::Question(owner, text, icon);
    }
    int Count(const std::wstring& text) const {
        int n = 0;
        for (const auto& box : boxes) n += box.text == text ? 1 : 0;
        return n;
    }
};

inline std::wstring WideFixture(const std::string& family, const std::string& archive, const std::string& file) {
    const std::string path = FixturePath(family, archive, file);
    std::wstring wide(path.begin(), path.end());
    // Under Wine the fixture folder is given as a Z: path with forward slashes.
    for (auto& c : wide)
        if (c == L'/') c = L'\\';
    return wide;
}

// Drains a quit message the page under test posted, so it does not end later loops; true
// when there was one.
inline bool TakeQuit() {
    MSG message;
    bool found = false;
    while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) found = true;
    return found;
}

class PageHarness {
public:
    PagePrompts prompts;
    FakeFilePicker files;
    FakeFolderPicker folders;
    FakeUrlOpener urls;
    ui::Settings settings;
    std::unique_ptr<IExportFileMaker> systemFiles = SystemExportFileMaker();
    IExportFileMaker* exportFiles = systemFiles.get();
    wizard::PageFactory pages;
    wizard::PromptMessageSink readerMessages{prompts};
    wizard::CBrindleApp app;

    wizard::Services Services() { return {prompts, files, folders, urls, settings, *exportFiles, pages, readerMessages}; }

    // Makes the image page (modeless, hidden until shown).
    wizard::VhdInputDialog& OpenImagePage() {
        m_services = std::make_unique<wizard::Services>(Services());
        m_imagePage = std::make_unique<wizard::VhdInputDialog>(app, *m_services);
        EXPECT_TRUE(m_imagePage->Create());
        m_imagePage->Show(SW_SHOW);
        return *m_imagePage;
    }
    wizard::VhdInputDialog& ImagePage() { return *m_imagePage; }
    wizard::Services& Svc() { return *m_services; }

    ~PageHarness() {
        // The later pages are owned by the image page's window and go with it.
        if (m_imagePage && m_imagePage->Handle()) DestroyWindow(m_imagePage->Handle());
        PumpPending();
        TakeQuit();
    }

    // Browse on the image page with "Dynamic Disk", choosing `path` under filter `filter`.
    void Browse(const std::wstring& path, int filter = 1) {
        files.choices.push_back(ui::IFilePicker::Choice{path, filter});
        Click(m_imagePage->Handle(), 1106);
    }

    // A click on an enabled control, as the mouse gives it.
    static void Click(HWND page, int id) {
        const HWND control = GetDlgItem(page, id);
        ASSERT_NE(control, nullptr) << id;
        ASSERT_TRUE(IsWindowEnabled(control)) << "control " << id << " is disabled";
        SendMessageW(control, BM_CLICK, 0, 0);
    }

    // The visible page of type Page on this thread (the one the user sees).
    template <class Page>
    static Page* Visible() {
        struct Search {
            Page* found = nullptr;
        } search;
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND window, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                if (!IsWindowVisible(window)) return TRUE;
                if (auto* page = dynamic_cast<Page*>(ui::Dialog::FromHandle(window))) {
                    s->found = page;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    static std::wstring Text(HWND page, int id) { return ui::Window(GetDlgItem(page, id)).Text(); }
    static void SetText(HWND page, int id, const std::wstring& text) {
        SendMessageW(GetDlgItem(page, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    static bool Visible(HWND page, int id) { return IsWindowVisible(GetDlgItem(page, id)) != FALSE; }
    static bool Shown(HWND page, int id) {
        return (GetWindowLongW(GetDlgItem(page, id), GWL_STYLE) & WS_VISIBLE) != 0;
    }
    static bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }
    static bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }

private:
    std::unique_ptr<wizard::Services> m_services;
    std::unique_ptr<wizard::VhdInputDialog> m_imagePage;
};

}  // namespace vanterra::test
