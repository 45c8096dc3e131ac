/*
 * Supplies the FAT16 settings and message texts that the shared FatVolumeParser base is
 * constructed with; the class adds no behaviour of its own here.
 */
#include "engine/fs/fat/Fat16Class.h"

namespace vanterra {
namespace {

const FatFlavour& Fat16Flavour() {
    // The lambda runs on the first call only, and the static lives until the program ends, so the
    // returned reference outlasts the constructor call.
    static const FatFlavour flavour = [] {
        FatFlavour f;
        f.fat32 = false;
        f.notThisFormat = u"Selected Drive is not in Fat16 Format";
        f.notThisFormatStyle = BoxStyle::Titled;
        f.findingStatus = u"Finding Fat16 File And Directory entries recursively....";
        f.rebuildTreeStatus = u"Maintaining Tree Structure for Tree Control";
        f.candidateLabel = u"FAT_ENTRY";
        f.searchStatus = u"Finding Fat entries....";
        f.endMarkEndsSubdirectory = false;
        f.showsProgress = true;
        f.topFolderClusters = 2;
        f.subFolderClusters = 3;
        return f;
    }();
    return flavour;
}

}  // namespace

Fat16Class::Fat16Class() : FatVolumeParser(Fat16Flavour()) {}

}  // namespace vanterra
