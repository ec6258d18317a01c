// The record layer against a model: seeded random adds, updates and deletes
// through several indexes, with every index, the data file, the free-space
// registry and the index file checked after each step.
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/engine/engine_test_support.h"

namespace {

using Record = std::vector<std::string>;

struct IndexDefinition {
    const char* name;
    std::vector<int> fields;
};

const IndexDefinition INDEXES[] = {
    {"one", {0}},
    {"two", {1, 0}},
    {"three", {2, 1, 3}},
};

char fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string folded(std::string key) {
    for (char& c : key) c = fold(c);
    return key;
}

std::string key_of(const IndexDefinition& definition, const Record& record) {
    std::string key;
    for (int field : definition.fields) key += record[static_cast<size_t>(field)] + '\0';
    return key;
}

// The default key order: letters folded, bytes unsigned, shorter first.
bool key_less(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(fold(a[i])), y = static_cast<unsigned char>(fold(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

int body_size(const Record& record) {
    int size = 0;
    for (const std::string& field : record) size += static_cast<int>(field.size()) + 1;
    return size;
}

class Model : public EngineTest {
  protected:
    void open_database() {
        db = open("model");
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(db_error, DBE_NONE);
        physical = db_index(db, "Physical Index");
        indexes.clear();
        for (const IndexDefinition& definition : INDEXES) indexes.push_back(db_index(db, definition.name));
    }

    Record random_record(int size_hint = -1) {
        static const char* const words[] = {"x", "X", "xy", "Xy", "", "abc", "ABC", "aBc", "q", "zz"};
        Record record;
        for (int i = 0; i < 3; ++i) record.push_back(words[random() % 10]);
        int fixed = body_size(record) + 1;
        int d_length = size_hint < 0 ? static_cast<int>(random() % 40) : std::max(0, size_hint - fixed);
        record.push_back(std::string(static_cast<size_t>(d_length), static_cast<char>('a' + random() % 3)));
        return record;
    }

    // Positions one of the indexes on a random record: its offset, or -1.
    int32_t position_randomly(Index** through) {
        int choice = static_cast<int>(random() % 4);
        Index* ix = choice == 3 ? physical : indexes[static_cast<size_t>(choice)];
        *through = ix;
        size_t steps = random() % model.size();
        if (db_first(db, ix) != 1) return -1;
        for (size_t i = 0; i < steps; ++i) {
            if (db_next(db, ix) != 1) return -1;
        }
        return offset_of(ix);
    }

    int32_t offset_of(Index* ix) {
        if (ix == physical) return physical->current_offset;
        int32_t value = -1;
        return bt_value(ix->cursor, &value) == 1 ? value : -1;
    }

    bool key_equal(const std::string& a, const std::string& b) { return !key_less(a, b) && !key_less(b, a); }

    // The record at `offset` placed into index i's order: by key, and by
    // offset within its key's run. A run where a record that moved kept its
    // place is no longer in offset order, and the separators above it may
    // keep the offsets it had: it takes the record anywhere within the run,
    // and check() then accepts any such place.
    void place(size_t i, int32_t offset, const Record& record) {
        std::vector<int32_t>& order = orders[i];
        const std::string key = key_of(INDEXES[i], record);
        size_t lo = 0;
        while (lo < order.size() && key_less(key_of(INDEXES[i], model[order[lo]]), key)) ++lo;
        size_t hi = lo;
        bool sorted = true;
        while (hi < order.size() && key_equal(key_of(INDEXES[i], model[order[hi]]), key)) {
            if (hi > lo && order[hi - 1] > order[hi]) sorted = false;
            ++hi;
        }
        size_t at = lo;
        while (at < hi && order[at] < offset) ++at;
        order.insert(order.begin() + static_cast<long>(at), offset);
        if (!sorted || kept_place[i].count(folded(key))) loose[i] = offset;
    }

    void unplace(size_t i, int32_t offset) {
        std::vector<int32_t>& order = orders[i];
        order.erase(std::find(order.begin(), order.end(), offset));
    }

    void step() {
        for (int32_t& l : loose) l = -1;
        int what = static_cast<int>(random() % 10);
        if (model.empty() || what < 4) {
            Record record = random_record();
            ASSERT_EQ(db_add(db, physical, List(record)), 1) << db_error;
            int32_t offset = physical->current_offset;
            ASSERT_EQ(model.count(offset), 0u);
            model[offset] = record;
            for (size_t i = 0; i < orders.size(); ++i) place(i, offset, record);
            return;
        }
        Index* through = nullptr;
        int32_t offset = position_randomly(&through);
        ASSERT_TRUE(model.count(offset)) << offset;
        if (what < 8) {
            static const int deltas[] = {0, -1, -2, -3, -4, -9, 1, 2, 15};
            int delta = deltas[random() % 9];
            Record record = random_record(body_size(model[offset]) + delta);
            if (random() % 4 == 0) {  // keys unchanged
                Record same = model[offset];
                same[3] = record[3];
                record = same;
            }
            ASSERT_EQ(db_update(db, through, List(record)), 1) << db_error;
            int32_t moved_to = physical->current_offset;
            Record old = model[offset];
            model.erase(offset);
            ASSERT_EQ(model.count(moved_to), 0u);
            model[moved_to] = record;
            // An index whose key stays keeps the record where it stands.
            for (size_t i = 0; i < orders.size(); ++i) {
                if (key_of(INDEXES[i], old) == key_of(INDEXES[i], record)) {
                    *std::find(orders[i].begin(), orders[i].end(), offset) = moved_to;
                    if (moved_to != offset) kept_place[i].insert(folded(key_of(INDEXES[i], record)));
                } else {
                    unplace(i, offset);
                    place(i, moved_to, record);
                }
            }
        } else {
            ASSERT_EQ(db_delete(db, through), 1) << db_error;
            model.erase(offset);
            for (size_t i = 0; i < orders.size(); ++i) unplace(i, offset);
        }
    }

    void check() {
        // Each index walks in key order over exactly the model's records, in
        // the order the model keeps: offset order within a run of equal keys
        // but where a moved record kept its place.
        for (size_t i = 0; i < indexes.size(); ++i) {
            const IndexDefinition& definition = INDEXES[i];
            std::vector<std::pair<int32_t, Record>> walked;
            for (int r = db_first(db, indexes[i]); r == 1; r = db_next(db, indexes[i]))
                walked.emplace_back(offset_of(indexes[i]), current(db, indexes[i]));
            std::vector<int32_t> walked_offsets;
            for (size_t k = 0; k < walked.size(); ++k) {
                walked_offsets.push_back(walked[k].first);
                ASSERT_TRUE(model.count(walked[k].first)) << definition.name;
                ASSERT_EQ(walked[k].second, model[walked[k].first]) << definition.name;
                if (k > 0) {
                    ASSERT_FALSE(key_less(key_of(definition, walked[k].second),
                                          key_of(definition, walked[k - 1].second)))
                        << definition.name << " out of key order at " << k;
                }
            }
            if (loose[i] >= 0) {
                // Placed anywhere in its run (the key order was checked): the
                // others keep their order.
                auto without = [&](std::vector<int32_t> order) {
                    order.erase(std::find(order.begin(), order.end(), loose[i]));
                    return order;
                };
                ASSERT_EQ(without(walked_offsets), without(orders[i])) << definition.name;
                orders[i] = walked_offsets;
            }
            ASSERT_EQ(walked_offsets, orders[i]) << definition.name;
            std::vector<std::pair<int32_t, Record>> expected;
            for (int32_t offset : orders[i]) expected.emplace_back(offset, model[offset]);
            // And backwards.
            std::vector<int32_t> backwards;
            for (int r = db_last(db, indexes[i]); r == 1; r = db_prev(db, indexes[i]))
                backwards.push_back(offset_of(indexes[i]));
            std::reverse(backwards.begin(), backwards.end());
            ASSERT_EQ(backwards.size(), expected.size());
            for (size_t k = 0; k < expected.size(); ++k) ASSERT_EQ(backwards[k], expected[k].first);
        }
        std::vector<std::pair<int32_t, Record>> in_file;
        for (int r = db_first(db, physical); r == 1; r = db_next(db, physical))
            in_file.emplace_back(physical->current_offset, current(db, physical));
        ASSERT_EQ(in_file, (std::vector<std::pair<int32_t, Record>>(model.begin(), model.end())));

        // The data file: gap-free slots, records where the model has them,
        // holes exactly as registered, slack of at most 2 bytes.
        ParsedDataFile parsed = parse_data_file(bytes_of("T:\\WORK\\MODEL.DB"));
        ASSERT_TRUE(parsed.gap_free);
        size_t records = 0;
        for (const Slot& slot : parsed.slots) {
            if (slot.length < 0) continue;
            ++records;
            ASSERT_TRUE(model.count(slot.offset)) << slot.offset;
            int slack = slot.length - body_size(model[slot.offset]);
            ASSERT_TRUE(slack >= 0 && slack <= 2) << slot.offset << " slack " << slack;
        }
        ASSERT_EQ(records, model.size());
        ASSERT_EQ(registry_of(db), registry_for(parsed));

        std::string report;
        ASSERT_EQ(check_index_file(db, &report), 1) << report;
    }

    unsigned random() { return static_cast<unsigned>(generator()); }

    std::mt19937 generator;
    Database* db = nullptr;
    Index* physical = nullptr;
    std::vector<Index*> indexes;
    std::map<int32_t, Record> model;
    // Each index's order of offsets, and the offset placed by loose rules in
    // the last step (-1 for none).
    std::vector<std::vector<int32_t>> orders{std::size(INDEXES)};
    std::vector<int32_t> loose = std::vector<int32_t>(std::size(INDEXES), -1);
    // Per index, the keys (folded) of records that moved and kept their place.
    std::vector<std::set<std::string>> kept_place{std::size(INDEXES)};
};

TEST_F(Model, RandomChangesKeepIndexesDataFileAndRegistryInStep) {
    ASSERT_EQ(db_init(8, 512), 1);
    const long saved_memory = index_build_memory;
    // Small blocks make deep trees with many splits and merges; a small
    // memory for index fills sorts their keys in runs on disk.
    const std::tuple<unsigned, int, long> runs[] = {{1u, 512, 1L << 22}, {2u, 128, 1L << 22}, {3u, 256, 300}};
    for (auto [seed, block_size, fill_memory] : runs) {
        SCOPED_TRACE(seed);
        index_build_memory = fill_memory;
        generator.seed(seed);
        model.clear();
        for (std::vector<int32_t>& order : orders) order.clear();
        for (std::set<std::string>& keys : kept_place) keys.clear();
        Database* made = create("model", {"a", "b", "c", "d"}, block_size);
        ASSERT_NE(made, nullptr);
        for (const IndexDefinition& definition : INDEXES) {
            std::vector<std::string> names;
            for (int field : definition.fields)
                names.push_back(std::string(1, static_cast<char>('a' + field)));
            ASSERT_EQ(db_create_index(made, definition.name, List(names)), 1);
        }
        ASSERT_EQ(db_close(made), 1);
        open_database();
        for (int n = 0; n < 160; ++n) {
            SCOPED_TRACE(n);
            ASSERT_NO_FATAL_FAILURE(step());
            ASSERT_NO_FATAL_FAILURE(check());
            if (n % 40 == 19) {  // an index made again is filled from the data file at once
                const IndexDefinition& definition = INDEXES[n / 40 % 3];
                std::vector<std::string> names;
                for (int field : definition.fields)
                    names.push_back(std::string(1, static_cast<char>('a' + field)));
                ASSERT_EQ(db_drop_index(db, definition.name), 1);
                ASSERT_EQ(db_create_index(db, definition.name, List(names)), 1) << db_error;
                indexes[static_cast<size_t>(n / 40 % 3)] = db_index(db, definition.name);
                // Filled from the data file, it holds its records in key and
                // offset order again.
                std::vector<int32_t>& order = orders[static_cast<size_t>(n / 40 % 3)];
                std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
                    const std::string ka = key_of(definition, model[a]), kb = key_of(definition, model[b]);
                    return key_less(ka, kb) || (!key_less(kb, ka) && a < b);
                });
                ASSERT_NO_FATAL_FAILURE(check());
            }
            if (n % 40 == 39) {  // everything survives a close and an open
                ASSERT_EQ(db_close(db), 1);
                ASSERT_NO_FATAL_FAILURE(open_database());
                ASSERT_NO_FATAL_FAILURE(check());
            }
        }
        ASSERT_EQ(db_close(db), 1);
        ASSERT_EQ(db_destroy(Name("model")), 1);
    }
    index_build_memory = saved_memory;
}

}  // namespace
