// The registry copy's ordered set against std::set: random inserts and
// erases over a range that fills many chunks, splitting and merging them,
// with every query checked along the way.
#include "engine/sorted_chunks.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace {

TEST(SortedChunks, AnswersAsASetThroughInsertsAndErases) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        SortedChunks<int> chunks;
        std::set<int> model;
        // Mostly inserts first, then mostly erases: chunks split, then shrink and merge.
        for (int n = 0; n < 60000; ++n) {
            int value = static_cast<int>(random() % 5000);
            bool inserting = random() % 100 < (n < 30000 ? 70 : 25);
            if (inserting) {
                ASSERT_EQ(chunks.insert(value), model.insert(value).second) << n;
            } else {
                ASSERT_EQ(chunks.erase(value), model.erase(value) == 1) << n;
            }
            ASSERT_EQ(chunks.size(), model.size());
            int probe = static_cast<int>(random() % 5002) - 1;
            auto at = model.lower_bound(probe);
            const int* found = chunks.lower_bound(probe);
            ASSERT_EQ(found != nullptr, at != model.end()) << n;
            if (found) {
                ASSERT_EQ(*found, *at) << n;
            }
            const int* before = chunks.before(probe);
            ASSERT_EQ(before != nullptr, at != model.begin()) << n;
            if (before) {
                ASSERT_EQ(*before, *std::prev(at)) << n;
            }
            ASSERT_EQ(chunks.find(probe) != nullptr, model.count(probe) == 1) << n;
            ASSERT_EQ(chunks.last() != nullptr, !model.empty());
            if (chunks.last()) {
                ASSERT_EQ(*chunks.last(), *model.rbegin());
            }
        }
        std::vector<int> walked;
        chunks.for_each([&](int v) { walked.push_back(v); });
        EXPECT_EQ(walked, std::vector<int>(model.begin(), model.end()));
        // Memory follows the values: no trail of near-empty chunks.
        EXPECT_LT(chunks.bytes(), 64 + model.size() * sizeof(int) * 4 + 4096);
    }
}

}  // namespace
