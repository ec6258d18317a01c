// Damaged data and index files: every damage gives an error code (or goes
// unnoticed where the bytes still make sense), never a crash, a hang or a
// read past a buffer.
#include <string>
#include <vector>

#include "tests/engine/engine_test_support.h"

namespace {

using Record = std::vector<std::string>;

// Paths of the fixture's data and index files, which the cases below patch in place.
const std::string DB = "T:\\WORK\\DATA.DB";
const std::string IDX = "T:\\WORK\\DATA.IDX";

class Corruption : public EngineTest {
  protected:
    // Fields "a", "bc"; index "ia" over a. Records at 9 "x","" (3 bytes),
    // a hole of 5 at 14, 21 "w","vv" (5), 28 "q","" (3); the file is 33 bytes.
    void SetUp() override {
        EngineTest::SetUp();
        Database* db = create("data", {"a", "bc"});
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(db_create_index(db, "ia", List{"a"}), 1);
        Index* physical = db_index(db, "Physical Index");
        for (const Record& r : std::vector<Record>{{"x", ""}, {"yy", "z"}, {"w", "vv"}, {"q", ""}})
            ASSERT_EQ(db_add(db, physical, List(r)), 1);
        // Positions the "ia" cursor on "yy", so the delete that follows removes that record and
        // leaves the five-byte hole.
        ASSERT_EQ(db_find(db, db_index(db, "ia"), List{"yy"}), DB_EXACT);
        ASSERT_EQ(db_delete(db, db_index(db, "ia")), 1);
        ASSERT_EQ(db_close(db), 1);
        // Guards the byte layout described above, which the offsets of every case rely on.
        ASSERT_EQ(bytes_of(DB).size(), 33u);
    }

    // Every operation on every index, bounded; a failure must carry a code.
    void exercise(Database* db) {
        // Takes a snapshot of the linked index list before any operation runs, and the loops below
        // use that snapshot.
        std::vector<Index*> indexes;
        for (Index* ix = db->indexes; ix; ix = ix->link) indexes.push_back(ix);
        // Only -1 counts as a failure, and it must come with an error code other than DBE_NONE.
        // Any other result, right or wrong, is accepted: the point is that nothing crashes or
        // hangs.
        auto failed_with_code = [&](int r, const char* what) {
            if (r == -1) {
                EXPECT_NE(db_error, DBE_NONE) << what;
            }
        };
        // Holds one entry more than the record has fields, the same room the fixed arrays
        // elsewhere give two-field records (three entries).
        std::vector<char*> fields(static_cast<size_t>(db_field_count(db)) + 1);
        char buffer[64];
        for (Index* ix : indexes) {
            int r = db_first(db, ix);
            failed_with_code(r, "first");
            // Each walk stops after 50 steps, so a damaged chain that cycles cannot hang the test.
            for (int steps = 0; r == 1 && steps < 50; ++steps) {
                failed_with_code(db_read(db, ix, fields.data(), buffer, sizeof buffer), "read");
                int length = 0;
                failed_with_code(db_record_length(db, ix, &length), "length");
                r = db_next(db, ix);
                failed_with_code(r, "next");
            }
            // Backward walks and key lookups run only on indexes whose cursor is set.
            if (ix->cursor) {
                r = db_last(db, ix);
                // Only the result that ends the backward loop is checked for an error code.
                for (int steps = 0; r == 1 && steps < 50; ++steps) r = db_prev(db, ix);
                failed_with_code(r, "prev");
                failed_with_code(db_find(db, ix, List{"w", "vv"}), "find");
            }
        }
        ASSERT_FALSE(indexes.empty());
        List record{"new", "record"};
        // Adds through the first index in the snapshot, the one met first when following the
        // links.
        failed_with_code(db_add(db, indexes.front(), record), "add");
        for (Index* ix : indexes) {
            // Each index is positioned again before the update and again before the delete, so
            // both act on its first record, whatever the update did to the cursor.
            if (db_first(db, ix) == 1) {
                failed_with_code(db_update(db, ix, List{"changed", "to something longer"}), "update");
            }
            if (db_first(db, ix) == 1) failed_with_code(db_delete(db, ix), "delete");
        }
        // The database is closed whatever happened, so the reopen in expect_damage_handled starts
        // from the files as the operations left them.
        failed_with_code(db_close(db), "close");
    }

