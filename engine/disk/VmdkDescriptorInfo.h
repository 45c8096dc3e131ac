#pragma once
// The values of a VMDK text descriptor, and the one parser that reads them: for an embedded
// descriptor, a descriptor file and the image page alike.

#include <string>
#include <string_view>
#include <vector>

#include "engine/disk/VmdkExtentEntry.h"

namespace vanterra {

struct VmdkDescriptorInfo {
    std::u16string m_strVersion;
    std::u16string m_strCID;
    std::u16string m_strCylinders;
    std::u16string m_strHeads;
    std::u16string m_strSectors;
    std::u16string m_strParentCID;
    std::u16string m_strCreateType;
    std::vector<VmdkExtentEntry> m_extents;
};

// Reads a descriptor line by line (LF or CR LF; the text ends at its first NUL byte). Each
// value is the rest of its own line, unquoted; a missing key leaves its value empty. Extent
// lines are those between "# Extent description" and "# The Disk Data Base"; a line whose
// sector count is not a number that fits in 32 bits is left out.
VmdkDescriptorInfo ParseVmdkDescriptor(std::string_view text);

// Only SPARSE and FLAT extents are read (case ignored); other types are refused by name.
bool IsReadableExtentType(std::u16string_view type);

}  // namespace vanterra
