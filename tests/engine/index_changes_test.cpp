// Index changes held back against changes made at once: two databases take
// the same seeded calls, one holding changes and one not, and must answer
// every call alike (results, records read, key comparisons, marks), then
// walk every index in the same key order over sound index files. Two things
// depend on how the leaves lie, which holding changes, and are kept out of
// the comparison: a new record's place among records of an equal key (see
// same_walks), and where the cursor of the index gone through goes when an
// update changes that index's key (updates here keep it).
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/engine_test_support.h"

namespace {

using Record = std::vector<std::string>;

// Indexes over few distinct values, so that runs of equal keys are long and
// records that move keep their places in them.
const char* const INDEX_NAMES[] = {"one", "two", "three", "four"};
const std::vector<std::vector<std::string>> INDEX_FIELDS = {{"a"}, {"b", "a"}, {"c", "b", "d"}, {"d"}};

class HeldChanges : public EngineTest {
  protected:
    struct Side {
        Database* db = nullptr;
        std::vector<Index*> indexes;  // by INDEX_NAMES, then "Physical Index"
        long hold_memory = 0;
    };

    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(db_init(8, 128), 1);
    }
    void TearDown() override {
        index_hold_memory = saved_memory;
        EngineTest::TearDown();
    }

    void make(Side& side, const std::string& name, long hold_memory) {
        side.hold_memory = hold_memory;
        Name made(name);
        side.db = db_create(made, 128, List{"a", "b", "c", "d"});
        ASSERT_NE(side.db, nullptr) << db_error;
        for (size_t i = 0; i < std::size(INDEX_NAMES); ++i)
            ASSERT_EQ(db_create_index(side.db, INDEX_NAMES[i], List(INDEX_FIELDS[i])), 1);
        for (const char* index : INDEX_NAMES) side.indexes.push_back(db_index(side.db, index));
        side.indexes.push_back(db_index(side.db, "Physical Index"));
    }

    // Closed (settling what is held) and opened again: fresh cursors, no marks.
    void reopen(Side& side, const std::string& name) {
        index_hold_memory = side.hold_memory;
        ASSERT_EQ(db_close(side.db), 1);
        Name opened(name);
        side.db = db_open(opened);
        ASSERT_NE(side.db, nullptr) << db_error;
        side.indexes.clear();
        for (const char* index : INDEX_NAMES) side.indexes.push_back(db_index(side.db, index));
        side.indexes.push_back(db_index(side.db, "Physical Index"));
    }

    std::string text(size_t length) {
        std::string t;
        for (size_t i = 0; i < length; ++i) t += static_cast<char>("aAbBc"[random() % 5]);
        return t;
    }
    Record random_record() {
        return {text(1 + random() % 2), text(random() % 2), text(1), text(random() % 40)};
    }

    // One call on one side: what it answered, as text.
    std::string call(Side& side, int what, size_t index, const Record& record, const Record& key) {
        index_hold_memory = side.hold_memory;
        Database* db = side.db;
        Index* ix = side.indexes[index];
        char* fields[5] = {};
        char buffer[256];
        switch (what) {
            case 0:
                return "add " + std::to_string(db_add(db, random_pick() ? ix : nullptr, List(record)));
            case 1:
                return "update " + std::to_string(db_update(db, ix, List(record))) + " " + state(ix);
            case 2:
                return "delete " + std::to_string(db_delete(db, ix)) + " " + state(ix);
            case 3:
                return "first " + std::to_string(db_first(db, ix)) + " " + state(ix);
            case 4:
                return "last " + std::to_string(db_last(db, ix)) + " " + state(ix);
            case 5:
                return "next " + std::to_string(db_next(db, ix)) + " " + state(ix);
            case 6:
                return "prev " + std::to_string(db_prev(db, ix)) + " " + state(ix);
            case 7:
                return "find " + std::to_string(db_find(db, ix, List(key))) + " " + state(ix);
            case 8:
                return "matches " + std::to_string(db_key_matches(db, ix, List(key))) + " " +
                       std::to_string(db_key_has_prefix(db, ix, List(key)));
            case 9:
                return "mark " + std::to_string(db_set_mark(db, ix));
            case 10:
                return "goto " + std::to_string(db_goto_mark(db, ix)) + " " + state(ix);
            case 11:
                return "flush " + std::to_string(db_flush(db));
            default: {
                int r = db_read(db, ix, fields, buffer, sizeof buffer);
                std::string read = "read " + std::to_string(r);
                for (int f = 0; r == 1 && f < 4; ++f) read += std::string(" ") + fields[f];
                return read;
            }
        }
    }
    std::string state(Index* ix) { return std::to_string(ix->state); }
    bool random_pick() { return pick_; }