    // open_code is checked even when the open fails, and opens says whether a handle is expected
    // at all.
    void expect_damage_handled(const std::string& what, int open_code, bool opens) {
        SCOPED_TRACE(what);
        Database* db = open("data");
        EXPECT_EQ(db_error, open_code);
        EXPECT_EQ(db != nullptr, opens);
        if (!db) return;
        ASSERT_NO_FATAL_FAILURE(exercise(db));
        // If this second open fails, the test accepts it. Only a handle that does open is
        // exercised again.
        db = open("data");  // whatever the operations left can be opened again
        if (db) {
            ASSERT_NO_FATAL_FAILURE(exercise(db));
        }
    }
};

TEST_F(Corruption, DamagedDataFileHeadersAreRefused) {
    struct Case {
        const char* what;
        size_t offset;
        std::string bytes;
        long truncate_to;  // -1: keep the size
    } cases[] = {
        {"names length past the file", 0, std::string("\xff\x7f", 2), -1},
        {"negative names length", 0, std::string("\xfb\xff", 2), -1},
        {"names length beyond a length word", 0, std::string("\xfe\x7f", 2), -1},
        {"field count -5", 2, std::string("\xfb\xff", 2), -1},
        {"field count 0", 2, std::string("\x00\x00", 2), -1},
        {"more fields than names", 2, std::string("\x03\x00", 2), -1},
        {"more fields than name bytes", 2, std::string("\x06\x00", 2), -1},
        {"names without their NULs", 4,
         std::string("a\x01"
                     "bc\x01",
                     5),
         -1},
        {"header cut short", 0, "", 3},
        {"names cut short", 0, "", 7},
        {"empty file", 0, "", 0},
    };
    // Each case starts from the sound file, so damage never builds up across cases.
    std::string original = bytes_of(DB);
    for (const Case& c : cases) {
        write_bytes(DB, original);
        // Truncation comes before patching, which is why the truncating cases carry no bytes.
        if (c.truncate_to >= 0) truncate(DB, static_cast<size_t>(c.truncate_to));
        if (!c.bytes.empty()) corrupt(DB, c.offset, c.bytes);
        // Every header damage must make the open fail with DBE_IO and return no database.
        expect_damage_handled(c.what, DBE_IO, false);
    }
}

TEST_F(Corruption, DamagedSlotsGiveCodesWhenTouched) {
    struct Case {
        const char* what;
        size_t offset;
        std::string bytes;
        long truncate_to;
    } cases[] = {
        {"a length word past the end", 9, std::string("\xff\x7f", 2), -1},
        {"a length word of 0", 9, std::string("\x00\x00", 2), -1},
        {"the largest hole", 9, std::string("\x00\x80", 2), -1},
        {"a body without its NULs", 11, "xyz", -1},
        {"a hole that became a record", 14, std::string("\x05\x00", 2), -1},
        {"a hole that grew", 14, std::string("\xf0\xff", 2), -1},
        {"the last record cut short", 0, "", 31},
        {"an odd byte at the end", 33, "\x07", -1},
    };
    // The index file is restored for each case as well, because exercise may have rewritten it
    // during the previous case.
    std::string original = bytes_of(DB);
    std::string index = bytes_of(IDX);
    for (const Case& c : cases) {
        write_bytes(DB, original);
        write_bytes(IDX, index);
        if (c.truncate_to >= 0) truncate(DB, static_cast<size_t>(c.truncate_to));
        if (!c.bytes.empty()) corrupt(DB, c.offset, c.bytes);
        // Slot damage does not stop the open. Errors are expected only from the operations that
        // touch the damaged slot.
        expect_damage_handled(c.what, DBE_NONE, true);
    }
}

TEST_F(Corruption, DamagedIndexFilesAreNotAttachedOrGiveCodes) {
    struct Case {
        const char* what;
        size_t offset;
        std::string bytes;
        long truncate_to;
        int open_code;  // -1: any code (the damage may go unseen until used)
    } cases[] = {
        {"check word", 24, std::string("\x12\x34", 2), -1, DBE_BAD_INDEX_FILE},
        {"block size", 0, std::string("\x00\x10", 2), -1, DBE_BAD_INDEX_FILE},
        {"empty file", 0, "", 0, DBE_BAD_INDEX_FILE},
        {"header cut short", 0, "", 20, DBE_BAD_INDEX_FILE},
        {"tree cut off", 0, "", 512, -1},
        {"leaf kind", 512, std::string("\x00\x00\x00\x00", 4), -1, -1},
        {"leaf count", 512 + 12, std::string("\xff\x7f", 2), -1, -1},
        {"negative leaf count", 512 + 12, std::string("\xfe\xff", 2), -1, -1},
        {"key area start", 512 + 14, std::string("\x00\x00", 2), -1, -1},
        {"key offset", 512 + 16, std::string("\xf0\x7f", 2), -1, -1},
        {"key length", 512 + 18, std::string("\xff\x7f", 2), -1, -1},
        {"next leaf", 512 + 8, std::string("\x07\x00\x00\x00", 4), -1, -1},
        {"leaf bytes", 512 + 200, std::string(312, '\xee'), -1, -1},
    };
    std::string original = bytes_of(IDX);
    for (const Case& c : cases) {
        write_bytes(IDX, original);
        if (c.truncate_to >= 0) truncate(IDX, static_cast<size_t>(c.truncate_to));
        if (!c.bytes.empty()) corrupt(IDX, c.offset, c.bytes);
        SCOPED_TRACE(c.what);
        Database* db = open("data");
        // Only the index file is damaged, so the data file must still open.
        ASSERT_NE(db, nullptr);  // the data file is sound
        if (c.open_code >= 0) {
            EXPECT_EQ(db_error, c.open_code);
        }
        // Whenever the open reports an error, the only index attached is the physical one.
        if (db_error != DBE_NONE) {
            EXPECT_EQ(db->index_count, 1);
        }
        ASSERT_NO_FATAL_FAILURE(exercise(db));
    }
}

TEST_F(Corruption, SpecificDamageGivesSpecificCodes) {
    corrupt(DB, 9, std::string("\xff\x7f", 2));  // the first record runs past the end
    Database* db = open("data");
    ASSERT_NE(db, nullptr);
    Index* physical = db_index(db, "Physical Index");
    Index* ia = db_index(db, "ia");
    char* fields[3];
    char buffer[64];
    ASSERT_EQ(db_first(db, physical), 1);  // the walk in file order steps over it
    ASSERT_EQ(db_read(db, physical, fields, buffer, sizeof buffer), 1);
    EXPECT_STREQ(fields[0], "w");
    // db_skipped reports the one unreadable slot that was passed over.
    EXPECT_EQ(db_skipped(db), 1);
    ASSERT_EQ(db_find(db, ia, List{"x"}), DB_EXACT);  // the index still names it
    // Reading through the index goes straight to that record and fails with DBE_IO instead of
    // skipping it.
    EXPECT_EQ(db_read(db, ia, fields, buffer, sizeof buffer), -1);
    EXPECT_EQ(db_error, DBE_IO);
    // A delete through the index needs the same record and fails the same way.
    EXPECT_EQ(db_delete(db, ia), -1);
    EXPECT_EQ(db_error, DBE_IO);
    ASSERT_EQ(db_close(db), 1);

    // Keeps the first slot's extent but fills its body with "xyz" and no NUL.
    corrupt(DB, 9,
            std::string("\x03\x00"
                        "xyz",
                        5));  // "x","" lost its NULs
    db = open("data");
    ASSERT_NE(db, nullptr);
    ia = db_index(db, "ia");
    // Both keys are still found through the index after the damage.
    ASSERT_EQ(db_find(db, ia, List{"w"}), DB_EXACT);
    ASSERT_EQ(db_find(db, ia, List{"x"}), DB_EXACT);
    ASSERT_EQ(db_read(db, ia, fields, buffer, sizeof buffer), 1);
    EXPECT_STREQ(fields[0], "xyz");
    // The body without NULs reads as a single field and no second one.
    EXPECT_EQ(fields[1], nullptr);
    // An update of the damaged record is refused with DBE_IO.
    EXPECT_EQ(db_update(db, ia, List{"x", "fixed"}), -1);
    EXPECT_EQ(db_error, DBE_IO);
    EXPECT_EQ(db_copy(Name("data"), Name("copy"), nullptr, 0), -1);  // db is open
    ASSERT_EQ(db_close(db), 1);
    // Once the database is closed, the copy by "ia" reaches the damaged record and fails with
    // DBE_IO.
    EXPECT_EQ(db_copy(Name("data"), Name("copy"), "ia", 0), -1);
    EXPECT_EQ(db_error, DBE_IO);
}

TEST_F(Corruption, ARegistryEntryThatIsNoHoleIsNotReused) {
    corrupt(DB, 14, std::string("\x05\x00", 2));  // the hole of 5 reads as a record again
    std::string before = bytes_of(DB);
    Database* db = open("data");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db_add(db, nullptr, List{"ab", "c"}), -1);  // would take that "hole"
    EXPECT_EQ(db_error, DBE_INTERNAL);
    // The refused add writes nothing to the data file.
    EXPECT_EQ(bytes_of(DB), before);
    Index* physical = db_index(db, "Physical Index");
    ASSERT_EQ(db_first(db, physical), 1);
    ASSERT_EQ(db_next(db, physical), 1);
    // The physical walk now meets the restored "yy","z" as the second record.
    EXPECT_EQ(current(db, physical), (Record{"yy", "z"}));
    // Freeing its neighbour does not merge with it either.
    ASSERT_EQ(db_first(db, physical), 1);
    // Deleting "x" at offset 9 would free the space next to the registered entry at 14. The delete
    // is refused with DBE_INTERNAL.
    EXPECT_EQ(db_delete(db, physical), -1);
    EXPECT_EQ(db_error, DBE_INTERNAL);
}

