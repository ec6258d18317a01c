/*
 * Tests secondary indexes: how they are numbered, named, defined, filled and dropped, and how a
 * whole index file is built again. The fixture creates a database with the fields "name" and
 * "Kind" and keeps it open in db, and reopen closes it and opens it again to show what survived on
 * disk. Index and field names match in any case, an index takes the smallest free number and keeps
 * it, and creating or dropping an index reports progress once per record. Further tests check the
 * limits on numbers, names and block sizes, and check that a new index file rebuilds the data
 * file's hole registry.
 */
#include <string>
#include <vector>

#include "tests/engine/engine_test_support.h"

namespace {

using Record = std::vector<std::string>;

std::vector<long> progress_calls;
void record_progress(long count) {
    progress_calls.push_back(count);
}

// Copies a NULL-terminated array of C strings. A null array gives an empty vector.
std::vector<std::string> strings(const char* const* list) {
    std::vector<std::string> out;
    for (; list && *list; ++list) out.push_back(*list);
    return out;
}

class Indexes : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        progress_calls.clear();
        db = create("data", {"name", "Kind"});
        ASSERT_NE(db, nullptr);
    }
    // Gives the number stored on the named index, or -1 when there is no such index.
    int number_of(const char* name) {
        Index* ix = db_index(db, name);
        return ix ? ix->number : -1;
    }
    // Fails the test unless the database reopens with no error at all.
    void reopen() {
        ASSERT_EQ(db_close(db), 1);
        db = open("data");
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(db_error, DBE_NONE);
    }

    Database* db = nullptr;
};

TEST_F(Indexes, NumbersAreTheSmallestFreeOnesAndAreKept) {
    ASSERT_EQ(db_create_index(db, "first", List{"name"}), 1);
    ASSERT_EQ(db_create_index(db, "second", List{"kind"}), 1);
    EXPECT_EQ(number_of("first"), 1);
    EXPECT_EQ(number_of("second"), 2);
    // The physical index has number 0, so the numbers of new indexes start at 1.
    EXPECT_EQ(number_of("Physical Index"), 0);
    ASSERT_EQ(db_drop_index(db, "FIRST"), 1);
    // The freed number 1 is now the smallest free one, so "third" takes it although 2 is in use.
    ASSERT_EQ(db_create_index(db, "third", List{"Kind", "NAME"}), 1);
    EXPECT_EQ(number_of("third"), 1);
    ASSERT_NO_FATAL_FAILURE(reopen());
    EXPECT_EQ(number_of("third"), 1);
    EXPECT_EQ(number_of("second"), 2);
    EXPECT_EQ(db_index(db, "first"), nullptr);
    EXPECT_EQ(db_error, DBE_UNKNOWN_INDEX);
    // The list runs newest first, opened in reverse catalogue order; field
    // names come back as the database spells them.
    EXPECT_EQ(db->index_count, 3);
    Index* third = db_index(db, "third");
    // "Kind" and "NAME" were matched ignoring case. The names come back in the index's field
    // order.
    EXPECT_EQ(strings(db_index_field_names(db, third)), (std::vector<std::string>{"Kind", "name"}));
    std::vector<std::string> names = strings(db_index_names(db));
    // The order of the index names is not fixed, so the test sorts them first.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Physical Index", "second", "third"}));
    // The physical index lists every field in the data file's order.
    EXPECT_EQ(strings(db_index_field_names(db, db_index(db, "Physical Index"))),
              (std::vector<std::string>{"name", "Kind"}));
}

