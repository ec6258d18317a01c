// The B-tree against a model: long seeded random sequences of inserts,
// deletes and replaces, checked after every step against a std::set of pairs
// (full contents both ways, the integrity walk, and cursors and marks that
// must stay on their pairs or move to the following pair when theirs goes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <set>

#include "engine/btree.h"
#include "tests/engine/btree_test_support.h"

namespace {

// One key with one value. The model holds whole pairs, so a key may appear several times with
// different values, and each insert, delete or replace below names a full pair.
struct Pair {
    std::string key;
    int32_t value;
};

// Orders pairs by the tree's own key comparison first, so the model's order is the order the
// tree's walks must follow. If that comparison calls two spellings equal, they count as one key
// here too.
struct PairOrder {
    bt_compare compare;
    bool operator()(const Pair& a, const Pair& b) const {
        int c = compare(bytes(a.key), length(a.key), bytes(b.key), length(b.key));
        // Pairs with equal keys fall back to value order, so ("ab",3) sorts before ("ab",7).
        if (c != 0) return c < 0;
        return a.value < b.value;
    }
};

using Model = std::set<Pair, PairOrder>;

// One parameter set. steps is the number of random changes; once the model holds max_pairs pairs,
// every step removes.
struct Config {
    const char* name;
    int block_size;
    int pool_buffers;
    bool byte_order;  // bt_compare_bytes instead of the default order
    int steps;
    int max_pairs;
};

// Lets gtest print a parameter by its name in test output.
void PrintTo(const Config& config, std::ostream* out) {
    *out << config.name;
}

// A model cursor: BT_BEGIN, BT_END, or on a pair.
struct ModelCursor {
    // BT_BEGIN or BT_END, or 1 when on a pair. pair means something only while state is 1.
    int state = BT_BEGIN;
    Pair pair;
};

// Drives the tree and the model side by side. step() makes one change through tree_, mirrors it in
// model_ and moves the two wandering cursors; verify() then compares the tree, the cursors and the
// marks with the model. attach() must come before step() or verify(), since the cursor pointers
// start null.
class Workload {
  public:
    // The seed fixes the whole sequence, so a failure can be replayed. The model is ordered with
    // the same comparison the tree uses.
    Workload(const Config& config, uint32_t seed, BTreeCursor* tree, bt_compare compare)
        : config_(config), random_(seed), tree_(tree), compare_(compare), model_(PairOrder{compare}) {}

    // Ten kinds by pick(10): 0 reuses a key already present, 1 makes a key near the length limit,
    // 2 flips the case of a present key, and the rest build a short key from a prefix. With an
    // empty model, kinds 0 and 2 fall through to the short key.
    std::string random_key() {
        // For the tiny 38-byte blocks this is 10; for 512-byte blocks it is 484.
        int limit = config_.block_size - 28;
        int kind = pick(10);
        // Reusing a present key drives equal-key runs and attempts on pairs that already exist.
        if (kind == 0 && !model_.empty()) return std::next(model_.begin(), pick(model_.size()))->key;
        if (kind == 1) {  // near the key length limit
            // Length is limit, limit-1 or limit-2, so the longest keys the tree must take appear
            // often.
            std::string k(limit - pick(3), 'x');
            for (char& c : k) c = "xyXY"[pick(4)];
            return k;
        }
        if (kind == 2 && !model_.empty()) {  // same letters, other case
            std::string k = std::next(model_.begin(), pick(model_.size()))->key;
            // XOR with 0x20 flips the ASCII case bit of letters only, leaving digits and
            // punctuation as they are.
            for (char& c : k)
                if (std::isalpha(static_cast<unsigned char>(c))) c ^= 0x20;
            return k;
        }
        static const char* prefixes[] = {"", "ab", "abc", "ABC", "prefix-", "Prefix-long-shared-"};
        std::string k = prefixes[pick(6)];
        // Small blocks get at most 3 extra characters, larger blocks up to 11.
        int extra = pick(config_.block_size < 100 ? 4 : 12);
        for (int i = 0; i < extra; ++i) {
            // Only the byte-order configurations get arbitrary bytes, including zero and high
            // bytes, about one character in four.
            if (config_.byte_order && pick(4) == 0)
                k += static_cast<char>(pick(256));
            else
                k += "aAbBcz"[pick(6)];
        }
        // A long prefix plus extras can pass the limit on small blocks. For example, 19 characters
        // against a limit of 10 is cut to 10.
        if (static_cast<int>(k.size()) > limit) k.resize(limit);
        return k;
    }

