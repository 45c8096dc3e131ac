#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/disk/ImageChoice.h"
#include "engine/disk/readWriteInterface.h"

namespace vanterra::wizard {

struct Services;

// The state every stage of the wizard shares for one run. The pages get it by reference, so
// each test can start from a fresh one.
class CBrindleApp {
public:
    // The user's answer to "Is Drive Formated..?"; cleared by every change of recovery mode.
    std::uint8_t m_bDriveFormatted = 0;
    std::uint64_t m_nTotalSectors = 0;
    // The current disk reader; whoever replaces it drops the old one first.
    std::unique_ptr<readWriteInterface> m_pDiskReader;
    // 142 once the image page chose an image; only then do the later pages build a reader.
    int m_nImagePageId = 0;
    // The image page's choice, taken at its Next; the later pages build their readers from it.
    ImageChoice m_imageChoice;
    std::wstring m_strSearchText;
    std::wstring m_strRootName;
    // Set while the whole-disk export runs; the readers get it as an open option.
    std::uint8_t m_bSavingImage = 0;
    // The disk size entered on the image page, in sectors; 0 for none.
    std::uint64_t m_nDiskSizeSectors = 0;
    // The image the user was last told is damaged: the volume list tells it once per image.
    std::u16string m_strDamageToldFor;

    // The About box, modal, with no owner.
    void OnAppAbout(Services& services);

    // Drops the current reader and its total.
    void DropReader();
};

}  // namespace vanterra::wizard
