// Filling a new index at once (keys sorted, leaves packed) against filling it
// one record at a time: the same pairs in the same order, with equal keys,
// letter-case variants sharing key copies, other indexes and the free-space
// registry in the same file, small blocks and keys sorted in runs on disk;
// cursors and marks of other indexes stay on their records.
#include <set>

#include "tests/engine/engine_test_support.h"

namespace {

using Record = std::vector<std::string>;

struct Pairs {
    std::vector<std::string> folded;  // keys with letters folded
    std::vector<std::string> exact;
    std::vector<int32_t> values;
};

std::string fold(std::string key) {
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// Every pair of an index, in index order.
Pairs pairs_of(Database* db, const char* name) {
    Pairs pairs;
    Index* ix = db_index(db, name);
    if (!ix) return pairs;
    for (int r = db_first(db, ix); r == 1; r = db_next(db, ix)) {
        int length = 0;
        int32_t value = 0;
        if (bt_key_length(ix->cursor, &length) != 1 || bt_value(ix->cursor, &value) != 1) break;
        std::string key(static_cast<size_t>(length), '\0');
        bt_key(ix->cursor, reinterpret_cast<uint8_t*>(key.data()), length);
        pairs.folded.push_back(fold(key));
        pairs.exact.push_back(key);
        pairs.values.push_back(value);
    }
    return pairs;
}

struct Case {
    const char* what;
    int block_size;
    long fill_memory;
    bool case_variants;  // keys that differ only in letter case
    int distinct;        // distinct values of the key field: few give long runs of equal keys
};

const Case cases[] = {
    {"full blocks, mostly distinct keys", 512, 1L << 22, false, 5000},
    {"full blocks, long runs of equal keys", 512, 1L << 22, false, 3},
    {"letter-case variants sharing copies", 512, 1L << 22, true, 7},
    {"small blocks, deep tree", 64, 1L << 22, true, 40},
    {"keys sorted in runs on disk", 128, 2000, true, 25},
};

Record record_for(const Case& c, int i) {
    static const char* const spellings[] = {"abc", "ABC", "aBc", "Abc"};
    std::string a = "k" + std::to_string(i * 7919 % c.distinct);
    if (c.case_variants) a += spellings[i % 4];
    return {a, "b" + std::to_string(i % 13), std::string(static_cast<size_t>(i % 9), 'c')};
}

class IndexBuild : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        saved_memory_ = index_build_memory;
        ASSERT_EQ(db_init(22, 512), 1);
    }
    void TearDown() override {
        index_build_memory = saved_memory_;
        EngineTest::TearDown();
    }
    // Adds the records, then deletes every fifth one (holes in the registry).
    void fill(Database* db, const Case& c, int count) {
        for (int i = 0; i < count; ++i) ASSERT_EQ(db_add(db, nullptr, List(record_for(c, i))), 1) << i;
        Index* physical = db_index(db, "Physical Index");
        int i = 0;
        for (int r = db_first(db, physical); r == 1; ++i) {
            if (i % 5 == 0) {
                ASSERT_EQ(db_delete(db, physical), 1);
                r = physical->state;
            } else {
                r = db_next(db, physical);
            }
        }
    }
    long saved_memory_ = 0;
};

