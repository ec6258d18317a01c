// Nodes changed in their blocks (node_place, node_remove) against the node
// images they stand in for: after every change the block must hold exactly
// the bytes that decoding it, changing the image and encoding it give, so
// that the index file's layout does not depend on the path taken. Random
// leaves and inner nodes full of equal keys in both letter cases exercise
// every way of sharing a key copy.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/btree_internal.h"

using namespace btree;

namespace {

struct Case {
    const char* name;
    int block_size;
    bt_compare compare;
};

// Lets gtest print a parameter by its name instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class LeafEdit : public ::testing::TestWithParam<Case> {};

// The stems repeat letters in several cases and include the empty key, so equal keys in both
// letter cases come up often. One key in four gets 1 to 12 copies of 'k', 'l' or 'm' appended, for
// lengths up to 15.
std::string random_key(std::mt19937& random) {
    static const char* const stems[] = {"", "a", "A", "ab", "AB", "Ab", "abc", "b", "zz", "ZZ"};
    std::string key = stems[random() % std::size(stems)];
    if (random() % 4 == 0) key += std::string(1 + random() % 12, static_cast<char>('k' + random() % 3));
    return key;
}

// Encodes an image into a fresh zeroed block of B bytes.
std::vector<uint8_t> encoded(const NodeImage& image, int B) {
    std::vector<uint8_t> block(B);
    encode_node(image, block.data(), B);
    return block;
}

TEST_P(LeafEdit, GiveTheBytesOfTheImagePath) {
    const Case& c = GetParam();
    const int B = c.block_size;
    // Only the comparison and the block size are given here.
    Tree t{nullptr, nullptr, c.compare, B};
    std::mt19937 random(7);
    int placed = 0, removed = 0, shared = 0;
    for (int round = 0; round < 300; ++round) {
        NodeImage empty;
        std::vector<uint8_t> block = encoded(empty, B);
        for (int step = 0; step < 200; ++step) {
            NodeImage image;
            // Each step starts from the block's own bytes. The image is decoded from the block,
            // and the block must pass check_node before it is changed.
            decode_node(block.data(), 1, B, image);
            ASSERT_EQ(check_node(block.data(), B, 1, nullptr), 0);
            std::vector<uint8_t> expected;
            // Removes a random entry in about one step in three, but only while more than one
            // entry is left.
            if (image.count() > 1 && random() % 3 == 0) {
                int k = static_cast<int>(random() % image.count());
                image.erase(k);
                expected = encoded(image, B);
                node_remove(block.data(), k);
                ++removed;
            } else {
                std::string key = random_key(random);
                int32_t value = static_cast<int32_t>(random() % 1000);
                const uint8_t* bytes = reinterpret_cast<const uint8_t*>(key.data());
                int length = static_cast<int>(key.size());
                int k = 0;
                // An exact key and value pair already stored is skipped, because insertion never
                // repeats a pair.
                if (search_node(t, block.data(), bytes, length, value, &k)) continue;
                // The share index found in the block must equal the one found in the image. A
                // negative index means a new key copy is needed.
                int share = leaf_share(t, block.data(), k, bytes, length);
                ASSERT_EQ(share, leaf_share(t, image, k, bytes, length));
                // Ends the round when the entry, plus the key bytes if no copy is shared, no
                // longer fits.
                if (node_room(block.data()) < LEAF_ENTRY_SIZE + (share >= 0 ? 0 : length)) break;
                ASSERT_EQ(node_room(block.data()), B - image.used());
                place_item(image, k, bytes, length, value, 0, share);
                expected = encoded(image, B);
                ASSERT_TRUE(node_place(block.data(), k, bytes, length, value, 0, share));
                ++placed;
                shared += share >= 0;
            }
            // The directly edited block must match the image path byte for byte.
            ASSERT_EQ(block, expected) << "round " << round << " step " << step;
        }
    }
    // The random leaves met every kind of change often.
    EXPECT_GT(placed, 3000);
    EXPECT_GT(removed, 1000);
    EXPECT_GT(shared, 500);
}

INSTANTIATE_TEST_SUITE_P(Orders, LeafEdit,
                         ::testing::Values(Case{"FoldedOrder512", 512, bt_compare_default},
                                           Case{"ByteOrder512", 512, bt_compare_bytes},
                                           Case{"FoldedOrder128", 128, bt_compare_default}),
                         [](const auto& info) { return std::string(info.param.name); });

// Separators share a copy only with identical neighbours (as insertion
// gives them); a new one lands anywhere, so that copies get split as well.
TEST(InnerEdit, GiveTheBytesOfTheImagePath) {
    const int B = 512;
    std::mt19937 random(11);
    int placed = 0, refused = 0, removed = 0, shared = 0;
    for (int round = 0; round < 300; ++round) {
        NodeImage empty;
        // An inner image keeps the leftmost child as items[0], which has no key. Block entry i is
        // therefore image item i + 1, so positions passed to node_remove and node_place are one
        // lower.
        empty.leaf = false;
        Item leftmost;
        leftmost.child = 1;
        empty.items.push_back(leftmost);
        std::vector<uint8_t> block = encoded(empty, B);
        for (int step = 0; step < 200; ++step) {
            NodeImage image;
            decode_node(block.data(), 2, B, image);
            // Children are drawn from 1 to 999, all below the 1000 given to check_node.
            ASSERT_EQ(check_node(block.data(), B, 1000, nullptr), 0);
            std::vector<uint8_t> expected;
            // Only separators are removed. Item 0, the leftmost child, always stays.
            if (image.count() > 2 && random() % 3 == 0) {
                int k = 1 + static_cast<int>(random() % (image.count() - 1));
                image.erase(k);
                expected = encoded(image, B);
                node_remove(block.data(), k - 1);
                ++removed;
            } else {
                std::string key = random_key(random);
                const uint8_t* bytes = reinterpret_cast<const uint8_t*>(key.data());
                int length = static_cast<int>(key.size());
                int32_t value = static_cast<int32_t>(random() % 1000);
                int32_t child = 1 + static_cast<int32_t>(random() % 999);
                int k = 1 + static_cast<int>(random() % image.count());  // a child position
                int share = -1;
                // A separator shares a copy only with an identical neighbouring separator. Item 0
                // is excluded because it has no key.
                if (k - 1 >= 1 && same_key(image, image.items[k - 1], bytes, length))
                    share = k - 1;
                else if (k < image.count() && same_key(image, image.items[k], bytes, length))
                    share = k;
                if (node_room(block.data()) < INNER_ENTRY_SIZE + (share >= 0 ? 0 : length)) break;
                ASSERT_EQ(node_room(block.data()), B - image.used());
                std::vector<uint8_t> before = block;
                // node_place may refuse a placement. When it does, the block must be left exactly
                // as it was and the step is counted as refused.
                if (!node_place(block.data(), k - 1, bytes, length, value, child,
                                share >= 0 ? share - 1 : -1)) {
                    ASSERT_EQ(block, before);
                    ++refused;
                    continue;
                }
                place_item(image, k, bytes, length, value, child, share);
                expected = encoded(image, B);
                ++placed;
                shared += share >= 0;
            }
            ASSERT_EQ(block, expected) << "round " << round << " step " << step;
        }
    }
    EXPECT_GT(placed, 3000);
    EXPECT_GT(removed, 1000);
    EXPECT_GT(shared, 500);
    // Refusals must happen too, so the test reaches the refusal path and not only the success
    // path.
    EXPECT_GT(refused, 10);
}

}  // namespace