TEST_F(Indexes, DefinitionsAreChecked) {
    ASSERT_EQ(db_create_index(db, "byname", List{"name"}), 1);
    struct Case {
        std::string name;
        std::vector<std::string> fields;
        int code;
    } cases[] = {
        {"BYNAME", {"kind"}, DBE_DUPLICATE_INDEX},
        {"physical INDEX", {"kind"}, DBE_DUPLICATE_INDEX},
        {"other", {"kind", "colour"}, DBE_BAD_FIELD},
        {std::string(600, 'n'), {"kind"}, DBE_KEY_TOO_LONG},
    };
    for (const Case& c : cases) {
        // Only the first 20 characters of the long name go into the trace.
        SCOPED_TRACE(c.name.substr(0, 20));
        EXPECT_EQ(db_create_index(db, c.name.c_str(), List(c.fields)), -1);
        EXPECT_EQ(db_error, c.code);
    }
    // The refused definitions add nothing: the physical index and "byname" are all that remain.
    EXPECT_EQ(db->index_count, 2);
}

TEST_F(Indexes, NumbersStopBelowTheFoldedLetters) {
    for (int i = 1; i <= MAX_INDEX_NUMBER; ++i) {
        ASSERT_EQ(db_create_index(db, ("i" + std::to_string(i)).c_str(), List{"name"}), 1) << i;
    }
    // The 64th index created takes number 64.
    EXPECT_EQ(number_of("i64"), 64);
    EXPECT_EQ(db_create_index(db, "one too many", List{"name"}), -1);
    EXPECT_EQ(db_error, DBE_TOO_MANY_INDEXES);
    // A record added at the limit reaches the first index, a middle one and the last.
    ASSERT_EQ(db_add(db, nullptr, List{"n", "k"}), 1);
    for (const char* name : {"i1", "i40", "i64"}) {
        Index* ix = db_index(db, name);
        EXPECT_EQ(walk(db, ix), (std::vector<Record>{{"n", "k"}})) << name;
    }
}

TEST_F(Indexes, ANewIndexIsFilledWithProgressAndPositioned) {
    for (int i = 0; i < 1000; ++i) {
        // The names run from r1000 down to r1. Even values of i give "even", so r1000, r998 and so
        // on down to r2 are the even records.
        std::string name = "r" + std::to_string(1000 - i);
        ASSERT_EQ(db_add(db, nullptr, List{name, i % 2 ? "odd" : "even"}), 1);
    }
    db_set_progress(record_progress);
    ASSERT_EQ(db_create_index(db, "bykind", List{"kind", "name"}), 1);
    ASSERT_EQ(progress_calls.size(), 1000u);
    // One call for each record, counting 1 to 1000 in order.
    for (size_t i = 0; i < progress_calls.size(); ++i) ASSERT_EQ(progress_calls[i], static_cast<long>(i + 1));
    Index* bykind = db_index(db, "bykind");
    // The new index is left positioned on its first record (state 1), while the physical index
    // stands at DB_END after the adds.
    EXPECT_EQ(bykind->state, 1);
    char* fields[3];
    char buffer[64];
    // Worked order: among the even names compared as text, "r10" sorts before "r100", "r1000" and
    // "r102", so it is the first record read.
    ASSERT_EQ(db_read(db, bykind, fields, buffer, sizeof buffer), 1);
    EXPECT_STREQ(fields[0], "r10");  // "even" first, then the names as text
    EXPECT_STREQ(fields[1], "even");
    EXPECT_EQ(db_index(db, "Physical Index")->state, DB_END);

    std::vector<Record> records = walk(db, bykind);
    ASSERT_EQ(records.size(), 1000u);
    EXPECT_EQ(records[0][1], "even");
    EXPECT_EQ(records[999][1], "odd");

    progress_calls.clear();
    ASSERT_EQ(db_drop_index(db, "bykind"), 1);
    // Dropping also reports progress for each record.
    EXPECT_EQ(progress_calls.size(), 1000u);
    EXPECT_EQ(progress_calls.back(), 1000);
    std::string report;
    // The index file still checks clean after the drop.
    EXPECT_EQ(check_index_file(db, &report), 1) << report;
}

