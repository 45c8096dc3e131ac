// Keys found through their range table: dense inode numbers, catalog ids spread up to the top of
// 32 bits, and keys that are not there.
#include "engine/fs/SortedKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vanterra {
namespace {

TEST(SortedKeys, FindsEachKeyAtItsPositionAndNoOther) {
    const struct {
        std::string what;
        std::vector<std::uint32_t> keys;
    } cases[] = {
        {"none", {}},
        {"one", {7}},
        {"dense from 1", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"gaps and a key at the top", {2, 16, 17, 18, 40, 1000, 1001, 0x7FFFFFFF, UINT32_MAX - 1, UINT32_MAX}},
        {"all in one range but the last", {0, 1, 2, 3, 4, 5, 6, 7, 0xF0000000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SortedKeys keys;
        keys.Keys() = c.keys;
        keys.Index();
        for (std::size_t i = 0; i < c.keys.size(); ++i) EXPECT_EQ(keys.Find(c.keys[i]), i);
        for (const std::int64_t absent : {std::int64_t{-1}, std::int64_t{3} << 32, std::int64_t{15}, std::int64_t{999},
                                          std::int64_t{0x7FFFFFFE}, std::int64_t{UINT32_MAX} - 2})
            if (std::find(c.keys.begin(), c.keys.end(), absent) == c.keys.end()) {
                EXPECT_EQ(keys.Find(absent), SortedKeys::kAbsent) << absent;
            }
    }
}

}  // namespace
}  // namespace vanterra
