/*
 * Exercises the record calls one rule at a time on a fresh database with three fields, two named
 * indexes and the physical index. Each test adds records through add_all, then moves, searches,
 * changes or deletes through one index and checks where that index and the others stand, reading
 * records and states through current and walk. A cursor with no record shows its last state as
 * "<code>", so records and states are compared alike. Error cases check both the -1 result and the
 * db_error value it sets.
 */
#include <string>
#include <vector>

#include "tests/engine/engine_test_support.h"

namespace {

using Record = std::vector<std::string>;

// Fixture: each test starts on a new empty database "data" with fields name, kind and note,
// indexed by name and by kind then name.
class Records : public EngineTest {
  protected:
    // The lookups by "BYKIND" and "physical index" succeed only if index names match without
    // regard to case; a failed ASSERT here stops the test before its body runs.
    void SetUp() override {
        EngineTest::SetUp();
        db = create("data", {"name", "kind", "note"});
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(db_create_index(db, "byname", List{"name"}), 1);
        ASSERT_EQ(db_create_index(db, "bykind", List{"kind", "name"}), 1);
        byname = db_index(db, "byname");
        bykind = db_index(db, "BYKIND");
        physical = db_index(db, "physical index");
        ASSERT_TRUE(byname && bykind && physical);
    }
    // Adds with no index, so no cursor moves; stops at the first add that fails.
    void add_all(const std::vector<Record>& records) {
        for (const Record& r : records) ASSERT_EQ(db_add(db, nullptr, List(r)), 1) << db_error;
    }

