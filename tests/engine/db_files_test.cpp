/*
 * Covers databases as files: starting and stopping the engine, then creating, opening, destroying
 * and renaming databases, with the error code each gives. db_init and db_shutdown bracket a
 * session, and both a shutdown and a normal program exit close the open databases and write their
 * indexes. While a database is open, no spelling of its name can open, create, destroy or rename
 * it. Other tests delete the index file or damage it, to show that the data file still opens with
 * only the physical index.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/engine/engine_test_support.h"

namespace {

using Record = std::vector<std::string>;

class Files : public EngineTest {};

TEST_F(Files, InitialisationAdjustsSizesAndRefusesASecondStart) {
    struct Case {
        int buffers, block_size, pool_block_size;
    } cases[] = {{22, 512, 512}, {0, 0, 512}, {2, 20, 512}, {4, 1024, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block_size);
        ASSERT_EQ(db_init(c.buffers, c.block_size), 1);
        EXPECT_EQ(db_error, DBE_NONE);
        EXPECT_EQ(bt_pool_block_size(), c.pool_block_size);
        // Starting again without a shutdown in between is refused, even with the same arguments.
        EXPECT_EQ(db_init(c.buffers, c.block_size), -1);
        EXPECT_EQ(db_error, DBE_ALREADY_INIT);
        ASSERT_EQ(db_shutdown(), 1);
        EXPECT_FALSE(bt_initialised());
    }
    // The first open starts the engine with 512-byte blocks.
    ASSERT_NE(create("data", {"f"}), nullptr);
    EXPECT_TRUE(bt_initialised());
    EXPECT_EQ(bt_pool_block_size(), 512);
}

TEST_F(Files, ShutdownClosesEveryDatabaseAndWritesTheirIndexes) {
    ASSERT_EQ(db_init(22, 512), 1);
    Database* one = create("one", {"f"});
    Database* two = create("two", {"f"});
    ASSERT_TRUE(one && two);
    ASSERT_EQ(db_create_index(one, "f", List{"f"}), 1);
    ASSERT_EQ(db_create_index(two, "f", List{"f"}), 1);
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(db_add(one, nullptr, List{"one" + std::to_string(i)}), 1);
        ASSERT_EQ(db_add(two, nullptr, List{"two" + std::to_string(i)}), 1);
    }
    ASSERT_EQ(db_shutdown(), 1);
    // Handles from before the shutdown are no longer valid.
    EXPECT_EQ(db_close(one), -1);
    EXPECT_EQ(db_error, DBE_BAD_DATABASE);
    ASSERT_EQ(db_init(22, 512), 1);
    for (const char* name : {"one", "two"}) {
        Database* db = open(name);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(db_error, DBE_NONE);
        // Each index lists all 50 keys after reopening, so the shutdown wrote the indexes of both
        // databases.
        EXPECT_EQ(walk(db, db_index(db, "f")).size(), 50u) << name;
    }
}

TEST_F(Files, ShutdownRunsAtProgramExit) {
    // The block runs in a child process, so its exit does not end the test.
    EXPECT_EXIT(
        {
            Database* db = create("atexit", {"f"});
            if (!db || db_create_index(db, "f", List{"f"}) != 1) std::exit(1);
            for (int i = 0; i < 200; ++i) {
                if (db_add(db, nullptr, List{std::to_string(i)}) != 1) std::exit(1);
            }
            std::exit(0);  // no db_close
        },
        ::testing::ExitedWithCode(0), "");
    // Back in the test process, all 200 keys are present and the index file passes its check, so
    // the files were written at exit without a db_close.
    Database* db = open("atexit");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db_error, DBE_NONE);
    EXPECT_EQ(walk(db, db_index(db, "f")).size(), 200u);
    std::string report;
    EXPECT_EQ(check_index_file(db, &report), 1) << report;
}

TEST_F(Files, OneDatabaseIsOpenOnceWhateverItsSpelling) {
    Database* db = create("data", {"f"});
    ASSERT_NE(db, nullptr);
    // Each is the same file: in other case, as a relative path, with a drive letter and forward
    // slashes, and as an absolute path with another extension.
    for (const char* spelling : {"data", "DATA", ".\\data", "t:/work/data.db", "\\work\\data.xyz"}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(open(spelling), nullptr);
        EXPECT_EQ(db_error, DBE_IN_USE);
        EXPECT_EQ(create(spelling, {"g"}), nullptr);
        EXPECT_EQ(db_error, DBE_IN_USE);
        EXPECT_EQ(db_destroy(Name(spelling)), -1);
        EXPECT_EQ(db_error, DBE_IN_USE);
        EXPECT_EQ(db_rename(Name(spelling), Name("else")), -1);
        EXPECT_EQ(db_error, DBE_IN_USE);
        // Renaming onto the open database is refused as well.
        EXPECT_EQ(db_rename(Name("else"), Name(spelling)), -1);
        EXPECT_EQ(db_error, DBE_IN_USE);
    }
    // The one field shows that none of the refused creates replaced the open database.
    EXPECT_EQ(db_field_count(db), 1);
}

TEST_F(Files, CreateAndOpenReportWhatWentWrong) {
    EXPECT_EQ(open("missing"), nullptr);
    EXPECT_EQ(db_error, DBE_NOT_FOUND);
    EXPECT_EQ(open("abcdefghi"), nullptr);
    EXPECT_EQ(db_error, DBE_BAD_NAME);
    EXPECT_EQ(create("AB:data", {"f"}), nullptr);
    EXPECT_EQ(db_error, DBE_BAD_NAME);
    // A missing directory gives an I/O error, not a bad name.
    EXPECT_EQ(create("nodir\\data", {"f"}), nullptr);
    EXPECT_EQ(db_error, DBE_IO);
    EXPECT_EQ(create("nofields", List{}), nullptr);
    EXPECT_EQ(db_error, DBE_BAD_FIELD);
    // The refused create leaves no data file behind.
    EXPECT_FALSE(exists("T:\\WORK\\NOFIELDS.DB"));
    // Field names longer together than a header can say.
    EXPECT_EQ(create("wide", {std::string(20000, 'a'), std::string(20000, 'b')}), nullptr);
    EXPECT_EQ(db_error, DBE_IO);
    // No data file is left when the header cannot be written either.
    EXPECT_FALSE(exists("T:\\WORK\\WIDE.DB"));
}

TEST_F(Files, CreatingOverAClosedDatabaseStartsAfresh) {
    Database* db = create("data", {"f"});
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(db_create_index(db, "f", List{"f"}), 1);
    ASSERT_EQ(db_add(db, nullptr, List{"old"}), 1);
    ASSERT_EQ(db_close(db), 1);
    // Creating over a closed database replaces it: the new fields, no records and no trace of the
    // old index.
    db = create("data", {"g", "h"});
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db_field_count(db), 2);
    EXPECT_EQ(db_first(db, db_index(db, "Physical Index")), DB_END);
    EXPECT_EQ(db_index(db, "f"), nullptr);
    EXPECT_EQ(db_error, DBE_UNKNOWN_INDEX);
}

TEST_F(Files, AMissingIndexFileLeavesThePhysicalIndex) {
    Database* db = create("data", {"f"});
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(db_create_index(db, "f", List{"f"}), 1);
    ASSERT_EQ(db_add(db, nullptr, List{"a"}), 1);
    ASSERT_EQ(db_close(db), 1);
    ASSERT_EQ(dos_delete("T:\\WORK\\DATA.IDX"), 0);

    db = open("data");
    ASSERT_NE(db, nullptr);
    // The open succeeds but reports the missing index file.
    EXPECT_EQ(db_error, DBE_BAD_INDEX_FILE);
    EXPECT_EQ(std::string(db_index_names(db)[0]), "Physical Index");
    EXPECT_EQ(db_index_names(db)[1], nullptr);
    // Index names match in any case.
    Index* physical = db_index(db, "PHYSICAL INDEX");
    ASSERT_EQ(db_add(db, physical, List{"b"}), 1);
    // The new record goes at offset 10 of the data file, right after "a", not into a hole.
    EXPECT_EQ(physical->current_offset, 2 + 4 + 2 + 2);  // appended behind "a"
    // A delete is refused while no index file is attached.
    EXPECT_EQ(db_delete(db, physical), -1);
    EXPECT_EQ(db_error, DBE_INTERNAL);
    EXPECT_EQ(walk(db, physical), (std::vector<Record>{{"a"}, {"b"}}));
    ASSERT_EQ(db_close(db), 1);

    // Destroy removes the data file yet reports DBE_NOT_FOUND for the missing index file.
    EXPECT_EQ(db_destroy(Name("data")), -1);
    EXPECT_EQ(db_error, DBE_NOT_FOUND);
    EXPECT_FALSE(exists("T:\\WORK\\DATA.DB"));
}

TEST_F(Files, AnIndexFileNamingAnUnknownFieldIsNotAttached) {
    Database* db = create("data", {"a", "b"});
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(db_create_index(db, "byb", List{"b"}), 1);
    ASSERT_EQ(db_close(db), 1);
    // Byte 6 holds the name of the second field: it follows the two-byte names length, the
    // two-byte field count and "a" with its NUL.
    corrupt("T:\\WORK\\DATA.DB", 6, "c");  // the field "b" becomes "c"
    db = open("data");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db_error, DBE_BAD_INDEX_FILE);
    // The index file is not attached: only the physical index is present, and there is no
    // catalogue cursor.
    EXPECT_EQ(db->index_count, 1);
    EXPECT_EQ(db->catalog_cursor, nullptr);
    EXPECT_EQ(db_index(db, "byb"), nullptr);
    EXPECT_EQ(db_error, DBE_BAD_INDEX_FILE);
}

TEST_F(Files, DestroyRemovesBothFiles) {
    ASSERT_EQ(db_close(create("data", {"f"})), 1);
    ASSERT_TRUE(exists("T:\\WORK\\DATA.DB") && exists("T:\\WORK\\DATA.IDX"));
    // The name is matched in any case.
    EXPECT_EQ(db_destroy(Name("Data")), 1);
    EXPECT_FALSE(exists("T:\\WORK\\DATA.DB"));
    EXPECT_FALSE(exists("T:\\WORK\\DATA.IDX"));
    EXPECT_EQ(db_destroy(Name("data")), -1);
    EXPECT_EQ(db_error, DBE_NOT_FOUND);
    // A name with parent steps is refused as a bad name.
    EXPECT_EQ(db_destroy(Name("..\\..\\data")), -1);
    EXPECT_EQ(db_error, DBE_BAD_NAME);
}

TEST_F(Files, RenameMovesBothFilesOrNeither) {
    Database* db = create("one", {"f"});
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(db_add(db, nullptr, List{"first"}), 1);
    ASSERT_EQ(db_close(db), 1);
    ASSERT_EQ(db_close(create("two", {"f"})), 1);
    std::string one_data = bytes_of("T:\\WORK\\ONE.DB"), two_data = bytes_of("T:\\WORK\\TWO.DB");

    // An existing target makes the rename fail, and neither database is touched.
    EXPECT_EQ(db_rename(Name("one"), Name("two")), -1);
    EXPECT_EQ(db_error, DBE_RENAME);
    EXPECT_EQ(bytes_of("T:\\WORK\\ONE.DB"), one_data);
    EXPECT_EQ(bytes_of("T:\\WORK\\TWO.DB"), two_data);

    // The index file of the target alone exists: the data file comes back.
    write_bytes("T:\\WORK\\THREE.IDX", "x");
    EXPECT_EQ(db_rename(Name("one"), Name("three")), -1);
    EXPECT_EQ(db_error, DBE_RENAME);
    EXPECT_EQ(bytes_of("T:\\WORK\\ONE.DB"), one_data);
    EXPECT_FALSE(exists("T:\\WORK\\THREE.DB"));

    // A relative name with a forward slash is accepted, and both files move.
    EXPECT_EQ(db_rename(Name("one"), Name("./four")), 1);
    EXPECT_FALSE(exists("T:\\WORK\\ONE.DB"));
    Database* four = open("four");
    ASSERT_NE(four, nullptr);
    // The moved index file opens under the new name with no error.
    EXPECT_EQ(db_error, DBE_NONE);
    EXPECT_EQ(walk(four, db_index(four, "Physical Index")), (std::vector<Record>{{"first"}}));
}

}  // namespace
