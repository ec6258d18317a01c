// A database across a crash, a full disk and damaged records: the change
// marker, flushing, a new index file built beside the old one, and the walk
// in file order that steps over damage so that rebuilds keep every record
// that still reads.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/faulty_drive.h"
#include "tests/engine/engine_test_support.h"

namespace {

using Record = std::vector<std::string>;

const std::string DB = "T:\\WORK\\DATA.DB";
const std::string IDX = "T:\\WORK\\DATA.IDX";
const std::string MARKER = "T:\\WORK\\DATA.CHG";
const std::string STAGED = "T:\\WORK\\DATA.IXN";

Record record_number(int i, int width = 8) {
    std::string key = "k" + std::to_string(1000 + i);
    return {key, "value of " + key + std::string(static_cast<size_t>(i % width), '+')};
}

class CrashSafety : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(db_init(22, 512), 1);
    }

    // "data" with fields a, b and indexes ia (a) and ib (b, a), holding `count` records.
    void make(int count) {
        Database* db = create("data", {"a", "b"});
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(db_create_index(db, "ia", List{"a"}), 1);
        ASSERT_EQ(db_create_index(db, "ib", List{"b", "a"}), 1);
        for (int i = 0; i < count; ++i) ASSERT_EQ(db_add(db, nullptr, List(record_number(i))), 1);
        ASSERT_EQ(db_close(db), 1);
    }

    // A new index file beside the old one, its indexes made, put in place.
    void rebuild(Database* db) {
        ASSERT_EQ(db_begin_index_file(db, 512), 1);
        ASSERT_EQ(db_create_index(db, "ia", List{"a"}), 1);
        ASSERT_EQ(db_create_index(db, "ib", List{"b", "a"}), 1);
        ASSERT_EQ(db_commit_index_file(db), 1);
    }

    std::vector<Record> through(Database* db, const char* index) {
        Index* ix = db_index(db, index);
        return ix ? walk(db, ix) : std::vector<Record>{{"<no index>"}};
    }
};

TEST_F(CrashSafety, TheMarkerIsOnDiskOnlyWhileChangesAreNotAllWritten) {
    make(3);
    EXPECT_FALSE(exists(MARKER));
    Database* db = open("data");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db_interrupted(db), 0);
    EXPECT_FALSE(exists(MARKER));  // reading changes nothing
    ASSERT_EQ(walk(db, db_index(db, "ia")).size(), 3u);
    EXPECT_FALSE(exists(MARKER));

    ASSERT_EQ(db_add(db, nullptr, List{"new", "one"}), 1);
    EXPECT_TRUE(exists(MARKER));
    ASSERT_EQ(db_flush(db), 1);
    EXPECT_FALSE(exists(MARKER));
    EXPECT_EQ(db_flush(db), 1);  // nothing left to write

    Index* ia = db_index(db, "ia");
    ASSERT_EQ(db_find(db, ia, List{"new"}), DB_EXACT);
    ASSERT_EQ(db_update(db, ia, List{"new", "one, changed to be longer"}), 1);
    EXPECT_TRUE(exists(MARKER));
    ASSERT_EQ(db_close(db), 1);
    EXPECT_FALSE(exists(MARKER));

    db = open("data");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db_interrupted(db), 0);
    EXPECT_EQ(database_faults(db, {"ia", "ib"}), "");
    ASSERT_EQ(db_close(db), 1);
}

TEST_F(CrashSafety, AProgramEndedMidChangeLeavesItInterruptedUntilANewIndexFileIsInPlace) {
    make(0);
    pid_t child = fork();
    if (child == 0) {
        // Another run of the program, ended without closing: the pool's
        // changed blocks and the index header never reach the file.
        Database* db = open("data");
        for (int i = 0; db && i < 400; ++i) db_add(db, nullptr, List(record_number(i)));
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(exists(MARKER));

    Database* db = open("data");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db_interrupted(db), 1);
    EXPECT_NE(database_faults(db, {"ia", "ib"}), "");  // the index file lags behind
    ASSERT_EQ(db_close(db), 1);
    EXPECT_TRUE(exists(MARKER));  // closing does not make it sound

    db = open("data");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db_interrupted(db), 1);
    ASSERT_NO_FATAL_FAILURE(rebuild(db));
    EXPECT_EQ(db_interrupted(db), 0);
    EXPECT_FALSE(exists(MARKER));
    EXPECT_FALSE(exists(STAGED));
    EXPECT_EQ(database_faults(db, {"ia", "ib"}), "");
    EXPECT_EQ(through(db, "ia").size(), 400u);
    ASSERT_EQ(db_close(db), 1);
}