    Database* db = nullptr;
    Index* byname = nullptr;
    Index* bykind = nullptr;
    Index* physical = nullptr;
};

TEST_F(Records, AnEmptyIndexIsAtItsEnds) {
    for (Index* ix : {byname, bykind}) {
        // An empty index refuses both ways: forward calls give DB_END, backward calls DB_BEGIN,
        // and it stays there.
        EXPECT_EQ(db_first(db, ix), DB_END);
        EXPECT_EQ(db_next(db, ix), DB_END);
        EXPECT_EQ(db_last(db, ix), DB_BEGIN);
        EXPECT_EQ(db_prev(db, ix), DB_BEGIN);
        // With no record, current shows the state left by db_prev, rendered as "<-2>".
        EXPECT_EQ(current(db, ix), Record{"<-2>"});
    }
    EXPECT_EQ(db_first(db, physical), DB_END);
    EXPECT_EQ(db_next(db, physical), DB_END);
}

TEST_F(Records, IndexesWalkInKeyOrderBothWays) {
    // Case is folded in keys, so "Apple" sorts before "bean" in byname, while the physical index
    // keeps the order of adding.
    add_all({{"pear", "fruit", "1"}, {"leek", "veg", "2"}, {"Apple", "fruit", "3"}, {"bean", "veg", "4"}});
    std::vector<Record> by_name = {
        {"Apple", "fruit", "3"}, {"bean", "veg", "4"}, {"leek", "veg", "2"}, {"pear", "fruit", "1"}};
    EXPECT_EQ(walk(db, byname), by_name);
    // bykind sorts by kind first, then by name within each kind.
    EXPECT_EQ(
        walk(db, bykind),
        (std::vector<Record>{
            {"Apple", "fruit", "3"}, {"pear", "fruit", "1"}, {"bean", "veg", "4"}, {"leek", "veg", "2"}}));
    EXPECT_EQ(
        walk(db, physical),
        (std::vector<Record>{
            {"pear", "fruit", "1"}, {"leek", "veg", "2"}, {"Apple", "fruit", "3"}, {"bean", "veg", "4"}}));
    // Backwards from the end: db_prev after db_next has returned -3.
    EXPECT_EQ(db_next(db, byname), DB_END);
    std::vector<Record> backwards;
    // Starting from DB_END, the first db_prev lands on the last record, so the loop collects all
    // four in reverse.
    for (int r = db_prev(db, byname); r == 1; r = db_prev(db, byname))
        backwards.push_back(current(db, byname));
    EXPECT_EQ(backwards, std::vector<Record>(by_name.rbegin(), by_name.rend()));
    EXPECT_EQ(db_last(db, byname), 1);
    EXPECT_EQ(current(db, byname), by_name.back());
    EXPECT_EQ(db_last(db, bykind), 1);
    EXPECT_EQ(current(db, bykind), (Record{"leek", "veg", "2"}));
}

TEST_F(Records, FindGivesExactOrClosest) {
    add_all({{"abc", "k", ""}, {"abd", "k", ""}});
    struct Case {
        std::string value;
        int result;
        Record at;
    } cases[] = {
        {"abc", DB_EXACT, {"abc", "k", ""}},    {"ABC", DB_EXACT, {"abc", "k", ""}},
        {"abca", DB_CLOSEST, {"abd", "k", ""}}, {"ab", DB_CLOSEST, {"abc", "k", ""}},
        {"abz", DB_CLOSEST, {"<-3>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(db_find(db, byname, List{c.value}), c.result);
        EXPECT_EQ(current(db, byname), c.at);
    }
    // Empty trailing values find the first record whose leading fields match.
    add_all({{"b1", "m", ""}, {"a1", "m", ""}});
    // b1 was added before a1, yet the search lands on a1, the first record of kind "m" in key
    // order.
    EXPECT_EQ(db_find(db, bykind, List{"m", ""}), DB_CLOSEST);
    EXPECT_EQ(current(db, bykind), (Record{"a1", "m", ""}));
    EXPECT_EQ(db_find(db, bykind, List{"M", "B1"}), DB_EXACT);
    EXPECT_EQ(current(db, bykind), (Record{"b1", "m", ""}));
}

TEST_F(Records, KeyMatchesAndPrefixesCompareWholeFieldsWithoutCase) {
    add_all({{"Disk12", "Games", ""}});
    ASSERT_EQ(db_first(db, bykind), 1);
    struct Case {
        std::vector<std::string> values;
        int matches;
        int has_prefix;
    } cases[] = {
        {{"games", "DISK12"}, 1, 1},  {{"games", "disk1"}, 0, 1}, {{"gam", ""}, 0, 1},   {{"", ""}, 0, 1},
        {{"games", "disk123"}, 0, 0}, {{"gamez", ""}, 0, 0},      {{"games", ""}, 0, 1},
    };
    // By these cases a partial last value ("disk1", "gam") counts as a prefix but never a match,
    // empty values count as prefixes of anything, and a wrong or longer value is neither.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values[0] + "/" + c.values[1]);
        EXPECT_EQ(db_key_matches(db, bykind, List(c.values)), c.matches);
        EXPECT_EQ(db_key_has_prefix(db, bykind, List(c.values)), c.has_prefix);
    }
    // Past its end the index has no current record, so both tests return -1 rather than 0.
    EXPECT_EQ(db_next(db, bykind), DB_END);
    EXPECT_EQ(db_key_matches(db, bykind, List{"games", "disk12"}), -1);
    EXPECT_EQ(db_error, DBE_NO_CURRENT);
    EXPECT_EQ(db_key_has_prefix(db, bykind, List{"", ""}), -1);
    EXPECT_EQ(db_error, DBE_NO_CURRENT);
}

TEST_F(Records, AddPositionsOnlyTheIndexItWasGiven) {
    add_all({{"b", "x", "1"}, {"a", "x", "2"}});
    ASSERT_EQ(db_first(db, byname), 1);
    ASSERT_EQ(db_first(db, bykind), 1);
    // Equal keys: the index given lands on the new record, not on its twin.
    ASSERT_EQ(db_add(db, bykind, List{"b", "x", "3"}), 1);
    EXPECT_EQ(current(db, bykind), (Record{"b", "x", "3"}));
    EXPECT_EQ(current(db, byname), (Record{"a", "x", "2"}));
    // With no index given, no cursor moves: bykind and byname keep their records.
    ASSERT_EQ(db_add(db, nullptr, List{"c", "x", "4"}), 1);
    EXPECT_EQ(current(db, bykind), (Record{"b", "x", "3"}));
    EXPECT_EQ(current(db, byname), (Record{"a", "x", "2"}));
    // Adding through the physical index positions it on the new record.
    ASSERT_EQ(db_add(db, physical, List{"d", "x", "5"}), 1);
    EXPECT_EQ(current(db, physical), (Record{"d", "x", "5"}));
}

TEST_F(Records, DeleteLeavesTheIndexOnTheNextRecord) {
    add_all({{"a", "k", ""}, {"b", "k", ""}, {"c", "k", ""}});
    ASSERT_EQ(db_find(db, byname, List{"b"}), DB_EXACT);
    // Deleting "b" leaves byname on "c", the record that followed.
    ASSERT_EQ(db_delete(db, byname), 1);
    EXPECT_EQ(current(db, byname), (Record{"c", "k", ""}));
    // Deleting the last record in key order leaves the index at its end, shown as "<-3>".
    ASSERT_EQ(db_delete(db, byname), 1);
    EXPECT_EQ(current(db, byname), Record{"<-3>"});
    // A second delete has no current record to remove.
    EXPECT_EQ(db_delete(db, byname), -1);
    EXPECT_EQ(db_error, DBE_NO_CURRENT);
    EXPECT_EQ(walk(db, byname), (std::vector<Record>{{"a", "k", ""}}));
    EXPECT_EQ(walk(db, bykind), (std::vector<Record>{{"a", "k", ""}}));
}

TEST_F(Records, AnIndexWhoseRecordWentThroughAnotherIndexLeavesItsKeys) {
    add_all({{"a", "1", ""}, {"z", "2", ""}});
    ASSERT_EQ(db_last(db, bykind), 1);  // on "z", the last key of index bykind
    ASSERT_EQ(db_find(db, byname, List{"z"}), DB_EXACT);
    ASSERT_EQ(db_delete(db, byname), 1);
    // bykind's cursor followed the removed pair onto whatever came next in
    // the file; it is not a record of bykind.
    EXPECT_EQ(current(db, bykind), Record{"<-3>"});
    // Primed with 7 so the check shows the call writes 0 when there is no current record.
    int length = 7;
    EXPECT_EQ(db_record_length(db, bykind, &length), DB_END);
    EXPECT_EQ(length, 0);
    // From that foreign place, db_prev still steps back into bykind's own keys.
    EXPECT_EQ(db_prev(db, bykind), 1);
    EXPECT_EQ(current(db, bykind), (Record{"a", "1", ""}));
}

TEST_F(Records, PhysicalIndexMovesPastItsRecordWhenItIsDeletedElsewhere) {
    add_all({{"a", "1", ""}, {"b", "2", ""}, {"c", "3", ""}});
    ASSERT_EQ(db_first(db, physical), 1);
    ASSERT_EQ(db_next(db, physical), 1);  // on "b"
    ASSERT_EQ(db_find(db, byname, List{"c"}), DB_EXACT);
    ASSERT_EQ(db_delete(db, byname), 1);  // another record: "Physical Index" stays
    // Deleting "c" through byname does not move the physical index off "b".
    EXPECT_EQ(current(db, physical), (Record{"b", "2", ""}));
    ASSERT_EQ(db_find(db, byname, List{"b"}), DB_EXACT);
    ASSERT_EQ(db_delete(db, byname), 1);  // its own record: it steps on
    EXPECT_EQ(current(db, physical), Record{"<-3>"});
    // Deleting through the physical index itself, on the only record left, empties the file.
    ASSERT_EQ(db_first(db, physical), 1);
    ASSERT_EQ(db_delete(db, physical), 1);
    EXPECT_EQ(db_first(db, physical), DB_END);
}

TEST_F(Records, UpdateKeepsEveryIndexInStep) {
    add_all({{"a", "k", "1"}, {"b", "k", "2"}, {"c", "k", "3"}});
    ASSERT_EQ(db_find(db, byname, List{"b"}), DB_EXACT);
    ASSERT_EQ(db_find(db, bykind, List{"k", "c"}), DB_EXACT);
    // No key field changes and the record does not grow: nothing moves.
    ASSERT_EQ(db_update(db, byname, List{"b", "k", "x"}), 1);
    EXPECT_EQ(current(db, byname), (Record{"b", "k", "x"}));
    EXPECT_EQ(current(db, bykind), (Record{"c", "k", "3"}));
    // A key change moves the pair: the index left on what followed it.
    ASSERT_EQ(db_update(db, byname, List{"d", "k", "a longer note that moves the record"}), 1);
    // The key change moved "b" out of byname's order, leaving byname on "c"; the physical index
    // follows the rewritten record.
    EXPECT_EQ(current(db, byname), (Record{"c", "k", "3"}));
    EXPECT_EQ(current(db, physical), (Record{"d", "k", "a longer note that moves the record"}));
    EXPECT_EQ(walk(db, byname),
              (std::vector<Record>{
                  {"a", "k", "1"}, {"c", "k", "3"}, {"d", "k", "a longer note that moves the record"}}));
    // All kinds are "k", so bykind's order matches byname's; this walk leaves byname past its end,
    // so the next update has no current record.
    EXPECT_EQ(walk(db, bykind), walk(db, byname));
    // Without a current record, update returns the state.
    EXPECT_EQ(db_update(db, byname, List{"q", "q", "q"}), DB_END);
}

TEST_F(Records, PhysicalIndexCannotSearchGoBackOrMark) {
    add_all({{"a", "k", ""}});
    ASSERT_EQ(db_first(db, physical), 1);
    // Every call runs while the initializer list is built, in order, before any result is checked;
    // each must return -1.
    struct Case {
        const char* what;
        int result;
    } cases[] = {
        {"last", db_last(db, physical)},
        {"prev", db_prev(db, physical)},
        {"find", db_find(db, physical, List{"a", "k", ""})},
        {"set mark", db_set_mark(db, physical)},
        {"goto mark", db_goto_mark(db, physical)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result, -1);
    }
    // Repeated alone to read the db_error it sets.
    EXPECT_EQ(db_find(db, physical, List{"a", "k", ""}), -1);
    EXPECT_EQ(db_error, DBE_NOT_ALLOWED);
    // The refused calls left the physical index on its record.
    EXPECT_EQ(current(db, physical), (Record{"a", "k", ""}));
}

TEST_F(Records, MarksRestoreAPosition) {
    // A mark never set is reported as DBE_INTERNAL, not as a missing record.
    EXPECT_EQ(db_goto_mark(db, byname), -1);  // never marked
    EXPECT_EQ(db_error, DBE_INTERNAL);
    add_all({{"a", "k", ""}, {"b", "k", ""}, {"c", "k", ""}});
    ASSERT_EQ(db_find(db, byname, List{"b"}), DB_EXACT);
    ASSERT_EQ(db_set_mark(db, byname), 1);
    ASSERT_EQ(db_last(db, byname), 1);
    // Going back to the mark restores "b" after the index moved to the last record.
    EXPECT_EQ(db_goto_mark(db, byname), 1);
    EXPECT_EQ(current(db, byname), (Record{"b", "k", ""}));
    EXPECT_EQ(db_next(db, byname), 1);
    EXPECT_EQ(db_next(db, byname), DB_END);
    ASSERT_EQ(db_set_mark(db, byname), 1);
    ASSERT_EQ(db_first(db, byname), 1);
    // A mark set past the end restores that end state, returning DB_END.
    EXPECT_EQ(db_goto_mark(db, byname), DB_END);
}

TEST_F(Records, ReadingWithoutACurrentRecordGivesTheState) {
    add_all({{"a", "k", ""}});
    char* fields[4];
    char buffer[16];
    // The index was defined on an empty database: it stands at its end.
    EXPECT_EQ(db_read(db, byname, fields, buffer, sizeof buffer), DB_END);
    // Primed with 5 so the check shows the call writes 0 in the DB_END state.
    int length = 5;
    EXPECT_EQ(db_record_length(db, byname, &length), DB_END);
    EXPECT_EQ(length, 0);
    ASSERT_EQ(db_last(db, byname), 1);
    // db_prev from the first record leaves the index before its start, a second state with no
    // record.
    ASSERT_EQ(db_prev(db, byname), DB_BEGIN);
    EXPECT_EQ(db_read(db, byname, fields, buffer, sizeof buffer), DB_BEGIN);
    length = 5;
    EXPECT_EQ(db_record_length(db, byname, &length), DB_BEGIN);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(db_delete(db, byname), -1);
    EXPECT_EQ(db_error, DBE_NO_CURRENT);
    ASSERT_EQ(db_first(db, byname), 1);
    // Length of {"a","k",""}: one byte per field beyond its text, 2 + 2 + 1 = 5.
    EXPECT_EQ(db_record_length(db, byname, &length), 1);
    EXPECT_EQ(length, 5);
}

TEST_F(Records, HandlesAreCheckedBeforeUse) {
    add_all({{"a", "k", ""}});
    Database* other = create("other", {"x"});
    ASSERT_NE(other, nullptr);
    // An index of another open database: every call below must reject it against db.
    Index* foreign = db_index(other, "Physical Index");
    char* fields[4];
    char buffer[16];
    int length = 0;
    struct Case {
        const char* what;
        int result;
    } wrong_index[] = {
        {"first", db_first(db, foreign)},
        {"last", db_last(db, foreign)},
        {"next", db_next(db, foreign)},
        {"prev", db_prev(db, foreign)},
        {"find", db_find(db, foreign, List{"a"})},
        {"matches", db_key_matches(db, foreign, List{"a"})},
        {"prefix", db_key_has_prefix(db, foreign, List{"a"})},
        {"set mark", db_set_mark(db, foreign)},
        {"goto mark", db_goto_mark(db, foreign)},
        {"read", db_read(db, foreign, fields, buffer, sizeof buffer)},
        {"length", db_record_length(db, foreign, &length)},
        {"add", db_add(db, foreign, List{"a", "b", "c"})},
        {"update", db_update(db, foreign, List{"a", "b", "c"})},
        {"delete", db_delete(db, foreign)},
    };
    for (const Case& c : wrong_index) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result, -1);
    }
    // Repeated alone to read db_error, which names the index, not the database.
    EXPECT_EQ(db_delete(db, foreign), -1);
    EXPECT_EQ(db_error, DBE_BAD_INDEX);
    EXPECT_EQ(db_index_field_names(db, foreign), nullptr);
    EXPECT_EQ(db_error, DBE_BAD_INDEX);