    // An index's walk: each record's fields and offset, in order.
    std::vector<std::pair<std::string, int32_t>> walk(Side& side, size_t index) {
        index_hold_memory = side.hold_memory;
        Index* ix = side.indexes[index];
        std::vector<std::pair<std::string, int32_t>> walked;
        char* fields[5] = {};
        char buffer[256];
        for (int r = db_first(side.db, ix); r == 1; r = db_next(side.db, ix)) {
            int32_t offset = 0;
            if (db_read(side.db, ix, fields, buffer, sizeof buffer) != 1 ||
                bt_value(ix->cursor, &offset) != 1)
                return {{"unreadable", 0}};
            walked.emplace_back(std::string(fields[0]) + "|" + fields[1] + "|" + fields[2] + "|" + fields[3],
                                offset);
        }
        return walked;
    }

    // The walks agree run by run (a run: records of equal keys, `key` giving
    // a record's key, folded), each run holding the same records. Within a
    // run, a new record's place is the tree's to choose once a record that
    // moved kept its place there (separators keep the offsets they were made
    // with), and held changes shape the tree's leaves otherwise.
    template <class Key>
    void same_walks(std::vector<std::pair<std::string, int32_t>> held,
                    std::vector<std::pair<std::string, int32_t>> plain, Key key) {
        ASSERT_EQ(held.size(), plain.size());
        for (size_t start = 0; start < plain.size();) {
            size_t end = start + 1;
            while (end < plain.size() && key(plain[end].first) == key(plain[start].first)) ++end;
            std::vector<std::pair<std::string, int32_t>> a(held.begin() + start, held.begin() + end);
            std::vector<std::pair<std::string, int32_t>> b(plain.begin() + start, plain.begin() + end);
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            ASSERT_EQ(a, b) << "the run at " << start;
            start = end;
        }
    }

    unsigned random() { return static_cast<unsigned>(generator()); }

    std::mt19937 generator;
    bool pick_ = false;
    const long saved_memory = index_hold_memory;
};