TEST_F(Corruption, ACopyDoesNotFollowALeafChainInCircles) {
    Database* db = create("loop", {"k"}, 64);  // small blocks: a few keys per leaf
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(db_create_index(db, "k", List{"k"}), 1);
    for (int i = 10; i < 40; ++i) ASSERT_EQ(db_add(db, nullptr, List{std::to_string(i)}), 1);
    ASSERT_EQ(db_close(db), 1);
    // A leaf holding keys of index 1 only becomes its own next leaf.
    std::string index = bytes_of("T:\\WORK\\LOOP.IDX");
    size_t looped = 0;
    // Scans the 64-byte blocks after the first one until one leaf has been patched.
    for (size_t block = 1; block * 64 < index.size() && !looped; ++block) {
        size_t at = block * 64;
        // A leaf's entry count sits at byte 12, as in the index-file cases above.
        int count = le16(index, at + 12);
        // Skips blocks whose first word is not -1, the leaf kind this scan relies on, and skips
        // empty leaves.
        if (le16(index, at) != -1 || count < 1) continue;
        bool only_index_keys = true;
        for (int e = 0; e < count; ++e) {
            // Entry e keeps its key offset at byte 16 + 8e of the block, counted from the block's
            // start. The key's first byte is the index number.
            size_t key = at + static_cast<size_t>(le16(index, at + 16 + 8 * static_cast<size_t>(e)));
            only_index_keys = only_index_keys && index[key] == '\x01';
        }
        if (!only_index_keys) continue;
        // Writes the block's own number into the next-leaf field at byte 8, which closes the chain
        // on itself.
        corrupt("T:\\WORK\\LOOP.IDX", at + 8, std::string{static_cast<char>(block), '\0', '\0', '\0'});
        looped = block;
    }
    ASSERT_NE(looped, 0u);
    EXPECT_EQ(db_copy(Name("loop"), Name("copy"), "k", 0), -1);
    // The copy stops with DBE_INTERNAL instead of going round the loop.
    EXPECT_EQ(db_error, DBE_INTERNAL);
    // The partial copy stays behind and can be opened.
    Database* copy = open("copy");
    ASSERT_NE(copy, nullptr);
    std::string data = bytes_of("T:\\WORK\\LOOP.DB");
    // Worked bound: the source header for the one field "k" is 6 bytes, and each two-digit key
    // takes a 2-byte length word plus 3 body bytes. The 30 records therefore make 156 bytes, and
    // the bound is (156 - 6) / 3 = 50, above the 30 real records.
    EXPECT_LE(walk(copy, db_index(copy, "Physical Index")).size(), (data.size() - 6) / 3);
}

}  // namespace
