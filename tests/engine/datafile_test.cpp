#include <string>
#include <vector>

#include "tests/engine/engine_test_support.h"
#include "tests/support/read_calls.h"

namespace {

const std::string DB = "T:\\WORK\\DATA.DB";

class DataFile : public EngineTest {
  protected:
    // A database of one field "f"; records of body size n hold n - 1 letters.
    void open_one_field() {
        db = create("data", {"f"});
        ASSERT_NE(db, nullptr);
        physical = db_index(db, "Physical Index");
        ASSERT_NE(physical, nullptr);
    }
    static List body(int size, char letter = 'x') {
        return List{std::string(static_cast<size_t>(size - 1), letter)};
    }

    // Adds a record and returns its offset (read back through "Physical Index").
    int32_t add(const List& fields) {
        EXPECT_EQ(db_add(db, physical, fields), 1) << db_error;
        return physical->current_offset;
    }
    // Deletes the record at an offset through "Physical Index".
    void remove(int32_t offset) {
        physical->state = 1;
        physical->current_offset = offset;
        EXPECT_EQ(db_delete(db, physical), 1) << db_error;
    }
    void update(int32_t offset, const List& fields) {
        physical->state = 1;
        physical->current_offset = offset;
        EXPECT_EQ(db_update(db, physical, fields), 1) << db_error;
    }
    std::vector<Slot> slots() { return parse_data_file(bytes_of(DB)).slots; }

    // The data file is a gap-free slot sequence whose holes are exactly the
    // registered ones.
    void expect_consistent() {
        ParsedDataFile parsed = parse_data_file(bytes_of(DB));
        EXPECT_TRUE(parsed.gap_free);
        EXPECT_EQ(registry_of(db), registry_for(parsed));
    }