TEST_F(IndexBuild, AtOnceGivesThePairsOfOneRecordAtATime) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        index_build_memory = c.fill_memory;
        // One at a time: the indexes exist before the records.
        Database* one = create("one", {"a", "b", "c"}, c.block_size);
        ASSERT_NE(one, nullptr);
        ASSERT_EQ(db_create_index(one, "ia", List{"a"}), 1);
        ASSERT_EQ(db_create_index(one, "ib", List{"b", "a"}), 1);
        ASSERT_EQ(db_create_index(one, "ic", List{"c", "b"}), 1);
        ASSERT_NO_FATAL_FAILURE(fill(one, c, 1500));

        // At once: ia and ic first, then ib, whose number lies between theirs
        // (it was dropped), made again into a file full of other keys.
        Database* bulk = create("bulk", {"a", "b", "c"}, c.block_size);
        ASSERT_NE(bulk, nullptr);
        ASSERT_EQ(db_create_index(bulk, "ia", List{"a"}), 1);
        ASSERT_EQ(db_create_index(bulk, "ib", List{"b", "a"}), 1);
        ASSERT_EQ(db_create_index(bulk, "ic", List{"c", "b"}), 1);
        ASSERT_NO_FATAL_FAILURE(fill(bulk, c, 1500));
        ASSERT_EQ(db_drop_index(bulk, "ib"), 1);
        ASSERT_EQ(db_drop_index(bulk, "ia"), 1);
        ASSERT_EQ(db_create_index(bulk, "ia", List{"a"}), 1) << db_error;

        // Cursors of the other index, and a mark, on records near the place
        // where ib's keys go.
        Index* ia = db_index(bulk, "ia");
        Index* ic = db_index(bulk, "ic");
        ASSERT_EQ(db_first(bulk, ic), 1);
        Record first_of_ic = current(bulk, ic);
        ASSERT_EQ(db_last(bulk, ia), 1);
        ASSERT_EQ(db_set_mark(bulk, ia), 1);
        Record last_of_ia = current(bulk, ia);
        ASSERT_EQ(db_create_index(bulk, "ib", List{"b", "a"}), 1) << db_error;
        EXPECT_EQ(current(bulk, ic), first_of_ic);
        ASSERT_EQ(db_first(bulk, ia), 1);
        ASSERT_EQ(db_goto_mark(bulk, ia), 1);
        EXPECT_EQ(current(bulk, ia), last_of_ia);

        EXPECT_EQ(bytes_of("T:\\WORK\\ONE.DB"), bytes_of("T:\\WORK\\BULK.DB"));
        for (const char* name : {"ia", "ib", "ic"}) {
            SCOPED_TRACE(name);
            Pairs a = pairs_of(one, name), b = pairs_of(bulk, name);
            ASSERT_EQ(a.values.size(), 1200u);
            EXPECT_EQ(a.values, b.values);
            EXPECT_EQ(a.folded, b.folded);
            // Keys read back as stored, but where case variants share a copy.
            if (!c.case_variants) {
                EXPECT_EQ(a.exact, b.exact);
            }
            EXPECT_EQ(walk(one, db_index(one, name)), walk(bulk, db_index(bulk, name)));
        }
        EXPECT_EQ(database_faults(bulk, {"ia", "ib", "ic"}), "");
        EXPECT_EQ(registry_of(one), registry_of(bulk));
        EXPECT_FALSE(exists("T:\\WORK\\BULK.SRT"));
        ASSERT_EQ(db_close(one), 1);
        ASSERT_EQ(db_close(bulk), 1);
        Name a("one"), b("bulk");
        ASSERT_EQ(db_destroy(a), 1);
        ASSERT_EQ(db_destroy(b), 1);
    }
}

// A record that cannot be keyed is left out of the index and reported, as
// one insertion per record did; the other records are all there.
TEST_F(IndexBuild, AKeyTooLongForTheTreeIsReportedAndTheRestStay) {
    Database* db = create("data", {"a", "b"}, 128);
    ASSERT_NE(db, nullptr);
    for (int i = 0; i < 200; ++i) {
        std::string b = i == 77 ? std::string(150, 'x') : "v" + std::to_string(i);
        ASSERT_EQ(db_add(db, nullptr, List{"k" + std::to_string(i), b}), 1);
    }
    EXPECT_EQ(db_create_index(db, "ib", List{"b"}), -1);
    EXPECT_EQ(db_error, DBE_INTERNAL);
    EXPECT_EQ(walk(db, db_index(db, "ib")).size(), 199u);
    EXPECT_EQ(database_faults(db, {}), "");
    ASSERT_EQ(db_close(db), 1);
}

}  // namespace
