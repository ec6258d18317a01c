// Values set in place: a pair keeps its place among the pairs with its key,
// and every operation that looks for a pair by key and value still finds it
// (search, delete, replace), through runs of equal keys spread over many
// small leaves whose separators keep the values they were made with.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/btree.h"
#include "tests/engine/btree_test_support.h"
#include "tests/support/read_calls.h"

namespace {

class Values : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(drive.initialised());
        tree = bt_create(BTreeDrive::dos("V.IDX").c_str(), nullptr, 64);
        ASSERT_NE(tree, nullptr);
    }
    void TearDown() override {
        if (bt_initialised()) bt_shutdown();
    }
    // The pairs in walk order, "key:value".
    std::vector<std::string> walk() {
        std::vector<std::string> pairs;
        int32_t value = 0;
        uint8_t key[64];
        BTreeCursor* c = bt_open(BTreeDrive::dos("V.IDX").c_str(), nullptr);
        for (int r = bt_next(c, &value); r == 1; r = bt_next(c, &value)) {
            bt_key(c, key, sizeof key);
            pairs.push_back(std::string(reinterpret_cast<char*>(key)) + ":" + std::to_string(value));
        }
        bt_close(c);
        return pairs;
    }
    void sound() {
        std::string report;
        EXPECT_EQ(bt_check(tree, &report), 1) << report;
    }

    BTreeDrive drive;
    BTreeCursor* tree = nullptr;
};

// A run of one key over several leaves (64-byte blocks hold a few pairs).
TEST_F(Values, APairKeepsItsPlaceAndIsFoundThere) {
    ASSERT_EQ(bt_insert(tree, bytes("a"), 1, 5, 1), 1);
    for (int v = 10; v <= 200; v += 10) ASSERT_EQ(bt_insert(tree, bytes("run"), 3, v, 1), 1);
    ASSERT_EQ(bt_insert(tree, bytes("z"), 1, 5, 1), 1);
    // The third of the run goes far up, the tenth far down, the first to the middle.
    ASSERT_EQ(bt_set_value(tree, bytes("run"), 3, 30, 900), 1);
    ASSERT_EQ(bt_set_value(tree, bytes("run"), 3, 100, 1), 1);
    ASSERT_EQ(bt_set_value(tree, bytes("RUN"), 3, 10, 95), 1);  // the key by the comparison
    sound();
    std::vector<std::string> expected = {"a:5"};
    for (int v = 10; v <= 200; v += 10)
        expected.push_back("run:" + std::to_string(v == 30 ? 900 : v == 100 ? 1 : v == 10 ? 95 : v));
    expected.push_back("z:5");
    EXPECT_EQ(walk(), expected);

    int32_t value = 0;
    for (int32_t v : {900, 1, 95, 20, 200}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(bt_search_pair(tree, bytes("run"), 3, v, &value), BT_FOUND);
        EXPECT_EQ(value, v);
        int32_t under = 0;
        EXPECT_EQ(bt_value(tree, &under), 1);
        EXPECT_EQ(under, v);  // the cursor on it
    }
    EXPECT_EQ(bt_search_pair(tree, bytes("run"), 3, 30, &value), BT_GREATER);  // gone from the tree
    // A search by key still lands on the run's first pair.
    EXPECT_EQ(bt_search(tree, bytes("run"), 3, &value), BT_FOUND);
    EXPECT_EQ(value, 95);

    // Refusals: a value the run holds where it would stand, a pair not there.
    EXPECT_EQ(bt_set_value(tree, bytes("run"), 3, 20, 40), -1);
    EXPECT_EQ(bt_status, BT_PAIR_EXISTS);
    EXPECT_EQ(bt_set_value(tree, bytes("run"), 3, 30, 31), -1);
    EXPECT_EQ(bt_status, BT_NO_SUCH_PAIR);
    EXPECT_EQ(bt_set_value(tree, bytes("run"), 3, 20, 20), 1);  // nothing to do
    EXPECT_EQ(walk(), expected);
}

TEST_F(Values, ACursorOnThePairStaysOnIt) {
    for (int v = 10; v <= 90; v += 10) ASSERT_EQ(bt_insert(tree, bytes("k"), 1, v, 1), 1);
    int32_t value = 0;
    ASSERT_EQ(bt_search_pair(tree, bytes("k"), 1, 40, &value), BT_FOUND);
    ASSERT_EQ(bt_mark(tree), 1);
    ASSERT_EQ(bt_set_value(tree, bytes("k"), 1, 40, 1000), 1);
    EXPECT_EQ(bt_value(tree, &value), 1);
    EXPECT_EQ(value, 1000);
    EXPECT_EQ(bt_next(tree, &value), 1);
    EXPECT_EQ(value, 50);
    EXPECT_EQ(bt_goto_mark(tree, &value), 1);
    EXPECT_EQ(value, 1000);
}