TEST_F(HeldChanges, EveryCallAnswersAsWhenNothingIsHeld) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        generator.seed(seed);
        Side held, plain;
        // A small memory for held changes on one seed: it fills and settles often.
        const std::string held_name = "HELD" + std::to_string(seed),
                          plain_name = "PLAIN" + std::to_string(seed);
        ASSERT_NO_FATAL_FAILURE(make(held, held_name, seed == 3 ? 2000 : 1L << 22));
        ASSERT_NO_FATAL_FAILURE(make(plain, plain_name, 0));
        for (int n = 0; n < 300; ++n) {
            Record record = random_record();
            ASSERT_EQ(call(held, 0, 4, record, {}), call(plain, 0, 4, record, {}));
        }
        // Mostly updates and deletes through one index at a time, as a
        // catalogue's bulk work goes; now and then any call on any index.
        size_t through = 0;
        int times_held = 0;
        for (int n = 0; n < 4000; ++n) {
            SCOPED_TRACE(n);
            if (n % 400 == 399) {
                ASSERT_NO_FATAL_FAILURE(reopen(held, held_name));
                ASSERT_NO_FATAL_FAILURE(reopen(plain, plain_name));
            }
            if (random() % 40 == 0) through = random() % 5;
            unsigned roll = random() % 100;
            int what = roll < 30   ? 1
                       : roll < 45 ? 2
                       : roll < 60 ? 5
                       : roll < 66 ? 6
                       : roll < 74 ? 7
                       : roll < 78 ? 0
                       : roll < 80 ? 3
                       : roll < 82 ? 4
                       : roll < 86 ? 8
                       : roll < 87 ? 9
                       : roll < 88 ? 10
                       : roll < 89 ? 11
                                   : 12;
            size_t index = roll >= 78 && random() % 3 == 0 ? random() % 5 : through;
            Record record = random_record();
            if (what == 1) {
                std::string read = call(plain, 12, index, {}, {});
                ASSERT_EQ(call(held, 12, index, {}, {}), read);
                char* fields[5] = {};
                char buffer[256];
                if (db_read(plain.db, plain.indexes[index], fields, buffer, sizeof buffer) == 1) {
                    if (random() % 3 == 0) {
                        // The keys stay and the record grows: it moves and keeps its places.
                        // (Keys stay shorter than the 100 bytes 128-byte blocks hold.)
                        record = {fields[0], fields[1], fields[2],
                                  std::string(fields[3]).substr(0, 50) + text(5 + random() % 20)};
                    } else if (index < 4) {
                        // The key of the index gone through stays: where its
                        // cursor goes when that key changes depends on how the
                        // leaves lie, which holding changes.
                        for (const std::string& name : INDEX_FIELDS[index])
                            record[static_cast<size_t>(name[0] - 'a')] = fields[name[0] - 'a'];
                    }
                }
            }
            Record key = {text(1), text(1), text(1)};
            key.resize(random() % 3 + 1);
            pick_ = random() % 2 == 0;
            std::string expected = call(plain, what, index, record, key);
            ASSERT_EQ(call(held, what, index, record, key), expected);
            if (held.db->held_bytes > 0) ++times_held;
        }
        EXPECT_GT(times_held, 400) << "changes were seldom held: the comparison says little";
        EXPECT_EQ(db_interrupted(held.db), 0);
        for (size_t i = 0; i < std::size(INDEX_NAMES); ++i) {
            SCOPED_TRACE(INDEX_NAMES[i]);
            auto key = [i](const std::string& record) {
                // The record's key fields, folded, from "a|b|c|d".
                std::vector<std::string> fields(1);
                for (char c : record) {
                    if (c == '|') {
                        fields.emplace_back();
                    } else {
                        fields.back() += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
                    }
                }
                std::string k;
                for (const std::string& name : INDEX_FIELDS[i])
                    k += fields[static_cast<size_t>(name[0] - 'a')] + '\0';
                return k;
            };
            ASSERT_NO_FATAL_FAILURE(same_walks(walk(held, i), walk(plain, i), key));
        }
        for (Side* side : {&held, &plain}) {
            std::string report;
            EXPECT_EQ(check_index_file(side->db, &report), 1) << report;
            EXPECT_EQ(db_close(side->db), 1);
        }
    }
}

}  // namespace

