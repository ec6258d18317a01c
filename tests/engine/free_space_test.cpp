// The free-space registry copied in memory, its changes held, against the
// registry read and written in the index file at every change: two
// databases take the same seeded adds, updates and deletes, and after every
// flush their data files are the same byte for byte (every record went to
// the same hole) and so are their registries.
#include <random>
#include <string>

#include "tests/engine/engine_test_support.h"

namespace {

class FreeSpaceCopy : public EngineTest {
  protected:
    void TearDown() override {
        registry_copy_memory = saved_memory;
        EngineTest::TearDown();
    }

    std::string text(size_t length) { return std::string(length, "abcdef"[generator() % 6]); }
    // Keys are unique: where a pair lands among equal keys may depend on how
    // the index file's leaves lie, which the registry's writes change.
    List record() {
        return List{"k" + std::to_string(next_key_++), text(generator() % 120), text(generator() % 2)};
    }
    List key() { return List{"k" + std::to_string(generator() % next_key_)}; }

    // One seeded call on one database, with that database's copy limit.
    void call(Database* db, long copy_memory, unsigned what, const List& fields, const List& key) {
        registry_copy_memory = copy_memory;
        Index* ix = db_index(db, "by_a");
        ASSERT_NE(ix, nullptr);
        if (what < 40) {
            ASSERT_EQ(db_add(db, nullptr, fields), 1) << db_error;
        } else if (db_find(db, ix, key) != -1 && ix->state == 1) {
            if (what < 75)
                ASSERT_EQ(db_update(db, ix, fields), 1) << db_error;
            else
                ASSERT_EQ(db_delete(db, ix), 1) << db_error;
        }
    }

    std::mt19937 generator;
    unsigned next_key_ = 1;
    const long saved_memory = registry_copy_memory;
};

TEST_F(FreeSpaceCopy, EveryRecordGoesWhereTheRegistryInTheFileSendsIt) {
    ASSERT_EQ(db_init(8, 128), 1);
    // One seed with a limit the copy passes half-way: it is given up and
    // the file answers from then on.
    for (long copy_memory : {4L << 20, 6000L}) {
        SCOPED_TRACE(copy_memory);
        generator.seed(static_cast<unsigned>(copy_memory));
        next_key_ = 1;
        const std::string copied = "COPY" + std::to_string(copy_memory % 1000), plain = "PLAIN";
        Database* dbs[2] = {create(copied, List{"a", "b", "c"}, 128),
                            create(plain, List{"a", "b", "c"}, 128)};
        const long limits[2] = {copy_memory, 0};
        for (Database* db : dbs) {
            ASSERT_NE(db, nullptr);
            ASSERT_EQ(db_create_index(db, "by_a", List{"a"}), 1);
        }
        bool copy_held = false, copy_given_up = false;
        for (int n = 0; n < 3000; ++n) {
            SCOPED_TRACE(n);
            unsigned what = generator() % 100;
            List fields = record();
            List found = key();
            for (int side = 0; side < 2; ++side)
                ASSERT_NO_FATAL_FAILURE(call(dbs[side], limits[side], what, fields, found));
            copy_held = copy_held || !dbs[0]->registry.held.empty();
            copy_given_up = copy_given_up || dbs[0]->registry.state == RegistryCopy::Refused;
            if (n % 100 != 99) continue;
            for (int side = 0; side < 2; ++side) {
                registry_copy_memory = limits[side];
                ASSERT_EQ(db_flush(dbs[side]), 1);
            }
            ASSERT_TRUE(bytes_of(copied + ".DB") == bytes_of(plain + ".DB")) << "the data files differ";
            ASSERT_EQ(registry_of(dbs[0]), registry_of(dbs[1]));
            if (n % 1000 == 999) {
                // Opened again: the copy is read afresh from the file.
                for (int side = 0; side < 2; ++side) {
                    registry_copy_memory = limits[side];
                    ASSERT_EQ(db_close(dbs[side]), 1);
                    dbs[side] = open(side == 0 ? copied : plain);
                    ASSERT_NE(dbs[side], nullptr);
                }
            }
        }
        EXPECT_TRUE(copy_held) << "the copy never held a change";
        EXPECT_EQ(copy_given_up, copy_memory < (1L << 20))
            << "the small limit was not passed, or the large one was";
        for (int side = 0; side < 2; ++side) {
            registry_copy_memory = limits[side];
            EXPECT_EQ(database_faults(dbs[side], {"by_a"}), "");
            EXPECT_EQ(db_close(dbs[side]), 1);
        }
    }
}

}  // namespace