    // After closing, each call on the handle, close included, returns -1.
    ASSERT_EQ(db_close(db), 1);
    Database* closed = db;
    struct Case2 {
        const char* what;
        int result;
    } closed_db[] = {
        {"close", db_close(closed)},
        {"field count", db_field_count(closed)},
        {"first", db_first(closed, byname)},
        {"next", db_next(closed, byname)},
        {"add", db_add(closed, nullptr, List{"a", "b", "c"})},
        {"create index", db_create_index(closed, "n", List{"name"})},
        {"drop index", db_drop_index(closed, "byname")},
        {"create index file", db_create_index_file(closed, 512, 1)},
    };
    for (const Case2& c : closed_db) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result, -1);
    }
    // Calls returning pointers give null and set DBE_BAD_DATABASE.
    EXPECT_EQ(db_index(closed, "byname"), nullptr);
    EXPECT_EQ(db_error, DBE_BAD_DATABASE);
    EXPECT_EQ(db_index_names(closed), nullptr);
    EXPECT_EQ(db_field_names(closed), nullptr);
    EXPECT_EQ(db_read(closed, byname, fields, buffer, sizeof buffer), -1);
    EXPECT_EQ(db_error, DBE_BAD_DATABASE);
    db = nullptr;
}

TEST_F(Records, IncompleteFieldListsAndOverlongKeysAreRefused) {
    const char* short_list[] = {"a", nullptr};
    // The list ends after one value but the database has three fields, so nothing is added.
    EXPECT_EQ(db_add(db, nullptr, short_list), -1);
    EXPECT_EQ(db_error, DBE_BAD_FIELD);
    EXPECT_EQ(db_first(db, physical), DB_END);

    // A key longer than the key buffer: the record stays, that index lacks it.
    std::string long_name(600, 'n');
    // The 600-byte name exceeds the key buffer: the call fails, yet the record is written and only
    // byname lacks it.
    EXPECT_EQ(db_add(db, nullptr, List{long_name, "k", ""}), -1);
    EXPECT_EQ(db_error, DBE_KEY_TOO_LONG);
    EXPECT_EQ(walk(db, physical).size(), 1u);
    // Searching with the same overlong value fails the same way before any lookup.
    EXPECT_EQ(db_find(db, byname, List{long_name}), -1);
    EXPECT_EQ(db_error, DBE_KEY_TOO_LONG);
}

}  // namespace