namespace {

// A record deleted and another moved into its slot, both held in an index
// where the two share a key: the move must be applied after the removal,
// though its record's old offset sorts first.
TEST_F(HeldChanges, AMoveIntoAFreedSlotWaitsForTheSlotsRemoval) {
    Side side;
    ASSERT_NO_FATAL_FAILURE(make(side, "SLOT", 1L << 22));
    index_hold_memory = side.hold_memory;
    Index* one = side.indexes[0];   // by "a": each record its own key
    Index* four = side.indexes[3];  // by "d": one key for all
    for (int i = 0; i < 8; ++i) {
        std::string a = "r" + std::to_string(i);
        ASSERT_EQ(db_add(side.db, nullptr, List{a, "", "", "same"}), 1);
    }
    // r5 grows and moves to the end of the file: its slot there is the only
    // one that r2, grown, fits once r5 is deleted.
    ASSERT_EQ(db_find(side.db, one, List{"r5"}), DB_EXACT);
    char* fields[5] = {};
    char buffer[256];
    ASSERT_EQ(db_update(side.db, one, List{"r5", std::string(30, 'x'), "", "same"}), 1);
    ASSERT_EQ(db_first(side.db, four), 1);  // settles "four"
    ASSERT_EQ(db_close(side.db), 1);
    Name name("SLOT");
    side.db = db_open(name);
    ASSERT_NE(side.db, nullptr);
    one = db_index(side.db, "one");
    four = db_index(side.db, "four");

    ASSERT_EQ(db_find(side.db, one, List{"r5"}), DB_EXACT);
    int32_t freed = 0;
    ASSERT_EQ(bt_value(one->cursor, &freed), 1);
    ASSERT_EQ(db_delete(side.db, one), 1);
    ASSERT_EQ(db_find(side.db, one, List{"r2"}), DB_EXACT);
    int32_t before = 0;
    ASSERT_EQ(bt_value(one->cursor, &before), 1);
    ASSERT_LT(before, freed);
    ASSERT_EQ(db_update(side.db, one, List{"r2", std::string(25, 'y'), "", "same"}), 1);
    int32_t moved = 0;
    ASSERT_EQ(bt_value(one->cursor, &moved), 1);
    ASSERT_EQ(moved, freed) << "r2 did not move into r5's slot";
    ASSERT_GT(side.db->held_bytes, 0u) << "nothing was held";

    std::vector<std::string> walked;
    for (int r = db_first(side.db, four); r == 1; r = db_next(side.db, four)) {
        ASSERT_EQ(db_read(side.db, four, fields, buffer, sizeof buffer), 1);
        walked.push_back(fields[0]);
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"r0", "r1", "r2", "r3", "r4", "r6", "r7"}));
    EXPECT_EQ(db_interrupted(side.db), 0);
    std::string report;
    EXPECT_EQ(check_index_file(side.db, &report), 1) << report;
}

}  // namespace

namespace {

// A pair already standing where a held move's new value would stand (a
// damaged index) refuses the move as it would have been refused at once:
// the call that settles fails with code 9, and the index file is rebuilt
// at the next open.
TEST_F(HeldChanges, AHeldMoveOntoAPairThatIsThereFailsTheSettling) {
    Side side;
    ASSERT_NO_FATAL_FAILURE(make(side, "STRAY", 1L << 22));
    index_hold_memory = side.hold_memory;
    Index* one = side.indexes[0];
    Index* four = side.indexes[3];
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(db_add(side.db, nullptr, List{"r" + std::to_string(i), "", "", "same"}), 1);
    // r1 grows and moves to the end of the file; a stray pair of its key in
    // "four" already has that offset.
    int32_t end = 0;
    ASSERT_EQ(data_file_size(side.db, &end), 1);
    const uint8_t stray[] = {static_cast<uint8_t>(four->number), 's', 'a', 'm', 'e', 0};
    ASSERT_EQ(bt_insert(four->cursor, stray, sizeof stray, end, 1), 1);
    ASSERT_EQ(db_find(side.db, one, List{"r1"}), DB_EXACT);
    ASSERT_EQ(db_update(side.db, one, List{"r1", std::string(30, 'x'), "", "same"}), 1);
    int32_t moved = 0;
    ASSERT_EQ(bt_value(one->cursor, &moved), 1);
    ASSERT_EQ(moved, end);
    ASSERT_GT(side.db->held_bytes, 0u) << "nothing was held";

    EXPECT_EQ(db_first(side.db, four), -1);
    EXPECT_EQ(db_error, DBE_INTERNAL);
    EXPECT_EQ(db_interrupted(side.db), 1);
    db_close(side.db);
}

}  // namespace
