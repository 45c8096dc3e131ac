#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/scan/ParserJobPage.h"
#include "app/scan/ScanPageOwner.h"
#include "app/ui/ComboBox.h"
#include "app/ui/ImageButton.h"
#include "app/ui/ProgressBar.h"
#include "app/ui/ProgressPoster.h"
#include "app/ui/StaticText.h"
#include "app/ui/WorkerJob.h"
#include "app/wizard/ParceModeNtfsDlg.h"
#include "app/wizard/WizardPage.h"
#include "engine/fs/AdvancedChoice.h"
#include "engine/fs/AdvancedOfferRow.h"
#include "engine/fs/VolumeParser.h"
#include "engine/scan/AdvancedOffer.h"

namespace vanterra::scan {

// The advanced-options page (template 153): makes the parser the registry names for the chosen
// volume, when its traits carry an advanced row, runs the parser's candidate search on a
// worker and offers what it found, as BuildOffer turns the result and the row into lists and
// texts. The page owns the parser; Next opens the scan page, which borrows it and rebuilds
// from the chosen candidate.
//
// Threads: the worker only runs FindCandidates; its progress and status are posted, and its
// done message fills the lists on this page's thread. Neither the page nor its parser goes
// while the worker runs (Back finishes on the done message, Exit and Close stop and wait) or
// while a scan page borrows the parser (that page is owned by this one and goes first).
class advanceOptions : public ParserJobPage {
public:
    static constexpr UINT WM_CANDIDATES_DONE = WM_APP + 50;
    // The status of a search whose end names no status of its own.
    static constexpr wchar_t kSearchEndedText[] = L"The search has ended.";

    advanceOptions(wizard::CBrindleApp& app, wizard::Services& services, wizard::ParceModeNtfsDlg& owner);
    ~advanceOptions() override;

    void OnBnClickedNext();
    void OnBnClickedHelp();

    // The three lists as the scan page copies them.
    AdvancedChoiceLists Lists() const;
    wizard::ParceModeNtfsDlg& OwnerPage() const { return m_ownerPage; }

    ui::ComboBox m_comboTfs;
    ui::ComboBox m_comboSectorsPerCluster;
    ui::ComboBox m_comboHeapOffset;
    ui::ProgressBar m_progress;
    ui::StaticText m_status;

    // The parser this page made and owns; m_pActiveParser is its handle (null until made).
    std::unique_ptr<VolumeParser> m_pParser;
    std::int32_t m_nMaxFileSystems = 0;
    // The page is being left (Back or Exit).
    std::uint8_t m_bStopRequested = 0;

protected:
    BOOL OnInitDialog() override;
    bool OnButtonClicked(int id) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void SetStatus(const std::wstring& text) const override;
    std::wstring StopText() const override { return L"stop button pressed"; }
    void BeforeLeaving() override { m_bStopRequested = 1; }

private:
    void OnCandidatesDone();
    void ShowOffer(const AdvancedOffer& offer);

    wizard::ParceModeNtfsDlg& m_ownerPage;
    ui::ImageButton m_pauseButton;
    ui::ImageButton m_resumeButton;
    const AdvancedOfferRow* m_row = nullptr;
    // Written by the worker, read after its done message.
    CandidateResult m_result;
};

// The page factory's maker of the advanced-options page: the page with its window made, owned
// by the recovery-mode page, or null.
ui::Dialog* MakeAdvancedOptionsPage(wizard::CBrindleApp& app, wizard::Services& services,
                                    wizard::ParceModeNtfsDlg& owner);

}  // namespace vanterra::scan
