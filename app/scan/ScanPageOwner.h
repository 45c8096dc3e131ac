#pragma once

#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "engine/disk/VolumeInfo.h"
#include "engine/disk/readWriteInterface.h"
#include "engine/fs/VolumeParser.h"

namespace vanterra::scan {

// The three drop-down lists of the advanced-options page, as the scan page copies them:
// candidate position, sectors per cluster, heap offset; each with its items in order and its
// selection (-1 for none).
struct AdvancedChoiceLists {
    struct List {
        std::vector<std::wstring> items;
        int selection = -1;
    };
    std::array<List, 3> lists;
};

// What the volume-scan page reads of the page that made it: the program uses the recovery-
// mode page (and, in Advanced mode, the advanced-options page); tests and benchmarks hand it a
// volume directly.
class ScanPageOwner {
public:
    virtual ~ScanPageOwner() = default;
    // The page Back returns to.
    virtual HWND Window() const = 0;
    virtual const VolumeInfo& Volume() const = 0;
    virtual int ScanMode() const = 0;
    // The current disk reader (null when the program has none).
    virtual readWriteInterface* Reader() const = 0;
    // The label of the volume root item.
    virtual std::wstring RootName() const = 0;
    // Advanced mode only: the advanced-options page's lists and the parser it owns and already
    // ran the candidate search on (null when it has none; the page then makes its own).
    virtual AdvancedChoiceLists AdvancedLists() const { return {}; }
    virtual VolumeParser* BorrowedParser() const { return nullptr; }
    // Advanced mode: the user said the volume was formatted ("Is Drive Formated..?").
    virtual bool DriveFormatted() const { return false; }
};

}  // namespace vanterra::scan
