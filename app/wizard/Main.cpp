/*
 * Builds the objects the wizard works with as locals of the entry point, sets the three page
 * makers and hands control to RunWizard, whose result becomes the exit code. The makers let the
 * wizard pages open the scan, advanced-options and raw-recovery pages without including their
 * headers.
 */
#include <windows.h>

#include "app/raw/RawPageOwner.h"
#include "app/scan/RecoveryModeScanOwner.h"
#include "app/scan/advanceOptions.h"
#include "app/ui/Settings.h"
#include "app/ui/ShellUrlOpener.h"
#include "app/ui/Win32FilePicker.h"
#include "app/ui/Win32FolderPicker.h"
#include "app/ui/Win32Prompts.h"
#include "app/wizard/CBrindleApp.h"
#include "app/wizard/RunWizard.h"
#include "engine/disk/ExportOutput.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace vanterra;
    const ui::Settings settings;
    ui::Win32Prompts prompts(settings.applicationTitle, ui::Win32Prompts::ProgramName());
    ui::Win32FilePicker filePicker;
    ui::Win32FolderPicker folderPicker;
    ui::ShellUrlOpener urlOpener;
    const auto exportFiles = SystemExportFileMaker();
    // The scan, advanced-options and raw-recovery pages plug in here.
    wizard::PageFactory pages;
    wizard::PromptMessageSink readerMessages(prompts);
    wizard::Services services{prompts, filePicker, folderPicker, urlOpener, settings, *exportFiles, pages, readerMessages};
    wizard::CBrindleApp app;
    // The makers capture app and services by reference, so they are set once both exist and may be
    // called only while this function's locals live, which lasts until RunWizard returns.
    pages.makeScanPage = [&app, &services](wizard::ParceModeNtfsDlg& owner) {
        return scan::MakeScanPage(app, services, owner);
    };
    pages.makeAdvancedOptionsPage = [&app, &services](wizard::ParceModeNtfsDlg& owner) {
        return scan::MakeAdvancedOptionsPage(app, services, owner);
    };
    pages.makeRawRecoveryPage = [&app, &services](wizard::PopulateDriveDlg& owner) {
        return raw::MakeRawRecoveryPage(app, services, owner);
    };
    return wizard::RunWizard(app, services);
}
