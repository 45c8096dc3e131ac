/*
 * Constructs the shared FatVolumeParser base with a constant set of FAT32 settings and message
 * texts, filled in once on first use.
 */
#include "engine/fs/fat/Fat32Class.h"

namespace vanterra {
namespace {

const FatFlavour& Fat32Flavour() {
    static const FatFlavour flavour = [] {
        FatFlavour f;
        f.fat32 = true;
        f.notThisFormat = u"Selected Drive is not in Fat32 Format";
        f.notThisFormatStyle = BoxStyle::Plain;
        f.findingStatus = u"Finding Fat32 File And Directory entries recursively....";
        f.rebuildTreeStatus = u"Maintaining TreeStructure for Tree Control";
        f.candidateLabel = u"FAT32_ENTRY";
        f.searchStatus = u"";
        f.endMarkEndsSubdirectory = true;
        f.showsProgress = false;
        f.topFolderClusters = 20;
        f.subFolderClusters = 21;
        return f;
    }();
    return flavour;
}

}  // namespace

// The base is constructed before any member of this class would be, so its flavour has to come
// from outside the object.
Fat32Class::Fat32Class() : FatVolumeParser(Fat32Flavour()) {}

}  // namespace vanterra
