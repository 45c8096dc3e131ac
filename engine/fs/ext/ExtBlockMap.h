#pragma once
// The classic block map of i_block: twelve direct blocks, then single, double and triple
// indirect blocks. Each pointer keeps its place in the file (a zero pointer is a hole, never
// a reason to stop), each indirect block is read once, and nothing past the file's last block
// is followed.

#include "engine/base/ByteView.h"
#include "engine/fs/ext/ExtFileMap.h"

namespace vanterra {

class ExtBlockMap {
public:
    // Maps the file whose i_block is `blockArray` (60 bytes) into `map.runs`, then finishes
    // the map.
    static void Walk(ByteView blockArray, ExtFileMap& map);
};

}  // namespace vanterra
