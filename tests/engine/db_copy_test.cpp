/*
 * Exercises db_copy, which rewrites a closed database into a new pair of data and index files. The
 * fixture builds a source with two secondary indexes and with holes left by deletions, records
 * what each index lists, then closes it, because a copy needs the source closed. Each test copies,
 * reopens the result and compares its walks with those recorded lists, or checks the error code
 * and the files left behind when the copy is refused.
 */
#include <string>
#include <vector>

#include "tests/engine/engine_test_support.h"

namespace {

using Record = std::vector<std::string>;

// Collects every count passed to the progress callback, so a test can compare the whole sequence
// at once.
std::vector<long> progress_calls;
void record_progress(long count) {
    progress_calls.push_back(count);
}

class Copy : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        progress_calls.clear();
        // 256-byte index blocks, so the tests can see whether a copy given a block size of 0 keeps
        // the source's size.
        Database* db = create("data", {"name", "note"}, 256);
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(db_create_index(db, "byname", List{"name"}), 1);
        ASSERT_EQ(db_create_index(db, "bynote", List{"note", "name"}), 1);
        Index* physical = db_index(db, "Physical Index");
        const char* names[] = {"m", "c", "x", "a", "q", "b", "z", "k"};
        for (int i = 0; i < 8; ++i) {
            // The note grows by three characters per record, so the deleted records leave holes of
            // different sizes.
            std::string note(static_cast<size_t>(i * 3), 'n');
            ASSERT_EQ(db_add(db, physical, List{names[i], note}), 1);
            // Deletes i = 1, 4 and 7, the records "c", "q" and "k", each right after adding it.
            // "m", "x", "a", "b" and "z" remain, which gives the count of five checked below.
            if (i % 3 == 1) {
                ASSERT_EQ(db_delete(db, physical), 1);  // leaves holes
            }
        }
        source_by_name = walk(db, db_index(db, "byname"));
        source_by_note = walk(db, db_index(db, "bynote"));
        source_in_file = walk(db, physical);
        // The walks are taken before closing, because db_copy refuses a source that is open.
        ASSERT_EQ(db_close(db), 1);
        ASSERT_EQ(source_in_file.size(), 5u);
        // At least one slot of negative length must be present, so the source really has holes for
        // the copy to drop.
        ParsedDataFile parsed = parse_data_file(bytes_of("T:\\WORK\\DATA.DB"));
        ASSERT_GT(std::count_if(parsed.slots.begin(), parsed.slots.end(),
                                [](const Slot& s) { return s.length < 0; }),
                  0);
    }

    std::vector<Record> source_by_name, source_by_note, source_in_file;
};

TEST_F(Copy, TheCopyIsCompactAndKeepsTheIndexes) {
    db_set_progress(record_progress);
    ASSERT_EQ(db_copy(Name("data"), Name("copy"), nullptr, 0), 1) << db_error;
    // One call for each copied record, five in all.
    EXPECT_EQ(progress_calls, (std::vector<long>{1, 2, 3, 4, 5}));  // none while defining indexes

    ParsedDataFile parsed = parse_data_file(bytes_of("T:\\WORK\\COPY.DB"));
    EXPECT_TRUE(parsed.gap_free);
    // Only the five live records remain, each in a slot of positive length: the holes were not
    // copied.
    ASSERT_EQ(parsed.slots.size(), 5u);
    for (const Slot& slot : parsed.slots) EXPECT_GT(slot.length, 0);
    // Passing a block size of 0 keeps the source's 256.
    EXPECT_EQ(bt_read_block_size("T:\\WORK\\COPY.IDX"), 256);

    Database* copy = open("copy");  // both were closed by the copy
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(walk(copy, db_index(copy, "Physical Index")), source_in_file);
    EXPECT_EQ(walk(copy, db_index(copy, "byname")), source_by_name);
    EXPECT_EQ(walk(copy, db_index(copy, "bynote")), source_by_note);
    // The registry is empty, because a compact copy has no holes to record.
    EXPECT_EQ(registry_of(copy).size(), 0u);
    // The source opens again, so the copy left it closed and usable.
    Database* source = open("data");
    EXPECT_NE(source, nullptr);
}

