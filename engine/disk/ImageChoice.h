#pragma once
// What the image page hands the later pages: the chosen image and how to read it, and the
// disk size as the page showed it together with the exact sector count behind that text.

#include <cstdint>
#include <string>

#include "engine/disk/BuildDiskReader.h"

namespace vanterra {

struct ImageChoice {
    std::u16string m_strPath;                    // the path edit's text
    ImageKind m_nImageKind = ImageKind::None;
    bool m_bVmdkSplit = false;                   // "VmdkSplit"
    bool m_bIsDescripter = false;                // "isDescripter"
    std::u16string m_strExtentType;              // "SPARSE" or "FLAT"
    // The size edit's text (megabytes) and, when the page filled it in itself, the text it
    // wrote and the sectors that text was rounded down from.
    std::u16string m_strSizeText;
    std::u16string m_strShownSizeText;
    std::uint64_t m_nExactSectors = 0;

    // The reader the later pages build for this image, chosen on the page `pageId`.
    DiskReaderChoice ReaderChoice(int pageId) const {
        return DiskReaderChoice{pageId, m_nImageKind, m_bVmdkSplit, m_bIsDescripter, m_strExtentType};
    }
};

}  // namespace vanterra
