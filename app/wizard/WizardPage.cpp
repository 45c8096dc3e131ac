/*
 * Gives the wizard's pages their common look and their common way of ending. The delicate part is
 * the worker job: a question pauses it through HoldJob, done messages that arrive meanwhile are
 * queued by DeferWhileAsking, and AskHoldingJob posts them again once the answer is known. Close
 * and Exit wait for the job before they post the quit message, while Back shows the owner window
 * and destroys this one, after which a modeless page deletes itself.
 */
#include "app/wizard/WizardPage.h"

#include <atomic>

#include "app/ui/StaticText.h"
#include "engine/base/Utf16.h"

namespace vanterra::wizard {
namespace {

std::atomic<int> g_livePages{0};

struct ImageButtonLook {
    UINT image;
    const wchar_t* tooltip;
};

ImageButtonLook LookOf(WizardPage::ImageButtonKind kind) {
    switch (kind) {
    case WizardPage::ImageButtonKind::AddCustomVolume: return {160, L"Add Custom Volume entry."};
    case WizardPage::ImageButtonKind::Back: return {161, L"Back"};
    case WizardPage::ImageButtonKind::FilterEntries: return {163, L"Filter volume entries."};
    case WizardPage::ImageButtonKind::Next: return {165, L"Next"};
    case WizardPage::ImageButtonKind::Stop: return {174, L"Stop"};
    }
    return {165, L""};
}

}  // namespace

void PromptMessageSink::ShowMessage(std::u16string_view text) {
    // Copies the text unit by unit, which keeps surrogate pairs intact because wchar_t is also 16
    // bits wide on Windows.
    m_prompts.Information(nullptr, std::wstring(text.begin(), text.end()));
}

WizardPage::WizardPage(UINT templateId, CBrindleApp& app, Services& services, HWND owner)
    : Dialog(templateId, owner), m_app(app), m_services(services), m_ownerWindow(owner) {
    ++g_livePages;
}

// The bitmap and icons were loaded without LR_SHARED, so the page owns them and must free them.
// Each may be null, when loading failed or SetUpPage never ran.
WizardPage::~WizardPage() {
    if (m_header) DeleteObject(m_header);
    if (m_bigIcon) DestroyIcon(m_bigIcon);
    if (m_smallIcon) DestroyIcon(m_smallIcon);
    --g_livePages;
}

int WizardPage::LivePages() { return g_livePages.load(); }

void WizardPage::SetUpPage() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    m_bigIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    m_smallIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    if (m_bigIcon) Send(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_bigIcon));
    if (m_smallIcon) Send(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));
    SetText(m_services.settings.applicationTitle);

    m_header = static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(kHeaderBitmapId), IMAGE_BITMAP, 0, 0, 0));
    if (m_header) ui::StaticText(Item(kHeaderPictureId)).SetBitmap(m_header);

    // The tooltip window must exist before the Help button, and later AddImageButton, can register
    // with it.
    m_tips.Create(m_hwnd);
    m_help.Attach(Item(kHelpButtonId));
    m_help.SetImage(164);
    m_tips.Add(m_help.Handle(), L"Help");
}

void WizardPage::AddImageButton(int id, ImageButtonKind kind) {
    const ImageButtonLook look = LookOf(kind);
    auto button = std::make_unique<ui::ImageButton>();
    button->Attach(Item(id));
    button->SetImage(look.image);
    m_tips.Add(button->Handle(), look.tooltip);
    // Held through pointers, so a button keeps its address when the vector grows.
    m_imageButtons.push_back(std::move(button));
}

bool WizardPage::PreTranslate(MSG& message) {
    // Enter never presses the hidden default Exit and Escape never closes a page.
    return message.message == WM_KEYDOWN && (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE);
}

bool WizardPage::OnButtonClicked(int id) {
    if (id == kHelpButtonId) {
        OnHelpMenu();
        return true;
    }
    return Dialog::OnButtonClicked(id);
}

void WizardPage::ReportIncompleteFiles(const IncompleteFiles& files) {
    const std::u16string report = files.Text(u'\\');
    if (!report.empty()) m_services.prompts.Information(m_hwnd, Utf16ToWide(report));
}