    int32_t random_value() { return static_cast<int32_t>(pick(40)); }

    // One random change, with the result the model expects.
    void step() {
        // Without crowding, the split is half inserts, three tenths removes, a twentieth loads and
        // the rest replaces. Once crowded, the second test catches every op, so all steps remove.
        int op = pick(10);
        bool crowded = static_cast<int>(model_.size()) >= config_.max_pairs;
        if (op < 5 && !crowded)
            insert();
        else if (op < 8 || crowded)
            remove();
        else if (op == 8 && pick(2) == 0)
            load();
        else
            replace();
        // Cursors move after every change, so verify() sees positions shifted both by the change
        // and by the cursors' own moves.
        move_cursors();
    }

    // A sorted run loaded at once, where no pair of the tree lies among its pairs.
    void load() {
        PairOrder order{compare_};
        std::set<Pair, PairOrder> run(order);
        std::string base = random_key();
        int limit = config_.block_size - 28;
        // Between 1 and max(2, max_pairs/4) draws. With max_pairs 60 that is 1 to 15. Duplicates
        // collapse in the set, so the run may be shorter.
        int wanted = 1 + static_cast<int>(pick(static_cast<size_t>(std::max(2, config_.max_pairs / 4))));
        for (int i = 0; i < wanted; ++i) {
            std::string key = base;
            // Two draws in three append one letter while room remains, so the run shares the base
            // key and stays sorted by the tree's comparison.
            if (pick(3) != 0 && static_cast<int>(key.size()) < limit) key += "aAbz"[pick(4)];
            run.insert(Pair{key, random_value()});
        }
        // Mostly up to the first pair of the tree among them (a new index);
        // else past pairs of the tree, and pairs already there.
        auto stop = model_.lower_bound(*run.begin());
        // One time in three, the whole run is loaded even where it passes tree pairs, which the
        // load must also handle.
        bool whole = pick(3) == 0;
        std::vector<Pair> pairs;
        for (const Pair& p : run)
            if (whole || stop == model_.end() || order(p, *stop)) pairs.push_back(p);
        bool present = false;
        // Any kept pair already in the model means the load must refuse with BT_PAIR_EXISTS.
        for (const Pair& p : pairs) present = present || model_.count(p) > 0;
        // Feeds the kept pairs in order: 1 for each pair, 0 at the end. Key pointers point into
        // pairs, which lives past the load.
        struct Source : BTreePairSource {
            const std::vector<Pair>* pairs;
            size_t at = 0;
            int next(const uint8_t** key, int* length, int32_t* value) override {
                if (at == pairs->size()) return 0;
                const Pair& p = (*pairs)[at++];
                *key = bytes(p.key);
                *length = ::length(p.key);
                *value = p.value;
                return 1;
            }
        } source;
        source.pairs = &pairs;
        last_op_ = "load " + std::to_string(pairs.size()) + " pairs from " + run.begin()->key;
        ASSERT_EQ(bt_load_sorted(tree_, source), present ? -1 : 1) << last_op_ << " status " << bt_status;
        if (present) {
            ASSERT_EQ(bt_status, BT_PAIR_EXISTS);
        }
        // Even after a refusal the model takes every kept pair, so the next verify requires the
        // tree to hold all of them.
        model_.insert(pairs.begin(), pairs.end());
    }

    void insert() {
        Pair p{random_key(), random_value()};
        // Four times in five equal keys are allowed. When they are not, a new value for a key
        // already present must fail.
        int equal_keys = pick(5) != 0;
        int expected = 1, status = 0;
        // An exact duplicate is checked first, so it reports BT_PAIR_EXISTS whether or not equal
        // keys are allowed.
        if (model_.count(p))
            expected = -1, status = BT_PAIR_EXISTS;
        else if (!equal_keys && has_equal_key(p, nullptr))
            expected = -1, status = BT_EQUAL_KEY;
        last_op_ = "insert " + p.key + "/" + std::to_string(p.value);
        int got = bt_insert(tree_, bytes(p.key), length(p.key), p.value, equal_keys);
        ASSERT_EQ(got, expected) << "insert " << p.key << "/" << p.value << " status " << bt_status;
        if (expected == -1)
            ASSERT_EQ(bt_status, status);
        else
            model_.insert(p);
    }