TEST_F(Copy, TheCopyFollowsTheOrderOfAnIndex) {
    ASSERT_EQ(db_copy(Name("data"), Name("sorted"), "BYNAME", 512), 1) << db_error;
    Database* copy = open("sorted");
    ASSERT_NE(copy, nullptr);
    // The index name is matched here in another case. Copying by it stores the records in that
    // index's order, so the copy's file order equals the source's byname walk.
    EXPECT_EQ(walk(copy, db_index(copy, "Physical Index")), source_by_name);
    EXPECT_EQ(bt_read_block_size("T:\\WORK\\SORTED.IDX"), 512);
}

TEST_F(Copy, EmptyLastFieldsSurvive) {
    Database* db = create("blanks", {"a", "b"});
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(db_add(db, nullptr, List{"a", ""}), 1);
    ASSERT_EQ(db_add(db, nullptr, List{"", ""}), 1);
    ASSERT_EQ(db_close(db), 1);
    ASSERT_EQ(db_copy(Name("blanks"), Name("blanks2"), nullptr, 0), 1) << db_error;
    Database* copy = open("blanks2");
    ASSERT_NE(copy, nullptr);
    // Each record comes back with both fields, including empty last fields, as empty strings.
    EXPECT_EQ(walk(copy, db_index(copy, "Physical Index")), (std::vector<Record>{{"a", ""}, {"", ""}}));
}

TEST_F(Copy, CopyingOntoItselfOrByAnUnknownIndexFails) {
    std::string data_before = bytes_of("T:\\WORK\\DATA.DB");
    std::string index_before = bytes_of("T:\\WORK\\DATA.IDX");
    // All four spellings name the source: the bare name, a relative path with an extension,
    // another case with forward slashes and a parent-relative path.
    for (const char* same : {"data", ".\\DATA.DB", "t:/work/data", "..\\work\\Data"}) {
        SCOPED_TRACE(same);
        EXPECT_EQ(db_copy(Name("data"), Name(same), nullptr, 0), -1);
        EXPECT_EQ(db_error, DBE_COPY_TO_SELF);
    }
    // Refused copies leave both source files byte for byte as they were.
    EXPECT_EQ(bytes_of("T:\\WORK\\DATA.DB"), data_before);
    EXPECT_EQ(bytes_of("T:\\WORK\\DATA.IDX"), index_before);

    EXPECT_EQ(db_copy(Name("data"), Name("other"), "nosuch", 0), -1);
    EXPECT_EQ(db_error, DBE_UNKNOWN_INDEX);
    // The unknown index is caught before any target data file is made.
    EXPECT_FALSE(exists("T:\\WORK\\OTHER.DB"));
    EXPECT_EQ(db_copy(Name("data"), Name("abcdefghi"), nullptr, 0), -1);
    EXPECT_EQ(db_error, DBE_BAD_NAME);
    EXPECT_EQ(db_copy(Name("missing"), Name("other"), nullptr, 0), -1);
    EXPECT_EQ(db_error, DBE_NOT_FOUND);
    Database* source = open("data");  // the source was closed again
    EXPECT_NE(source, nullptr);
    EXPECT_EQ(db_copy(Name("data"), Name("other"), nullptr, 0), -1);
    // An open source is refused with DBE_IN_USE.
    EXPECT_EQ(db_error, DBE_IN_USE);
}

TEST_F(Copy, ASourceWithoutIndexFileIsCopiedInFileOrder) {
    ASSERT_EQ(dos_delete("T:\\WORK\\DATA.IDX"), 0);
    // Without its index file the source has no "byname" index. The copy still succeeds and falls
    // back to file order.
    ASSERT_EQ(db_copy(Name("data"), Name("rescued"), "byname", 0), 1) << db_error;
    Database* copy = open("rescued");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(walk(copy, db_index(copy, "Physical Index")), source_in_file);
    EXPECT_EQ(db_index_names(copy)[1], nullptr);  // "Physical Index" alone
    // The source's block size cannot be read here, and a block size of 0 gives the copy 512-byte
    // blocks.
    EXPECT_EQ(bt_read_block_size("T:\\WORK\\RESCUED.IDX"), 512);
}

}  // namespace
