// The table of places against a plain map of (first byte, value) to place:
// shared entries, exceptions for bytes whose place differs or that lie above
// the mask, and removal from crowded probe sequences.
#include "engine/btree_places.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>

namespace {

using btree::PlaceTable;

TEST(Places, TheTableAnswersAsAMapOfPairsToPlaces) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        PlaceTable table;
        std::map<std::pair<int, int32_t>, int32_t> model;
        // Few values and few places, so that entries are shared, overridden
        // and removed from the middle of long probe sequences.
        std::uniform_int_distribution<int32_t> value_of(-50, 3000);
        std::uniform_int_distribution<int32_t> place_of(0, 3);
        std::uniform_int_distribution<int> byte_of(0, 70);
        for (int step = 0; step < 60000; ++step) {
            int byte = byte_of(random);
            int32_t value = value_of(random);
            if (random() % 3 == 0) {
                table.forget(static_cast<uint8_t>(byte), value);
                model.erase({byte, value});
            } else {
                int32_t place = place_of(random);
                table.remember(static_cast<uint8_t>(byte), value, place);
                model[{byte, value}] = place;
            }
            if (step % 997 == 0 || step == 59999) {
                for (int b = 0; b <= 70; ++b) {
                    for (int32_t v = -50; v <= 3000; v += 7) {
                        int32_t place = -1;
                        bool found = table.find(static_cast<uint8_t>(b), v, &place);
                        auto at = model.find({b, v});
                        ASSERT_EQ(found, at != model.end()) << "byte " << b << " value " << v;
                        if (found) {
                            ASSERT_EQ(place, at->second) << "byte " << b << " value " << v;
                        }
                    }
                }
            }
        }
        ASSERT_FALSE(table.full());
        for (const auto& [pair, place] : model) table.forget(static_cast<uint8_t>(pair.first), pair.second);
        EXPECT_TRUE(table.empty());
    }
}

TEST(Places, AFullTableKeepsWhatItHasAndTakesNoMore) {
    PlaceTable table;
    int32_t value = 0;
    for (; !table.full(); ++value) table.remember(1, value, value + 1);
    EXPECT_EQ(table.size(), PlaceTable::PLACE_LIMIT);
    table.remember(1, value, 7);
    table.remember(70, value, 7);
    int32_t place = 0;
    EXPECT_FALSE(table.find(1, value, &place));
    EXPECT_FALSE(table.find(70, value, &place));
    // Places held still change, and a byte joins an entry with its place.
    table.remember(1, 5, 99);
    table.remember(2, 5, 99);
    ASSERT_TRUE(table.find(2, 5, &place));
    EXPECT_EQ(place, 99);
    ASSERT_TRUE(table.find(1, value - 1, &place));
    EXPECT_EQ(place, value);
    table.forget(1, 0);
    EXPECT_FALSE(table.full());
}

}  // namespace