void WizardPage::ReportSaveEnd(const IncompleteFiles& files, std::u16string_view ended) {
    const std::u16string end = ended.empty() ? std::u16string(u"Saving process done") : std::u16string(ended);
    // With no end text the report opens with "Saving process done, but "; with an end text such as
    // "Stopped." it opens with "Stopped. ". An empty report means no file was incomplete, and the
    // end text is then shown alone.
    const std::u16string report = files.Text(u'\\', end + (ended.empty() ? u", but " : u" "));
    if (!report.empty())
        m_services.prompts.Exclamation(m_hwnd, Utf16ToWide(report));
    else
        m_services.prompts.Information(m_hwnd, Utf16ToWide(end));
}

void WizardPage::OpenHomePage() {
    m_services.urlOpener.Open(m_hwnd, ui::kBrowserScheme + m_services.settings.homePage, SW_SHOWNORMAL);
}

void WizardPage::OnHelpMenu() {
    switch (m_help.ShowMenu()) {
    case ui::HelpMenuButton::kHelpCommand:
        m_services.urlOpener.Open(m_hwnd, ui::kBrowserScheme + m_services.settings.helpPage, SW_SHOW);
        break;
    case ui::HelpMenuButton::kHomepageCommand:
        OpenHomePage();
        break;
    case ui::HelpMenuButton::kAboutCommand:
        m_app.OnAppAbout(m_services);
        break;
    default:
        break;
    }
}

bool WizardPage::JobRunning() const {
    const ui::WorkerJob* job = PageJob();
    return job && job->Running();
}

void WizardPage::PauseJob(bool pause) {
    // Generic because the worker and the polled job are different types that share only Pause and
    // Resume. Both are switched, since the work may be waiting on either.
    const auto apply = [pause](auto& gate) {
        if (pause)
            gate.Pause();
        else
            gate.Resume();
    };
    if (ui::WorkerJob* job = PageJob()) apply(*job);
    if (Job* work = WorkJob()) apply(*work);
}

void WizardPage::HoldJob(bool hold) {
    if (hold) {
        // JobRunning() comes first because it is true only with a non-null PageJob(). A job
        // already paused is not marked as held, so the answer No does not resume it.
        m_bHeldForQuestion = JobRunning() && !PageJob()->Paused();
        if (m_bHeldForQuestion) PauseJob(true);
        return;
    }
    // Tested again because the job may have ended while the question was up.
    if (m_bHeldForQuestion && JobRunning()) PauseJob(false);
    m_bHeldForQuestion = false;
}

bool WizardPage::AskHoldingJob(const std::function<bool()>& ask) {
    // A question asked while another is up (a second close) leaves the first one's hold alone.
    if (m_bAsking) return ask();
    m_bAsking = true;
    HoldJob(true);
    const bool yes = ask();
    m_bAsking = false;
    // After Yes the job stays paused until the caller ends it.
    if (!yes) HoldJob(false);
    // A done message that came meanwhile is handled now: after No the job has gone on; after
    // Yes the page stops the job or closes, and its done handler knows which.
    for (const DeferredMessage& done : m_deferred) PostMessageW(m_hwnd, done.message, done.wParam, done.lParam);
    m_deferred.clear();
    return yes;
}

bool WizardPage::DeferWhileAsking(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_bAsking) return false;
    m_deferred.push_back({message, wParam, lParam});
    return true;
}

bool WizardPage::AskToClose(ui::IPrompts::QuestionIcon icon) {
    if (!AskHoldingJob([&] { return m_services.prompts.Question(m_hwnd, kCloseQuestion, icon); })) return false;
    m_bClosing = true;
    return true;
}

void WizardPage::OnCancel() {
    if (!AskToClose()) return;
    OpenHomePage();
    // The wait comes before the quit message because the worker's done message still needs
    // handling and the worker may still use this page.
    StopAndWaitForJobs();
    Show(SW_HIDE);
    PostQuitMessage(0);
}

void WizardPage::OnOK() {
    StopAndWaitForJobs();
    Show(SW_HIDE);
    PostQuitMessage(0);
}

void WizardPage::OnBack() {
    ShowWindow(m_ownerWindow, SW_SHOW);
    // For a modeless page this leads to OnFinalDestroy and deletes the object, so no member may be
    // used after it.
    DestroyWindow(m_hwnd);
}

void WizardPage::OnFinalDestroy() {
    // Must stay the last thing done with the object. A page that clears the flag is left to its
    // owner to destroy.
    if (m_bDeletesItself) delete this;
}

}  // namespace vanterra::wizard
