// The held changes' hash table against std::unordered_map: random puts,
// finds and erases over few keys (long probe chains, removals in their
// middle, the table growing and wrapping round its end).
#include "engine/flat_table.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

namespace {

TEST(FlatTable, AnswersAsAMapThroughPutsAndErases) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937_64 random(seed);
        FlatTable table;
        std::unordered_map<uint64_t, uint32_t> model;
        // Keys from a small set, some of them equal in their low bits.
        auto key = [&] { return (random() % 300) << (seed % 2 ? 0 : 40); };
        for (int n = 0; n < 40000; ++n) {
            uint64_t k = key();
            switch (random() % 3) {
                case 0: {
                    auto v = static_cast<uint32_t>(random());
                    table.put(k, v);
                    model[k] = v;
                    break;
                }
                case 1:
                    ASSERT_EQ(table.erase(k), model.erase(k) == 1) << n;
                    break;
                default: {
                    const uint32_t* found = table.find(k);
                    auto at = model.find(k);
                    ASSERT_EQ(found != nullptr, at != model.end()) << n;
                    if (found) {
                        ASSERT_EQ(*found, at->second) << n;
                    }
                }
            }
            ASSERT_EQ(table.size(), model.size());
        }
        for (const auto& [k, v] : model) {
            ASSERT_NE(table.find(k), nullptr);
            EXPECT_EQ(*table.find(k), v);
        }
    }
}

}  // namespace
