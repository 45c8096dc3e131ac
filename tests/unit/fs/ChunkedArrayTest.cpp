// The chunked array the parsers' tables grow in: records keep their values across the chunks'
// ends while it grows, takes one in the middle, drops its tail and grows again.
#include "engine/fs/ChunkedArray.h"

#include <gtest/gtest.h>

#include <vector>

namespace vanterra {
namespace {

// Chunks of four, so that every case crosses their ends.
using Small = ChunkedArray<int, 2>;

std::vector<int> Values(const Small& array) {
    std::vector<int> values;
    for (std::size_t i = 0; i < array.size(); ++i) values.push_back(array[i]);
    return values;
}

TEST(ChunkedArray, GrowsInsertsAndTruncatesAcrossChunkEnds) {
    Small array;
    EXPECT_TRUE(array.empty());
    for (int i = 0; i < 9; ++i) array.push_back(i);
    EXPECT_EQ(Values(array), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    array.insert(0, -1);
    array.insert(5, 40);
    array.insert(array.size(), 9);
    EXPECT_EQ(Values(array), (std::vector<int>{-1, 0, 1, 2, 3, 40, 4, 5, 6, 7, 8, 9}));
    // To a chunk's end and into one, and again past what was dropped.
    array.truncate(8);
    EXPECT_EQ(Values(array), (std::vector<int>{-1, 0, 1, 2, 3, 40, 4, 5}));
    array.truncate(6);
    array.truncate(7);
    for (int i = 10; i < 13; ++i) array.push_back(i);
    EXPECT_EQ(Values(array), (std::vector<int>{-1, 0, 1, 2, 3, 40, 10, 11, 12}));
    array.pop_back();
    array.clear();
    EXPECT_TRUE(array.empty());
    array.push_back(7);
    EXPECT_EQ(Values(array), std::vector<int>{7});
}

}  // namespace
}  // namespace vanterra