// Changes held in memory (index changes of the indexes not gone through, the
// free-space registry's) are lost with the program; the data file has every
// change, and the index file rebuilt from it has them all.
TEST_F(CrashSafety, AProgramEndedWithChangesHeldLosesNoneOfThem) {
    make(300);
    auto grown = [](int i) {
        Record r = record_number(i);
        r[1] += std::string(40, '#');
        return r;
    };
    pid_t child = fork();
    if (child == 0) {
        Database* db = open("data");
        Index* ia = db ? db_index(db, "ia") : nullptr;
        bool done = ia != nullptr;
        for (int i = 0; done && i < 200; ++i) {
            done = db_find(db, ia, List{record_number(i)[0]}) == DB_EXACT &&
                   (i < 150 ? db_update(db, ia, List(grown(i))) : db_delete(db, ia)) == 1;
        }
        // Exit 0 only when both kinds of change were still held at the end.
        _exit(done && db->held_bytes > 0 && !db->registry.held.empty() ? 0 : 3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the changes failed, or nothing was held at the end";
    EXPECT_TRUE(exists(MARKER));

    Database* db = open("data");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db_interrupted(db), 1);
    ASSERT_NO_FATAL_FAILURE(rebuild(db));
    EXPECT_EQ(database_faults(db, {"ia", "ib"}), "");
    std::vector<Record> expected;
    for (int i = 0; i < 300; ++i) {
        if (i < 150) expected.push_back(grown(i));
        if (i >= 200) expected.push_back(record_number(i));
    }
    EXPECT_EQ(through(db, "ia"), expected);
    ASSERT_EQ(db_close(db), 1);
    EXPECT_FALSE(exists(MARKER));
}

TEST_F(CrashSafety, ANewIndexFileTakesTheOldOnesPlaceOnlyWhenCommitted) {
    make(20);
    std::string old_index = bytes_of(IDX);
    Database* db = open("data");
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(db_begin_index_file(db, 512), 1);
    EXPECT_TRUE(exists(STAGED));
    EXPECT_EQ(db_index(db, "ia"), nullptr);  // the new file has no indexes yet
    ASSERT_EQ(db_create_index(db, "ia", List{"a"}), 1);
    EXPECT_EQ(bytes_of(IDX), old_index);
    ASSERT_EQ(db_close(db), 1);  // given up: the old file stays
    EXPECT_FALSE(exists(STAGED));
    EXPECT_FALSE(exists(MARKER));
    EXPECT_EQ(bytes_of(IDX), old_index);

    db = open("data");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db_commit_index_file(db), -1);  // nothing being built
    EXPECT_EQ(db_error, DBE_INTERNAL);
    ASSERT_NO_FATAL_FAILURE(rebuild(db));
    EXPECT_FALSE(exists(STAGED));
    EXPECT_EQ(through(db, "ib").size(), 20u);
    EXPECT_EQ(database_faults(db, {"ia", "ib"}), "");
    ASSERT_EQ(db_close(db), 1);
}

TEST_F(CrashSafety, ANewIndexFileThatCannotTakeItsNameKeepsTheDatabaseInterrupted) {
    make(10);
    auto plan = std::make_shared<FaultPlan>();
    dos_wrap_drive('T', faulty_drive_wrapper(plan));
    Database* db = open("data");
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(db_begin_index_file(db, 512), 1);
    ASSERT_EQ(db_create_index(db, "ia", List{"a"}), 1);
    plan->fail_rename = plan->renames + 1;
    EXPECT_EQ(db_commit_index_file(db), -1);
    EXPECT_EQ(db_error, DBE_RENAME);
    EXPECT_EQ(db_interrupted(db), 1);
    EXPECT_EQ(through(db, "ia").size(), 10u);  // it goes on with the new file
    ASSERT_EQ(db_close(db), 1);
    EXPECT_FALSE(exists(IDX));
    EXPECT_TRUE(exists(MARKER));

    db = open("data");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db_error, DBE_BAD_INDEX_FILE);
    EXPECT_EQ(db_interrupted(db), 1);
    ASSERT_NO_FATAL_FAILURE(rebuild(db));
    EXPECT_EQ(database_faults(db, {"ia", "ib"}), "");
    ASSERT_EQ(db_close(db), 1);
    EXPECT_FALSE(exists(STAGED));
}

