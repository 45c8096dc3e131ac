#pragma once

#include <windows.h>

#include "app/ui/Dialog.h"
#include "app/wizard/CBrindleApp.h"
#include "app/wizard/PopulateDriveDlg.h"
#include "app/wizard/Services.h"
#include "engine/disk/VolumeInfo.h"
#include "engine/disk/readWriteInterface.h"

namespace vanterra::raw {

// What the raw-recovery page reads of the page that made it: the program uses the volume-list
// page; tests hand it a volume and a reader directly.
class RawPageOwner {
public:
    virtual ~RawPageOwner() = default;
    // The page Back returns to.
    virtual HWND Window() const = 0;
    virtual const VolumeInfo& Volume() const = 0;
    // The current disk reader (null when there is none).
    virtual readWriteInterface* Reader() const = 0;
    // Opens the image again as the volume-list page does, when the image page chose one; false
    // when the image cannot be opened.
    virtual bool RebuildReader() = 0;
};

// The owner in the program: the volume-list page and the application's current reader.
class VolumeListRawOwner final : public RawPageOwner {
public:
    VolumeListRawOwner(wizard::PopulateDriveDlg& page, wizard::CBrindleApp& app) : m_page(page), m_app(app) {}

    HWND Window() const override { return m_page.Handle(); }
    const VolumeInfo& Volume() const override;
    readWriteInterface* Reader() const override { return m_app.m_pDiskReader.get(); }
    bool RebuildReader() override;

private:
    wizard::PopulateDriveDlg& m_page;
    wizard::CBrindleApp& m_app;
};

// The page factory's maker of the raw-recovery page: the page with its window made, owned by
// the volume-list page, or null.
ui::Dialog* MakeRawRecoveryPage(wizard::CBrindleApp& app, wizard::Services& services, wizard::PopulateDriveDlg& owner);

}  // namespace vanterra::raw
