#pragma once

#include "app/ui/IFilePicker.h"
#include "app/ui/IFolderPicker.h"
#include "app/ui/IPrompts.h"
#include "app/ui/IUrlOpener.h"
#include "app/ui/Settings.h"
#include "app/wizard/PageFactory.h"
#include "engine/base/MessageSink.h"
#include "engine/disk/ExportOutput.h"

namespace vanterra::wizard {

// What the pages ask of the world outside: boxes, pickers, the browser, the settings, where the
// export writes and the pages that later work items add. The program passes the real ones;
// tests pass scripted fakes.
struct Services {
    ui::IPrompts& prompts;
    ui::IFilePicker& filePicker;
    ui::IFolderPicker& folderPicker;
    ui::IUrlOpener& urlOpener;
    const ui::Settings& settings;
    IExportFileMaker& exportFiles;
    PageFactory& pages;
    // Where the readers report what the user must know (no owner window).
    MessageSink& readerMessages;
};

// The readers' messages as information boxes with no owner.
class PromptMessageSink : public MessageSink {
public:
    explicit PromptMessageSink(ui::IPrompts& prompts) : m_prompts(prompts) {}
    void ShowMessage(std::u16string_view text) override;

private:
    ui::IPrompts& m_prompts;
};

}  // namespace vanterra::wizard