    // Half the time the changing cursor stands on the pair it removes or
    // replaces, as the record layer's cursors do.
    void stand_on(const Pair& p) {
        int32_t value = 0;
        // On a coin toss, the changing cursor moves onto the pair, so deletes and replaces run
        // both with and without a cursor on their target. The search result is not needed.
        if (pick(2) == 0) bt_search_pair(tree_, bytes(p.key), length(p.key), p.value, &value);
    }

    void remove() {
        Pair p;
        // Seven times in eight a present pair is chosen; otherwise a random pair, usually absent.
        if (!model_.empty() && pick(8) != 0)
            p = *std::next(model_.begin(), pick(model_.size()));
        else
            p = Pair{random_key(), random_value()};
        bool present = model_.count(p) > 0;
        stand_on(p);
        last_op_ = "delete " + p.key + "/" + std::to_string(p.value);
        int got = bt_delete(tree_, bytes(p.key), length(p.key), p.value);
        if (!present) {
            ASSERT_EQ(got, -1);
            // The failure status tells an empty tree apart from a missing pair.
            ASSERT_EQ(bt_status, model_.empty() ? BT_EMPTY : BT_NO_SUCH_PAIR);
            return;
        }
        ASSERT_EQ(got, 1) << "delete " << p.key << "/" << p.value << " status " << bt_status;
        // Every model cursor and mark on the removed pair moves to the following pair, or to
        // BT_END, as the tree's cursors must.
        for (ModelCursor* c : positions()) follow_removal(*c, p);
        model_.erase(p);
    }

    void replace() {
        if (model_.empty()) return;
        Pair o = *std::next(model_.begin(), pick(model_.size()));
        // One time in three the key stays and only the value changes; one time in twenty the new
        // pair equals the old.
        Pair n = pick(3) == 0 ? Pair{o.key, random_value()} : Pair{random_key(), random_value()};
        if (pick(20) == 0) n = o;
        int equal_keys = pick(4) != 0;
        stand_on(o);
        PairOrder order{compare_};
        // Equal under PairOrder, which includes a differently spelled key the comparison calls
        // equal, with the same value. Such a replace must succeed and change nothing here.
        bool same = !order(o, n) && !order(n, o);
        int expected = 1, status = 0;
        // The old pair is left out of the equal-key check because it is the one being replaced.
        // For example, replacing ("ab",3) by ("ab",9) without equal keys fails only if another
        // "ab" pair exists.
        if (!same && model_.count(n))
            expected = -1, status = BT_PAIR_EXISTS;
        else if (!same && !equal_keys && has_equal_key(n, &o))
            expected = -1, status = BT_EQUAL_KEY;
        last_op_ = "replace " + o.key + "/" + std::to_string(o.value) + " by " + n.key + "/" +
                   std::to_string(n.value) + (equal_keys ? "" : " (no equal keys)");
        int got = bt_replace(tree_, bytes(o.key), length(o.key), o.value, bytes(n.key), length(n.key),
                             n.value, equal_keys);
        ASSERT_EQ(got, expected) << "replace " << o.key << "/" << o.value << " by " << n.key << "/" << n.value
                                 << " status " << bt_status;
        if (expected == -1) {
            ASSERT_EQ(bt_status, status);
            return;
        }
        if (same) return;
        // A replace counts as a removal: cursors on the old pair go to its successor, not to the
        // new pair.
        for (ModelCursor* c : positions()) follow_removal(*c, o);
        model_.erase(o);
        model_.insert(n);
    }