// Damage to the data file, each through both rebuilds (a new index file and
// a copy): every record the damage did not touch is there afterwards, and
// the damaged places are counted.
TEST_F(CrashSafety, RebuildsKeepEveryRecordTheDamageDidNotTouch) {
    constexpr int kRecords = 2000;  // more than 32K bytes: a length of 32000 still lands inside
    make(kRecords);
    std::string original = bytes_of(DB);
    ParsedDataFile parsed = parse_data_file(original);
    ASSERT_EQ(parsed.slots.size(), static_cast<size_t>(kRecords));
    auto slot_at = [&](int i) { return static_cast<size_t>(parsed.slots[static_cast<size_t>(i)].offset); };
    auto slot_end = [&](int i) { return slot_at(i) + 2 + static_cast<size_t>(parsed.slots[i].length); };

    struct Case {
        const char* what;
        size_t from, to;    // the bytes damaged
        std::string bytes;  // written at `from`; empty: the file is cut at `from`
        int skipped;        // damaged places counted; -1: at least one
    };
    const Case cases[] = {
        {"a length word of 0", slot_at(5), slot_at(5) + 2, std::string(2, '\0'), 1},
        {"a length word of 32000", slot_at(5), slot_at(5) + 2, std::string("\x00\x7d", 2), 0},
        {"a first length word of -32000", slot_at(0), slot_at(0) + 2, std::string("\x00\x83", 2), 1},
        {"a length word of -32000 near the end", slot_at(kRecords - 3), slot_at(kRecords - 3) + 2,
         std::string("\x00\x83", 2), 1},
        {"a truncated last record", slot_at(kRecords - 1) + 5, original.size(), "", 1},
        {"zeroed bytes in the middle", slot_at(700) + 7, slot_at(703) + 4,
         std::string(slot_at(703) - slot_at(700) - 3, '\0'), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(DB, original);
        if (c.bytes.empty())
            truncate(DB, c.from);
        else
            corrupt(DB, c.from, c.bytes);
        std::set<Record> untouched;
        for (int i = 0; i < kRecords; ++i) {
            bool touched = slot_at(i) < c.to && slot_end(i) > c.from;
            if (!touched) untouched.insert(record_number(i));
        }

        Database* db = open("data");
        ASSERT_NE(db, nullptr);
        ASSERT_NO_FATAL_FAILURE(rebuild(db));
        if (c.skipped >= 0) {
            EXPECT_EQ(db_skipped(db), c.skipped);
        } else {
            EXPECT_GE(db_skipped(db), 1);
        }
        std::vector<Record> reached = through(db, "ia");
        std::set<Record> found(reached.begin(), reached.end());
        for (const Record& r : untouched) EXPECT_TRUE(found.count(r)) << r[0] << " is missing";
        EXPECT_LE(reached.size(), static_cast<size_t>(kRecords));
        ASSERT_EQ(db_close(db), 1);

        Name source("data"), target("copy");
        ASSERT_EQ(db_copy(source, target, nullptr, 0), 1);
        if (c.skipped >= 0) {
            EXPECT_EQ(db_copy_skipped(), c.skipped);
        }
        Database* copy = open("copy");
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(database_faults(copy, {"ia", "ib"}), "");
        std::vector<Record> copied = through(copy, "ia");
        EXPECT_EQ(std::set<Record>(copied.begin(), copied.end()), found);
        ASSERT_EQ(db_close(copy), 1);
        Name copy_name("copy");
        ASSERT_EQ(db_destroy(copy_name), 1);
    }
}

TEST_F(CrashSafety, ATornEndIsCutOffAndTheFileGoesOnFromTheLastWholeRecord) {
    make(5);
    ParsedDataFile parsed = parse_data_file(bytes_of(DB));
    size_t last = static_cast<size_t>(parsed.slots.back().offset);
    truncate(DB, last + 4);
    Database* db = open("data");
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(db_cut_damaged_end(db), 1);
    EXPECT_EQ(bytes_of(DB).size(), last);
    ASSERT_NO_FATAL_FAILURE(rebuild(db));
    ASSERT_EQ(db_add(db, nullptr, List{"after", "the cut"}), 1);
    EXPECT_EQ(db_skipped(db), 0);
    EXPECT_EQ(database_faults(db, {"ia", "ib"}), "");
    EXPECT_EQ(through(db, "ia").size(), 5u);
    ASSERT_EQ(db_close(db), 1);
    EXPECT_TRUE(parse_data_file(bytes_of(DB)).gap_free);
}

// The disk fills up at every write in turn (then, in a second pass, every
// write fails with a write fault) while records are added, changed and
// deleted: each operation may fail, but once the disk has room again and a
// new index file is built where one is called for, the database is sound
// and every record an operation reported saved is there as it was saved.
TEST_F(CrashSafety, AFailingDiskLosesNoRecordReportedSaved) {
    auto plan = std::make_shared<FaultPlan>();
    dos_set_critical_handler([](unsigned, int) { return static_cast<int>(DOS_CRITICAL_IGNORE); });
    auto scenario = [&](std::map<std::string, Record>* saved, std::set<std::string>* unsure) {
        Database* db = create("data", {"a", "b"});
        if (!db) return;
        bool made =
            db_create_index(db, "ia", List{"a"}) == 1 && db_create_index(db, "ib", List{"b", "a"}) == 1;
        if (!made) {
            db_close(db);
            return;
        }
        Index* ia = db_index(db, "ia");
        for (int i = 0; i < 40; ++i) {
            Record r = record_number(i, 3);
            if (db_add(db, nullptr, List(r)) == 1)
                (*saved)[r[0]] = r;
            else
                unsure->insert(r[0]);
            if (i % 10 == 9) db_flush(db);
        }
        for (int i = 0; i < 40; i += 3) {  // longer, so that most move
            Record r = {record_number(i)[0], "changed " + std::string(static_cast<size_t>(i), '*')};
            if (db_find(db, ia, List{r[0]}) != DB_EXACT) continue;
            if (db_update(db, ia, List(r)) == 1 && !unsure->count(r[0]))
                (*saved)[r[0]] = r;
            else
                unsure->insert(r[0]), saved->erase(r[0]);
        }
        for (int i = 1; i < 40; i += 7) {
            std::string key = record_number(i)[0];
            if (db_find(db, ia, List{key}) != DB_EXACT) continue;
            if (db_delete(db, ia) != 1) unsure->insert(key);
            saved->erase(key);
        }
        db_close(db);
    };

    for (bool write_fault : {false, true}) {
        plan->fail_write_from = 0;
        plan->writes = 0;
        dos_wrap_drive('T', faulty_drive_wrapper(plan));
        std::map<std::string, Record> all;
        std::set<std::string> none;
        scenario(&all, &none);
        long writes = plan->writes;
        ASSERT_GT(writes, 40);
        ASSERT_EQ(all.size(), 34u);
        for (long n = 1; n <= writes; ++n) {
            SCOPED_TRACE((write_fault ? "write fault at write " : "disk full at write ") + std::to_string(n));
            db_shutdown();
            Name name("data");
            db_destroy(name);
            ASSERT_EQ(db_init(22, 512), 1);
            plan->fail_write_from = n;
            plan->write_fault = write_fault;
            plan->writes = 0;
            std::map<std::string, Record> saved;
            std::set<std::string> unsure;
            scenario(&saved, &unsure);
            db_shutdown();  // the program ends; what the pool still holds is written where it can be
            plan->fail_write_from = 0;
            ASSERT_EQ(db_init(22, 512), 1);

            Database* db = open("data");
            if (!db) {
                EXPECT_TRUE(saved.empty());  // it was never made
                continue;
            }
            bool attached = db_error == DBE_NONE;
            if (db_interrupted(db) == 1 || !attached) {
                ASSERT_NO_FATAL_FAILURE(rebuild(db));
            }
            EXPECT_EQ(db_interrupted(db), 0);
            EXPECT_EQ(database_faults(db, {"ia", "ib"}), "");
            std::map<std::string, Record> found;
            for (const Record& r : through(db, "ia")) found[r[0]] = r;
            for (const auto& [key, record] : saved) {
                auto at = found.find(key);
                if (at == found.end()) {
                    ADD_FAILURE() << key << " was reported saved and is gone";
                } else {
                    EXPECT_EQ(at->second, record) << key;
                }
            }
            ASSERT_EQ(db_close(db), 1);
        }
    }
}

}  // namespace