TEST_F(Indexes, AnIndexWithoutFieldsFollowsTheDataFile) {
    for (const char* name : {"c", "a", "b"}) ASSERT_EQ(db_add(db, nullptr, List{name, ""}), 1);
    // The new index has no fields at all.
    ASSERT_EQ(db_create_index(db, "plain", List{}), 1);
    EXPECT_EQ(walk(db, db_index(db, "plain")), (std::vector<Record>{{"c", ""}, {"a", ""}, {"b", ""}}));
}

TEST_F(Indexes, DroppingRemovesKeysAndCatalogueEntry) {
    ASSERT_EQ(db_create_index(db, "byname", List{"name"}), 1);
    ASSERT_EQ(db_create_index(db, "bykind", List{"kind"}), 1);
    for (const char* name : {"c", "a", "b"}) ASSERT_EQ(db_add(db, nullptr, List{name, "k"}), 1);
    // The physical index cannot be dropped.
    EXPECT_EQ(db_drop_index(db, "Physical Index"), -1);
    EXPECT_EQ(db_error, DBE_NOT_ALLOWED);
    EXPECT_EQ(db_drop_index(db, "nothing"), -1);
    EXPECT_EQ(db_error, DBE_UNKNOWN_INDEX);
    Index* byname = db_index(db, "byname");
    ASSERT_EQ(db_drop_index(db, "BYNAME"), 1);
    EXPECT_EQ(db_first(db, byname), -1);  // the handle is gone
    EXPECT_EQ(db_error, DBE_BAD_INDEX);
    // The physical index and "bykind" remain.
    EXPECT_EQ(db->index_count, 2);
    ASSERT_NO_FATAL_FAILURE(reopen());
    EXPECT_EQ(db_index(db, "byname"), nullptr);
    // Its number is reused by an index whose keys start empty.
    ASSERT_EQ(db_create_index(db, "again", List{"kind", "name"}), 1);
    // Number 1 became free with the drop and is taken again.
    EXPECT_EQ(number_of("again"), 1);
    EXPECT_EQ(walk(db, db_index(db, "again")), (std::vector<Record>{{"a", "k"}, {"b", "k"}, {"c", "k"}}));
    std::string report;
    EXPECT_EQ(check_index_file(db, &report), 1) << report;
}

TEST_F(Indexes, ANewIndexFileReplacesTheOldOnlyWhenAsked) {
    ASSERT_EQ(db_create_index(db, "byname", List{"name"}), 1);
    for (const char* name : {"c", "a", "b"}) ASSERT_EQ(db_add(db, nullptr, List{name, "k"}), 1);

    // With the replace flag 0, an existing index file is kept and the call fails.
    EXPECT_EQ(db_create_index_file(db, 512, 0), -1);
    EXPECT_EQ(db_error, DBE_INDEX_FILE_EXISTS);
    EXPECT_EQ(db_index(db, "Physical Index"), nullptr);  // no index at all until reopened
    EXPECT_EQ(db_error, DBE_BAD_INDEX_FILE);
    ASSERT_NO_FATAL_FAILURE(reopen());
    EXPECT_NE(db_index(db, "byname"), nullptr);

    // With the replace flag 1, the file is built again and holds only the physical index.
    ASSERT_EQ(db_create_index_file(db, 512, 1), 1);
    EXPECT_EQ(strings(db_index_names(db)), (std::vector<std::string>{"Physical Index"}));
    EXPECT_EQ(bytes_of("T:\\WORK\\DATA.IDX").size(), 1024u);  // header and the catalogue leaf
    Index* physical = db_index(db, "Physical Index");
    // The physical index keeps the file order c, a, b.
    EXPECT_EQ(walk(db, physical), (std::vector<Record>{{"c", "k"}, {"a", "k"}, {"b", "k"}}));
    ASSERT_EQ(db_create_index(db, "byname", List{"name"}), 1);
    EXPECT_EQ(walk(db, db_index(db, "byname")), (std::vector<Record>{{"a", "k"}, {"b", "k"}, {"c", "k"}}));
    ASSERT_NO_FATAL_FAILURE(reopen());
    // The reopen finds the new "byname" next to the physical index.
    EXPECT_EQ(db->index_count, 2);

    // A database without an index file gets one without being asked to replace.
    ASSERT_EQ(db_close(db), 1);
    ASSERT_EQ(dos_delete("T:\\WORK\\DATA.IDX"), 0);
    db = open("data");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db_error, DBE_BAD_INDEX_FILE);
    // Block size 0 and replace flag 0 succeed here, because no index file exists.
    ASSERT_EQ(db_create_index_file(db, 0, 0), 1);
    EXPECT_EQ(db_create_index(db, "bykind", List{"kind"}), 1);
    EXPECT_EQ(walk(db, db_index(db, "bykind")).size(), 3u);
}