    // The cursors wander: step, search, mark and return to marks.
    void move_cursors() {
        // Each wandering cursor draws one of twelve moves; draws 5 to 11 leave it where it is.
        for (int i = 0; i < 2; ++i) {
            int op = pick(12);
            BTreeCursor* c = cursors_[i];
            ModelCursor& m = model_cursors_[i];
            int32_t value = -1;
            if (op == 0) {
                int r = bt_next(c, &value);
                step_model(m, true);
                // On a pair the move returns 1; otherwise it returns BT_BEGIN or BT_END as the
                // model's state.
                ASSERT_EQ(r, m.state == 1 ? 1 : m.state);
            } else if (op == 1) {
                int r = bt_prev(c, &value);
                step_model(m, false);
                ASSERT_EQ(r, m.state == 1 ? 1 : m.state);
            } else if (op == 2) {
                std::string k = random_key();
                int r = bt_search(c, bytes(k), length(k), &value);
                // Values are drawn from 0 to 39, so value 0 makes lower_bound land on the first
                // pair whose key is not below k.
                auto it = model_.lower_bound(Pair{k, 0});
                if (it == model_.end()) {
                    ASSERT_EQ(r, BT_END);
                    m.state = BT_END;
                } else {
                    // A key equal by the comparison means BT_FOUND; otherwise the cursor is on the
                    // next greater key.
                    bool equal = compare_(bytes(k), length(k), bytes(it->key), length(it->key)) == 0;
                    ASSERT_EQ(r, equal ? BT_FOUND : BT_GREATER);
                    m.state = 1;
                    m.pair = *it;
                }
            } else if (op == 3) {
                ASSERT_EQ(bt_mark(c), 1);
                // Marks are in positions(), so they follow removals just as the cursors do.
                marks_[i] = m;
            } else if (op == 4 && marks_[i]) {
                int r = bt_goto_mark(c, &value);
                m = *marks_[i];
                ASSERT_EQ(r, m.state == 1 ? 1 : m.state);
            }
        }
    }

    void verify() {
        std::string report;
        // The tree's own integrity walk; report says what failed.
        ASSERT_EQ(bt_check(tree_, &report), 1) << report;
        // Forward walk.
        BTreeCursor* walker = walker_;
        int32_t value = 0;
        auto it = model_.begin();
        // The test requires a search with no key bytes to report BT_END exactly when the model is
        // empty, and otherwise to leave the walker on the first pair, where bt_value starts the
        // walk.
        ASSERT_EQ(bt_search(walker, nullptr, 0, &value) == BT_END, model_.empty());
        int count = 0;
        if (!model_.empty()) {
            for (int r = bt_value(walker, &value); r == 1; r = bt_next(walker, &value), ++it, ++count) {
                ASSERT_NE(it, model_.end());
                ASSERT_EQ(value, it->value) << "pair " << count << " after " << last_op_;
                ASSERT_TRUE(key_under_cursor_is(walker, it->key));
            }
        }
        // Catches a tree that holds fewer pairs than the model.
        ASSERT_EQ(count, static_cast<int>(model_.size()));
        // Backward walk, every few steps.
        if (pick(4) == 0) {
            // The walker stands past the last pair after the forward walk, so the first bt_prev
            // must give the model's last pair.
            auto back = model_.rbegin();
            for (int r = bt_prev(walker, &value); r == 1; r = bt_prev(walker, &value), ++back) {
                ASSERT_NE(back, model_.rend());
                ASSERT_EQ(value, back->value);
            }
            ASSERT_EQ(back, model_.rend());
        }
        for (int i = 0; i < 2; ++i) {
            check_position(cursors_[i], model_cursors_[i]);
            if (marks_[i]) {
                // Going to the mark is one more move of the cursor.
                BTreeCursor* probe = cursors_[i];
                int32_t v = 0;
                int r = bt_goto_mark(probe, &v);
                ASSERT_EQ(r, marks_[i]->state == 1 ? 1 : marks_[i]->state);
                if (r == 1) {
                    ASSERT_EQ(v, marks_[i]->pair.value);
                    ASSERT_TRUE(key_under_cursor_is(probe, marks_[i]->pair.key));
                }
                model_cursors_[i] = *marks_[i];
            }
        }
    }

    void attach(BTreeCursor* a, BTreeCursor* b, BTreeCursor* walker) {
        cursors_[0] = a;
        cursors_[1] = b;
        walker_ = walker;
    }
    const Model& model() const { return model_; }

  private:
    // Uniform over 0 to n-1. n must be at least 1; callers check the model is not empty before
    // picking an index.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

    bool has_equal_key(const Pair& p, const Pair* except) const {
        // INT32_MIN puts the start before every pair with p's key, so the scan covers that key's
        // whole run.
        auto it = model_.lower_bound(Pair{p.key, INT32_MIN});
        for (; it != model_.end(); ++it) {
            if (compare_(bytes(it->key), length(it->key), bytes(p.key), length(p.key)) != 0) return false;
            // Any pair of the run other than except counts. For example, with {("ab",3),("ab",7)},
            // p ("ab",9) and except ("ab",3), the second pair returns true.
            if (!except || it->value != except->value ||
                compare_(bytes(it->key), length(it->key), bytes(except->key), length(except->key)) != 0)
                return true;
        }
        return false;
    }