// Deletes and replaces find pairs that stand out of value order, and places
// by key and value keep the keys in order, in random runs over small leaves.
TEST_F(Values, DeletesAndReplacesFindEveryPairOfARunOutOfOrder) {
    std::mt19937 random(7);
    const std::string keys[] = {"b", "c", "d"};
    std::vector<std::pair<std::string, int32_t>> pairs;
    int32_t next_value = 1;
    for (int i = 0; i < 120; ++i) {
        const std::string& key = keys[random() % 3];
        ASSERT_EQ(bt_insert(tree, bytes(key), 1, next_value, 1), 1);
        pairs.push_back({key, next_value++});
    }
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        size_t i = random() % pairs.size();
        auto& [key, value] = pairs[i];
        int what = static_cast<int>(random() % 4);
        if (what == 0) {
            ASSERT_EQ(bt_set_value(tree, bytes(key), 1, value, next_value), 1);
            value = next_value++;
        } else if (what == 1) {
            ASSERT_EQ(bt_delete(tree, bytes(key), 1, value), 1);
            pairs.erase(pairs.begin() + static_cast<long>(i));
        } else if (what == 2) {
            const std::string& other = keys[random() % 3];
            ASSERT_EQ(bt_replace(tree, bytes(key), 1, value, bytes(other), 1, next_value, 1), 1);
            pairs[i] = {other, next_value++};
        } else {
            const std::string& other = keys[random() % 3];
            ASSERT_EQ(bt_insert(tree, bytes(other), 1, next_value, 1), 1);
            pairs.push_back({other, next_value++});
        }
        std::string report;
        ASSERT_EQ(bt_check(tree, &report), 1) << report;
    }
    // Every pair once, in key order, each found by key and value.
    std::vector<std::string> walked = walk(), expected;
    for (const auto& [key, value] : pairs) expected.push_back(key + ":" + std::to_string(value));
    EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end(),
                               [](const std::string& a, const std::string& b) { return a[0] < b[0]; }));
    std::sort(walked.begin(), walked.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(walked, expected);
    int32_t value = 0;
    for (const auto& [key, v] : pairs) EXPECT_EQ(bt_search_pair(tree, bytes(key), 1, v, &value), BT_FOUND);
}

// In a file opened anew, a pair out of value order is looked for once
// through its whole run; the run's other pairs out of order are then found
// where they stand, not by walking the run again.
TEST_F(Values, PairsOutOfOrderAreFoundWithoutWalkingTheirRunAgain) {
    constexpr int RUN = 3000;
    ASSERT_EQ(bt_insert(tree, bytes("a"), 1, 5, 1), 1);
    for (int v = 1; v <= RUN; ++v) ASSERT_EQ(bt_insert(tree, bytes("run"), 3, v * 10, 1), 1);
    ASSERT_EQ(bt_insert(tree, bytes("z"), 1, 5, 1), 1);
    std::vector<int32_t> moved;
    for (int v = 25; v <= RUN; v += 25) {
        ASSERT_EQ(bt_set_value(tree, bytes("run"), 3, v * 10, 100000 + v), 1);
        moved.push_back(100000 + v);
    }
    ASSERT_EQ(bt_close(tree), 1);
    tree = bt_open(BTreeDrive::dos("V.IDX").c_str(), nullptr);
    ASSERT_NE(tree, nullptr);

    // Every other moved pair goes; the rest move once more, far down.
    long long before = read_calls();
    ASSERT_GE(before, 0);
    for (size_t i = 0; i < moved.size(); ++i) {
        SCOPED_TRACE(moved[i]);
        if (i % 2 == 0) {
            ASSERT_EQ(bt_delete(tree, bytes("run"), 3, moved[i]), 1);
        } else {
            ASSERT_EQ(bt_set_value(tree, bytes("run"), 3, moved[i], 10 * static_cast<int32_t>(i) + 3), 1);
        }
    }
    // One walk of the run's leaves (it spans hundreds), then a few blocks a pair.
    EXPECT_LT(read_calls() - before, 3000);
    sound();

    std::vector<std::string> expected = {"a:5"};
    for (int v = 1; v <= RUN; ++v) {
        if (v % 25 != 0) {
            expected.push_back("run:" + std::to_string(v * 10));
        } else if ((v / 25 - 1) % 2 == 1) {
            expected.push_back("run:" + std::to_string(10 * (v / 25 - 1) + 3));
        }
    }
    expected.push_back("z:5");
    EXPECT_EQ(walk(), expected);
}

// A sorted load beside a pair set in place: the leaf a descent finds for the
// loaded pair may end before a pair whose value now sorts below it. The load
// places it all the same, and goes on.
TEST_F(Values, ALoadGoesOnBesideAPairSetInPlace) {
    for (int v = 10; v <= 400; v += 10) ASSERT_EQ(bt_insert(tree, bytes("k"), 1, v, 1), 1);
    // Pairs 110 to 390 get values below the run's: the loaded pairs meet
    // leaves whose next pair sorts below them.
    std::vector<std::string> before = walk();
    for (int v = 110; v <= 390; v += 10) ASSERT_EQ(bt_set_value(tree, bytes("k"), 1, v, v / 10 * 2 + 1), 1);

    struct Source : BTreePairSource {
        std::vector<int32_t> values;
        size_t at = 0;
        int next(const uint8_t** key, int* length, int32_t* value) override {
            if (at == values.size()) return 0;
            static const uint8_t k = 'k';
            *key = &k;
            *length = 1;
            *value = values[at++];
            return 1;
        }
    } source;
    for (int32_t v = 101; v <= 399; v += 2) source.values.push_back(v);
    ASSERT_EQ(bt_load_sorted(tree, source), 1);
    sound();
    int32_t value = 0;
    for (int32_t v : source.values) EXPECT_EQ(bt_search_pair(tree, bytes("k"), 1, v, &value), BT_FOUND) << v;
    EXPECT_EQ(walk().size(), before.size() + source.values.size());
}

}  // namespace
