#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/ui/Dialog.h"
#include "app/ui/HelpMenuButton.h"
#include "app/ui/ImageButton.h"
#include "app/ui/ToolTip.h"
#include "app/ui/WorkerJob.h"
#include "app/wizard/CBrindleApp.h"
#include "app/wizard/Services.h"
#include "engine/scan/SaveWalk.h"

namespace vanterra::wizard {

// What every wizard page shares: its set-up (icon, caption, header picture, image buttons
// with tooltips, the Help menu), the Enter/Escape rule, the close question, Exit, Back and
// the self-deletion of modeless pages.
class WizardPage : public ui::Dialog {
public:
    // The id the header picture has on every page.
    static constexpr int kHeaderPictureId = 1300;
    static constexpr int kHelpButtonId = 1326;
    static constexpr UINT kHeaderBitmapId = 158;
    static constexpr UINT kIconId = 128;

    static constexpr wchar_t kCloseQuestion[] = L"Do you want to Close Application ?";
    // The paths named in the report after a save whose files did not all come out whole.
    static constexpr std::size_t kReportedPaths = 5;

    // Image and tooltip of each kind of image button.
    enum class ImageButtonKind { AddCustomVolume, Back, FilterEntries, Next, Stop };

    WizardPage(UINT templateId, CBrindleApp& app, Services& services, HWND owner);
    ~WizardPage() override;

    // Pages alive in this process (made and not yet deleted): a page that outlives the end of
    // the program or its own Back shows here.
    static int LivePages();

    CBrindleApp& App() const { return m_app; }
    // The page's job was started and has not ended yet.
    virtual bool JobRunning() const;
    const ui::ToolTip& Tips() const { return m_tips; }

protected:
    // The shared set-up; each page's OnInitDialog calls it first.
    void SetUpPage();
    void AddImageButton(int id, ImageButtonKind kind);
    // The status line `id` shows its whole text where the pointer rests: a text (a path) may be
    // longer than the line, which then shows its end.
    void ShowWholeTextOnHover(int id) { m_tips.AddShowingItsText(Item(id)); }

    bool PreTranslate(MSG& message) override;
    // Help, then Exit and Close; a page handles its own buttons first and passes the rest here.
    bool OnButtonClicked(int id) override;

    // The Help menu's choice: the help page, the home page or the About box.
    void OnHelpMenu();
    void OpenHomePage();

    // Close (IDCANCEL): the question, then on Yes the home page and the end of the program.
    void OnCancel() override;
    // Exit (IDOK): the end of the program.
    void OnOK() override;
    // Back: show the page before, then this page goes (and deletes itself).
    virtual void OnBack();

    // Stops the page's worker, if one runs, and waits until it has ended and its done message
    // was handled, so nothing the worker uses goes away under it.
    virtual void StopAndWaitForJobs() {}

    // Asks a question that may end the page's job (close, Stop) with the job held: a running
    // worker waits at its next check while the question is up, and its done message waits for
    // the answer, so no box lands on top of the question. `ask` returns the answer. On No the
    // job goes on; on Yes the page is closing or stopping and the caller ends the job. Either
    // way a done message that came meanwhile is handled after the answer.
    bool AskHoldingJob(const std::function<bool()>& ask);
    // The worker of the page's job, when the page runs one (null when it has none).
    virtual ui::WorkerJob* PageJob() const { return nullptr; }
    // The job the work polls besides the worker's own (a parser's, the volume finder's), or null.
    virtual Job* WorkJob() const { return nullptr; }
    // Pauses or resumes the page's job, and the job its work polls.
    void PauseJob(bool pause);
    // A page's done handler calls this first: true when the message must wait for the answer
    // to a question that is up (it comes again after No).
    bool DeferWhileAsking(UINT message, WPARAM wParam, LPARAM lParam);
    // The close question, asked holding the job; true on Yes, and the page is then closing.
    bool AskToClose(ui::IPrompts::QuestionIcon icon = ui::IPrompts::QuestionIcon::Question);
    // Yes was answered to the close question: the job's end shows no box any more.
    bool Closing() const { return m_bClosing; }
    // Modeless pages delete themselves when their window goes.
    void OnFinalDestroy() override;

    // After a save whose files did not all come out whole: the count and the first paths.
    void ReportIncompleteFiles(const IncompleteFiles& files);
    // The end of a save, in one box: "Saving process done" when every file came out whole,
    // else that it ended and which files did not, with the exclamation icon. A save that ended
    // otherwise (stopped) gives its own end text in place of "Saving process done".
    void ReportSaveEnd(const IncompleteFiles& files, std::u16string_view ended = {});

    // The page before this one (its owner window).
    HWND OwnerWindow() const { return m_ownerWindow; }

    CBrindleApp& m_app;
    Services& m_services;
    ui::ToolTip m_tips;
    ui::HelpMenuButton m_help;
    // Modeless pages delete themselves; the image page lives on the start-up's stack.
    bool m_bDeletesItself = true;

private:
    struct DeferredMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    // Holds (pauses) or releases the page's running job while a question is up; a job the
    // user paused stays paused whatever the answer.
    void HoldJob(bool hold);

    HWND m_ownerWindow;
    bool m_bAsking = false;
    // The question paused the job (and resumes it after No).
    bool m_bHeldForQuestion = false;
    bool m_bClosing = false;
    std::vector<DeferredMessage> m_deferred;
    HBITMAP m_header = nullptr;
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
    std::vector<std::unique_ptr<ui::ImageButton>> m_imageButtons;
};

}  // namespace vanterra::wizard