    // Both model cursors plus any marks set. The pointers stay valid while no mark is reset.
    std::vector<ModelCursor*> positions() {
        std::vector<ModelCursor*> all;
        for (int i = 0; i < 2; ++i) {
            all.push_back(&model_cursors_[i]);
            if (marks_[i]) all.push_back(&*marks_[i]);
        }
        return all;
    }

    void follow_removal(ModelCursor& c, const Pair& gone) {
        PairOrder order{compare_};
        // Only a position exactly on the removed pair moves.
        if (c.state != 1 || order(c.pair, gone) || order(gone, c.pair)) return;
        // upper_bound skips the removed pair whether or not it has been erased yet.
        auto it = model_.upper_bound(gone);
        if (it == model_.end())
            c.state = BT_END;
        else
            c.pair = *it;
    }

    // Mirrors bt_next and bt_prev. Next from BT_BEGIN goes to the first pair, and prev from BT_END
    // goes to the last. On an empty model these reach BT_END and BT_BEGIN at once. At BT_END next
    // stays, and at BT_BEGIN prev stays.
    void step_model(ModelCursor& m, bool forward) {
        if (forward) {
            if (m.state == BT_END) return;
            auto it = m.state == BT_BEGIN ? model_.begin() : model_.upper_bound(m.pair);
            if (it == model_.end())
                m.state = BT_END;
            else
                m.state = 1, m.pair = *it;
        } else {
            if (m.state == BT_BEGIN) return;
            auto it = m.state == BT_END ? model_.end() : model_.lower_bound(m.pair);
            if (it == model_.begin())
                m.state = BT_BEGIN;
            else
                m.state = 1, m.pair = *std::prev(it);
        }
    }

    ::testing::AssertionResult key_under_cursor_is(BTreeCursor* c, const std::string& key) {
        int n = -1;
        if (bt_key_length(c, &n) != 1) return ::testing::AssertionFailure() << "no key length";
        // Sized from the reported length, so the key is read without truncation.
        std::string got(n, '\0');
        if (bt_key(c, reinterpret_cast<uint8_t*>(got.data()), n) != 1) return ::testing::AssertionFailure();
        // Equal keys may share the copy stored first, so compare as the tree does.
        if (compare_(bytes(got), n, bytes(key), length(key)) != 0)
            return ::testing::AssertionFailure() << "key " << got << " instead of " << key;
        return ::testing::AssertionSuccess();
    }

    void check_position(BTreeCursor* c, const ModelCursor& m) {
        int32_t value = 0;
        int r = bt_value(c, &value);
        ASSERT_EQ(r, m.state == 1 ? 1 : m.state) << "status " << bt_status;
        if (r == 1) {
            ASSERT_EQ(value, m.pair.value);
            ASSERT_TRUE(key_under_cursor_is(c, m.pair.key));
        }
    }