TEST_F(Indexes, ANewIndexFileRegistersTheHolesOfTheDataFile) {
    ASSERT_EQ(db_create_index(db, "byname", List{"name"}), 1);
    for (const char* name : {"a", "bbbbbbbbbb", "c", "dddd", "e"})
        ASSERT_EQ(db_add(db, nullptr, List{name, "k"}), 1);
    Index* byname = db_index(db, "byname");
    for (const char* gone : {"bbbbbbbbbb", "dddd"}) {
        ASSERT_EQ(db_find(db, byname, List{gone}), DB_EXACT);
        ASSERT_EQ(db_delete(db, byname), 1);
    }
    std::vector<RegistryEntry> holes = registry_of(db);
    ASSERT_EQ(holes.size(), 4u);  // two holes, each with its size and position entries

    ASSERT_EQ(db_create_index_file(db, 512, 1), 1);
    // The rebuilt registry equals the old one, and it matches the one derived from parsing the
    // data file's holes.
    EXPECT_EQ(registry_of(db), holes);
    EXPECT_EQ(registry_of(db), registry_for(parse_data_file(bytes_of("T:\\WORK\\DATA.DB"))));
    // The larger hole takes the next record that fits.
    size_t size = bytes_of("T:\\WORK\\DATA.DB").size();
    // Worked: this record is the same size as the deleted "bbbbbbbbbb","k", so it fills that hole
    // and the data file keeps its size.
    ASSERT_EQ(db_add(db, nullptr, List{"bbbbbbbbbb", "k"}), 1);
    EXPECT_EQ(bytes_of("T:\\WORK\\DATA.DB").size(), size);
}

TEST_F(Indexes, BlockSizesAreCheckedAgainstThePool) {
    // 1024 exceeds the 512-byte blocks of the pool that the fixture's create started.
    EXPECT_EQ(db_create_index_file(db, 1024, 1), -1);
    EXPECT_EQ(db_error, DBE_BLOCK_TOO_BIG);
    ASSERT_EQ(db_close(db), 1);
    EXPECT_EQ(create("big", {"f"}, 1024), nullptr);
    EXPECT_EQ(db_error, DBE_BLOCK_TOO_BIG);
    // The refused create leaves no data file.
    EXPECT_FALSE(exists("T:\\WORK\\BIG.DB"));
    // 20 is raised to the smallest block, 38, which cannot hold the
    // 16-byte "Physical Index" entry: both files go again.
    EXPECT_EQ(create("tiny", {"f"}, 20), nullptr);
    EXPECT_EQ(db_error, DBE_INTERNAL);
    EXPECT_FALSE(exists("T:\\WORK\\TINY.DB"));
    EXPECT_FALSE(exists("T:\\WORK\\TINY.IDX"));
    Database* small = create("small", {"f"}, 64);
    ASSERT_NE(small, nullptr);
    // 64-byte blocks are kept as given and can hold an added record.
    EXPECT_EQ(bt_read_block_size("T:\\WORK\\SMALL.IDX"), 64);
    ASSERT_EQ(db_add(small, nullptr, List{"x"}), 1);
}

}  // namespace