    Database* db = nullptr;
    Index* physical = nullptr;
};

TEST_F(DataFile, HeaderAndFirstRecordAreByteExact) {
    db = create("data", {"a", "bc"});
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(bytes_of(DB), std::string("\x05\x00\x02\x00"
                                        "a\0bc\0",
                                        9));
    EXPECT_EQ(db->first_record_offset, 9);

    ASSERT_EQ(db_add(db, nullptr, List{"x", ""}), 1);
    EXPECT_EQ(bytes_of(DB), std::string("\x05\x00\x02\x00"
                                        "a\0bc\0"
                                        "\x03\x00"
                                        "x\0\0",
                                        14));

    // Field names keep their case and come back in order.
    const char* const* names = db_field_names(db);
    EXPECT_STREQ(names[0], "a");
    EXPECT_STREQ(names[1], "bc");
    EXPECT_EQ(names[2], nullptr);
}

// A walk in file order reads the file in growing windows, not a record or
// two at a time.
TEST_F(DataFile, AWalkInFileOrderReadsInLargeWindows) {
    open_one_field();
    constexpr int RECORDS = 2000;  // 200,000 bytes
    for (int i = 0; i < RECORDS; ++i) add(body(98, static_cast<char>('a' + i % 26)));
    ASSERT_EQ(db_close(db), 1);
    db = open("data");
    ASSERT_NE(db, nullptr);
    physical = db_index(db, "Physical Index");
    long long before = read_calls();
    ASSERT_GE(before, 0);
    int records = 0;
    for (int r = db_first(db, physical); r == 1; r = db_next(db, physical)) {
        char buffer[128];
        char* fields[2];
        ASSERT_EQ(db_read(db, physical, fields, buffer, sizeof buffer), 1);
        ASSERT_EQ(fields[0][0], 'a' + records % 26);
        ++records;
    }
    EXPECT_EQ(records, RECORDS);
    EXPECT_LT(read_calls() - before, 40);  // 200,000 bytes in windows of up to 16,384
}

TEST_F(DataFile, AHoleIsReusedWholeOrSplitOrSkipped) {
    struct Case {
        int new_size;
        std::vector<Slot> expected;  // after deleting a record of 20 bytes at 6 and adding one of new_size
    } cases[] = {
        {20, {{6, 20}}},             // same size: the whole hole
        {19, {{6, 20}}},             // 1 shorter: whole hole, 1 byte of slack
        {18, {{6, 20}}},             // 2 shorter: whole hole, 2 bytes of slack
        {17, {{6, 17}, {25, -1}}},   // 3 shorter: split, a hole of 1 behind it
        {5, {{6, 5}, {13, -13}}},    // much shorter: split
        {21, {{6, -20}, {28, 21}}},  // longer: appended, the hole stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.new_size);
        open_one_field();
        int32_t first = add(body(20));
        ASSERT_EQ(first, 6);
        remove(first);
        EXPECT_EQ(slots(), (std::vector<Slot>{{6, -20}}));
        expect_consistent();
        add(body(c.new_size, 'y'));
        EXPECT_EQ(slots(), c.expected);
        expect_consistent();
        // The reused slot reads back as the new record, slack ignored.
        EXPECT_EQ(walk(db, physical).front(), (std::vector<std::string>{std::string(c.new_size - 1, 'y')}));
        ASSERT_EQ(db_close(db), 1);
        ASSERT_EQ(db_destroy(Name("data")), 1);
    }
}

TEST_F(DataFile, FreedSlotsMergeWithTheirNeighbours) {
    open_one_field();
    std::vector<int32_t> at;
    for (int size : {10, 11, 12, 13, 14, 15}) at.push_back(add(body(size)));
    // 6:10 18:11 31:12 45:13 60:14 76:15
    remove(at[1]);
    remove(at[0]);  // next neighbour is a hole
    EXPECT_EQ(slots(), (std::vector<Slot>{{6, -23}, {31, 12}, {45, 13}, {60, 14}, {76, 15}}));
    expect_consistent();
    remove(at[3]);
    remove(at[4]);  // previous neighbour is a hole
    EXPECT_EQ(slots(), (std::vector<Slot>{{6, -23}, {31, 12}, {45, -29}, {76, 15}}));
    expect_consistent();
    remove(at[2]);  // between two holes: all three merge
    EXPECT_EQ(slots(), (std::vector<Slot>{{6, -68}, {76, 15}}));
    expect_consistent();
    remove(at[5]);
    EXPECT_EQ(slots(), (std::vector<Slot>{{6, -85}}));
    expect_consistent();
    EXPECT_EQ(db_first(db, physical), DB_END);
}

TEST_F(DataFile, TheLargestHoleIsTakenAndTheHigherOfEqualOnes) {
    open_one_field();
    std::vector<int32_t> at;
    for (int size : {30, 5, 40, 5, 40, 5, 10, 5}) at.push_back(add(body(size)));
    remove(at[0]);
    remove(at[2]);
    remove(at[4]);
    remove(at[6]);
    expect_consistent();
    int32_t into = add(body(38));  // whole hole of 40: the one at the higher offset
    EXPECT_EQ(into, at[4]);
    into = add(body(12));  // split the other 40, leaving 26
    EXPECT_EQ(into, at[2]);
    into = add(body(29));  // the 30 is the largest now
    EXPECT_EQ(into, at[0]);
    into = add(body(26));  // then the remaining 26 of the split 40
    EXPECT_EQ(into, at[2] + 14);
    expect_consistent();
    into = add(body(31));  // nothing large enough: appended
    EXPECT_EQ(into, static_cast<int32_t>(bytes_of(DB).size()) - 33);
    expect_consistent();
}

TEST_F(DataFile, UpdatesKeepShrinkOrMoveTheSlot) {
    struct Case {
        int new_size;
        std::vector<Slot> expected;  // records of 20 at 6 and 10 at 28; the first is updated
    } cases[] = {
        {20, {{6, 20}, {28, 10}}},          {19, {{6, 20}, {28, 10}}},
        {18, {{6, 20}, {28, 10}}},          {17, {{6, 17}, {25, -1}, {28, 10}}},
        {4, {{6, 4}, {12, -14}, {28, 10}}}, {21, {{6, -20}, {28, 10}, {40, 21}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.new_size);
        open_one_field();
        int32_t first = add(body(20));
        add(body(10));
        update(first, body(c.new_size, 'u'));
        EXPECT_EQ(slots(), c.expected);
        expect_consistent();
        EXPECT_EQ(current(db, physical), (std::vector<std::string>{std::string(c.new_size - 1, 'u')}));
        ASSERT_EQ(db_close(db), 1);
        ASSERT_EQ(db_destroy(Name("data")), 1);
    }
}

TEST_F(DataFile, AShrunkRecordsTailMergesWithTheHoleBehindIt) {
    open_one_field();
    int32_t first = add(body(20));
    int32_t second = add(body(10));
    add(body(5));
    remove(second);
    update(first, body(10));  // tail of 8 at 18 joins the hole of 10 at 28
    EXPECT_EQ(slots(), (std::vector<Slot>{{6, 10}, {18, -20}, {40, 5}}));
    expect_consistent();
}

TEST_F(DataFile, AShortBufferKeepsTheLeadingFields) {
    db = create("data", {"a", "b", "c"});
    ASSERT_NE(db, nullptr);
    physical = db_index(db, "Physical Index");
    ASSERT_EQ(db_add(db, physical, List{"ab", "cd", "ef"}), 1);
    char* fields[4] = {};
    char buffer[5];
    ASSERT_EQ(db_read(db, physical, fields, buffer, sizeof buffer), 1);
    EXPECT_STREQ(fields[0], "ab");
    EXPECT_STREQ(fields[1], "c");  // cut by the buffer end
    EXPECT_EQ(fields[2], nullptr);
    EXPECT_EQ(fields[3], nullptr);
    int length = 0;
    EXPECT_EQ(db_record_length(db, physical, &length), 1);
    EXPECT_EQ(length, 9);
}

TEST_F(DataFile, BodiesStayWithinTheLengthWord) {
    open_one_field();
    std::string before = bytes_of(DB);
    EXPECT_EQ(db_add(db, nullptr, body(32768)), -1);
    EXPECT_EQ(db_error, DBE_KEY_TOO_LONG);
    EXPECT_EQ(bytes_of(DB), before);

    int32_t biggest = add(body(32767));
    EXPECT_EQ(slots(), (std::vector<Slot>{{6, 32767}}));
    update(biggest, body(32767, 'z'));
    physical->state = 1;
    physical->current_offset = biggest;
    EXPECT_EQ(db_update(db, physical, body(32768)), -1);
    EXPECT_EQ(db_error, DBE_KEY_TOO_LONG);
    EXPECT_EQ(current(db, physical), (std::vector<std::string>{std::string(32766, 'z')}));
}

TEST_F(DataFile, NeighbouringHolesTooLargeTogetherStaySeparate) {
    open_one_field();
    int32_t a = add(body(20000));
    int32_t b = add(body(20000));
    int32_t c = add(body(12766));
    add(body(3));
    remove(a);
    remove(b);  // 20000 + 20000 + 2 would not fit a length word
    EXPECT_EQ(slots(), (std::vector<Slot>{{6, -20000}, {20008, -20000}, {40010, 12766}, {52778, 3}}));
    expect_consistent();
    remove(c);  // joins the second hole: 20000 + 12766 + 2 = 32768 is one too many
    EXPECT_EQ(slots(), (std::vector<Slot>{{6, -20000}, {20008, -20000}, {40010, -12766}, {52778, 3}}));
    expect_consistent();
    // Taking the first hole and freeing it again finds the same neighbours.
    int32_t again = add(body(20000));
    EXPECT_EQ(again, 40010 - 20002);  // the higher of the two equal largest holes
    remove(again);
    expect_consistent();
}

TEST_F(DataFile, WithoutAnIndexFileRecordsAreAppendedAndNeverFreed) {
    open_one_field();
    int32_t first = add(body(20));
    ASSERT_EQ(db_close(db), 1);
    ASSERT_EQ(dos_delete("T:\\WORK\\DATA.IDX"), 0);
    db = open("data");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db_error, DBE_BAD_INDEX_FILE);
    physical = db_index(db, "Physical Index");
    ASSERT_NE(physical, nullptr);
    EXPECT_EQ(db_index(db, "other"), nullptr);
    EXPECT_EQ(db_error, DBE_BAD_INDEX_FILE);

    int32_t second = add(body(10));
    EXPECT_EQ(second, 28);
    std::string before = bytes_of(DB);
    physical->current_offset = first;
    EXPECT_EQ(db_delete(db, physical), -1);
    EXPECT_EQ(db_error, DBE_INTERNAL);
    EXPECT_EQ(db_update(db, physical, body(21)), -1);  // would have to move
    EXPECT_EQ(db_error, DBE_INTERNAL);
    EXPECT_EQ(bytes_of(DB), before);

    update(first, body(5));  // shrinks in place; the old slot stays as slack
    EXPECT_EQ(slots(), (std::vector<Slot>{{6, 20}, {28, 10}}));
    EXPECT_EQ(current(db, physical), (std::vector<std::string>{"xxxx"}));
}

}  // namespace