    // The last change, for failure messages.
    std::string last_op_;
    Config config_;
    std::mt19937 random_;
    BTreeCursor* tree_;
    bt_compare compare_;
    Model model_;
    BTreeCursor* cursors_[2] = {nullptr, nullptr};
    BTreeCursor* walker_ = nullptr;
    ModelCursor model_cursors_[2];
    // Empty until a cursor's first bt_mark.
    std::optional<ModelCursor> marks_[2];
};

// Runs one seeded workload on a fresh file; returns the file's bytes after close.
std::string run_workload(const Config& config, uint32_t seed) {
    // The pool gets config.pool_buffers buffers; the file's own block size comes from bt_create
    // below.
    BTreeDrive drive(config.pool_buffers, 512);
    EXPECT_TRUE(drive.initialised());
    bt_compare compare = config.byte_order ? bt_compare_bytes : bt_compare_default;
    std::string name = BTreeDrive::dos("MODEL.IDX");
    // tree makes every change. a and b wander, and walker serves verify().
    BTreeCursor* tree = bt_create(name.c_str(), compare, config.block_size);
    EXPECT_NE(tree, nullptr);
    if (!tree) return {};
    BTreeCursor* a = bt_open(name.c_str(), compare);
    BTreeCursor* b = bt_open(name.c_str(), compare);
    BTreeCursor* walker = bt_open(name.c_str(), compare);
    Workload w(config, seed, tree, compare);
    w.attach(a, b, walker);
    for (int i = 0; i < config.steps; ++i) {
        SCOPED_TRACE(std::string(config.name) + " seed " + std::to_string(seed) + " step " +
                     std::to_string(i));
        w.step();
        // An ASSERT in a helper returns only from that helper, so the loop must check for fatal
        // failures itself.
        if (::testing::Test::HasFatalFailure()) return {};
        w.verify();
        if (::testing::Test::HasFatalFailure()) return {};
    }
    // All four cursors close before the file is read back through a fresh open.
    for (BTreeCursor* c : {a, b, walker, tree}) EXPECT_EQ(bt_close(c), 1);
    // What was written is what is read back.
    BTreeCursor* again = bt_open(name.c_str(), compare);
    EXPECT_NE(again, nullptr);
    if (!again) return {};
    std::string report;
    EXPECT_EQ(bt_check(again, &report), 1) << report;
    int32_t value = 0;
    auto it = w.model().begin();
    // A freshly opened cursor starts before the first pair, so bt_next walks the whole file from
    // the start.
    while (bt_next(again, &value) == 1) {
        EXPECT_NE(it, w.model().end());
        if (it == w.model().end()) break;
        EXPECT_EQ(value, it->value);
        ++it;
    }
    EXPECT_EQ(it, w.model().end());
    EXPECT_EQ(bt_close(again), 1);
    // The bytes let the eviction test compare whole files; an empty string means the run failed
    // early.
    return BTreeDrive::read("MODEL.IDX");
}

// 38-byte blocks give a 10-byte key limit and many splits. The last entry runs with only 4
// buffers.
const Config configs[] = {
    {"tiny blocks", 38, 22, false, 1500, 60},
    {"small blocks", 64, 22, false, 1500, 120},
    {"small blocks, byte order", 64, 22, true, 1500, 120},
    {"full blocks", 512, 22, false, 1500, 250},
    {"full blocks, byte order, 4 buffers", 512, 4, true, 1000, 200},
};

class BTreeModel : public ::testing::TestWithParam<Config> {};

// KESTLE_MODEL_SEEDS=N runs seeds 1 to N instead of 1 and 2 (long soak runs
// outside ./test).
uint32_t seed_count() {
    const char* text = std::getenv("KESTLE_MODEL_SEEDS");
    // Text that is not a positive number falls back to two seeds.
    long n = text ? std::strtol(text, nullptr, 10) : 0;
    return n > 0 ? static_cast<uint32_t>(n) : 2;
}

TEST_P(BTreeModel, RandomChangesKeepContentsCursorsAndInvariants) {
    for (uint32_t seed = 1; seed <= seed_count(); ++seed) {
        run_workload(GetParam(), seed);
        // Stops at the first failing seed, so the output shows one seed.
        if (HasFatalFailure() || HasFailure()) return;
    }
}

// gtest parameter names take only letters, digits and underscores, so other characters become '_'.
INSTANTIATE_TEST_SUITE_P(Configurations, BTreeModel, ::testing::ValuesIn(configs), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

// The pool only caches: a pool so small that blocks are evicted all the time
// gives the same file, byte for byte, as one that holds every block.
TEST(BTreeModelPool, EvictionsDoNotChangeTheFile) {
    for (int block_size : {64, 512}) {
        Config small{"22 buffers", block_size, 22, false, 1000, 250};
        Config large{"4096 buffers", block_size, 4096, false, 1000, 250};
        // Seed 7 in both runs gives the same operations; only the pool size differs.
        std::string a = run_workload(small, 7);
        std::string b = run_workload(large, 7);
        ASSERT_FALSE(a.empty());
        // A file larger than 22 blocks forces the small pool to evict.
        EXPECT_GT(a.size(), static_cast<size_t>(22 * block_size));
        EXPECT_EQ(a, b) << "block size " << block_size;
    }
}

}  // namespace

namespace {

// Two cursors with different comparisons share one file, as the record
// layer's index cursors (letters folded) and free-space cursor (plain bytes)
// do. Each changes only its own class of keys, yet each one's shifts, splits
// and merges move the other's entries; both must keep finding their pairs in
// their own order.
TEST(BTreeTwoOrders, EachCursorKeepsItsOwnClassOfKeysInOrder) {
    BTreeDrive drive(22, 512);
    ASSERT_TRUE(drive.initialised());
    std::string name = BTreeDrive::dos("MIXED.IDX");
    BTreeCursor* folded = bt_create(name.c_str(), nullptr, 64);
    ASSERT_NE(folded, nullptr);
    BTreeCursor* plain = bt_open(name.c_str(), bt_compare_bytes);
    ASSERT_NE(plain, nullptr);
    // Each class of keys has its own model, ordered by the comparison of the cursor that changes
    // it.
    Model index_keys(PairOrder{bt_compare_default}), space_keys(PairOrder{bt_compare_bytes});
    std::mt19937 random(11);
    auto pick = [&](int n) { return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    const uint8_t awkward[] = {0x41, 0x5A, 0x5B, 0x5F, 0x60, 0x61, 0x7A, 0x7B};
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        bool index_side = pick(2) == 0;
        Model& model = index_side ? index_keys : space_keys;
        BTreeCursor* c = index_side ? folded : plain;
        if (model.size() < 80 && pick(3) != 0) {
            Pair p;
            if (index_side) {
                // Index keys start with byte 1 to 3 and free-space keys with 0xFE or 0xFF, so a
                // bytewise walk meets every index key first. The checks below rely on that split.
                p.key = std::string(1, static_cast<char>(1 + pick(3)));
                for (int i = pick(4); i >= 0; --i) p.key += "aAzZ_["[pick(6)];
            } else {
                p.key = std::string(1, static_cast<char>(pick(2) ? 0xFE : 0xFF));
                for (int i = 0; i < 3; ++i) p.key += static_cast<char>(awkward[pick(8)]);
            }
            p.value = pick(30);
            int expected = model.count(p) ? -1 : 1;
            // Equal keys are allowed. A pair already present must fail, and the model insert is
            // then a no-op.
            ASSERT_EQ(bt_insert(c, bytes(p.key), length(p.key), p.value, 1), expected);
            model.insert(p);
        } else if (!model.empty()) {
            Pair p = *std::next(model.begin(), pick(static_cast<int>(model.size())));
            ASSERT_EQ(bt_delete(c, bytes(p.key), length(p.key), p.value), 1);
            model.erase(p);
        }
        // The whole file in its order: the index class, then the free-space class.
        std::vector<Pair> seen;
        int32_t value = 0;
        // A fresh byte-order cursor each step walks the whole file from its first pair.
        BTreeCursor* walker = bt_open(name.c_str(), bt_compare_bytes);
        while (bt_next(walker, &value) == 1) {
            uint8_t key[64];
            int n = 0;
            ASSERT_EQ(bt_key_length(walker, &n), 1);
            ASSERT_EQ(bt_key(walker, key, sizeof key), 1);
            seen.push_back(Pair{std::string(reinterpret_cast<char*>(key), n), value});
        }
        ASSERT_EQ(bt_close(walker), 1);
        ASSERT_EQ(seen.size(), index_keys.size() + space_keys.size());
        auto it = index_keys.begin();
        for (size_t i = 0; i < index_keys.size(); ++i, ++it) {
            // Index keys compare through the default comparison, since the stored spelling may
            // differ from the model's. Free-space keys must match byte for byte.
            ASSERT_EQ(seen[i].value, it->value);
            ASSERT_EQ(
                bt_compare_default(bytes(seen[i].key), length(seen[i].key), bytes(it->key), length(it->key)),
                0);
        }
        it = space_keys.begin();
        for (size_t i = index_keys.size(); i < seen.size(); ++i, ++it) {
            ASSERT_EQ(seen[i].key, it->key);
            ASSERT_EQ(seen[i].value, it->value);
        }
        // Probes alternate classes, each searched through its own cursor.
        for (int probe = 0; probe < 4; ++probe) {
            Model& m = probe % 2 ? space_keys : index_keys;
            if (m.empty()) continue;
            Pair p = *std::next(m.begin(), pick(static_cast<int>(m.size())));
            ASSERT_EQ(
                bt_search_pair(probe % 2 ? plain : folded, bytes(p.key), length(p.key), p.value, &value),
                BT_FOUND);
        }
    }
    EXPECT_EQ(bt_close(plain), 1);
    EXPECT_EQ(bt_close(folded), 1);
}

}  // namespace
