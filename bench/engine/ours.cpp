// The benchmark's workload on our engine, through the record layer as the
// catalogue manager uses it: the database is opened for each phase and
// closed at its end, which writes every changed block and the header.
#include <cstring>

#include "bench/engine/side.h"
#include "engine/db.h"
#include "platform/dos/dos.h"

namespace bench {

namespace {

// This is the size db_read is told it may fill. Each read refills it and fields_ together, so
// field pointers from one read are replaced by the next.
constexpr int RECORD_BUFFER = 650;  // the catalogue manager's record buffer

class OurSide : public Side {
  public:
    // The static flag means dos_boot runs once per process, while each side maps drive K to its
    // own directory and makes it current, so the file named KESTLE is created there. The old side
    // is destroyed at the end of each run's loop body, so db_shutdown runs before the next side's
    // db_init.
    OurSide(const std::string& dir, int buffers) : dir_(dir) {
        static bool booted = false;
        if (!booted) {
            dos_boot();
            booted = true;
        }
        if (dos_map_drive('K', dir.c_str()) != 0 || dos_set_current("K:\\") != 0)
            die("cannot map drive K: to " + dir);
        if (db_init(buffers, 512) != 1) die("db_init failed: " + std::to_string(db_error));
    }
    ~OurSide() override { db_shutdown(); }

    // Creates the empty database and every index, then closes it, so that each phase opens it from
    // disk as the catalogue manager does.
    void create() override {
        char name[] = "KESTLE";
        Database* db = db_create(name, 0, FIELD_NAMES);
        if (!db) fail("db_create");
        for (const IndexDefinition& index : INDEXES) {
            if (db_create_index(db, index.name, index.key_fields) != 1) fail("db_create_index");
        }
        if (db_close(db) != 1) fail("db_close");
    }

    Outcome add(const Workload& w) override {
        Database* db = open();
        Outcome outcome;
        for (const Record& record : w.records) {
            auto fields = record.fields();
            if (db_add(db, nullptr, fields.data()) != 1) fail("db_add");
            ++outcome.records;
        }
        close(db);
        return outcome;
    }

    // A key that is not found exactly is not an error. Only exact hits are read and counted, and
    // that count is compared with SQLite's.
    Outcome find(const Workload& w) override {
        Database* db = open();
        Outcome outcome;
        find_all(db, "Idex1", w.finds_idex1, &outcome);
        find_all(db, "Idex4", w.finds_idex4, &outcome);
        find_all(db, "Idex3", w.finds_idex3, &outcome);
        close(db);
        return outcome;
    }

    // db_first and db_next return 1 while positioned on an entry. Any ending other than DB_END is
    // treated as a failure.
    Outcome walk(const Workload&) override {
        Database* db = open();
        Outcome outcome;
        for (const IndexDefinition& index : INDEXES) {
            Index* ix = index_of(db, index.name);
            int r = db_first(db, ix);
            while (r == 1) {
                read(db, ix, &outcome);
                r = db_next(db, ix);
            }
            if (r != DB_END) fail("db_next");
        }
        close(db);
        return outcome;
    }

    // Header updates are found through Idex1 and file updates through Idex1a. The replaced field
    // pointers point into the workload's strings, which live longer than the db_update call.
    Outcome update(const Workload& w) override {
        Database* db = open();
        Outcome outcome;
        Index* idex1 = index_of(db, "Idex1");
        for (const HeaderUpdate& u : w.header_updates) {
            char** fields = find_and_read(db, idex1, u.key, &outcome);
            fields[F_DISKTITLE] = const_cast<char*>(u.title.c_str());
            fields[F_DISK_CAT] = const_cast<char*>(u.category.c_str());
            fields[F_DISK_SUB] = const_cast<char*>(u.subject.c_str());
            fields[F_COMMENT1] = const_cast<char*>(u.comment.c_str());
            if (db_update(db, idex1, fields) != 1) fail("db_update");
        }
        Index* idex1a = index_of(db, "Idex1a");
        for (const FileUpdate& u : w.file_updates) {
            char** fields = find_and_read(db, idex1a, u.key, &outcome);
            fields[F_COMMENT2] = const_cast<char*>(u.comment.c_str());
            if (db_update(db, idex1a, fields) != 1) fail("db_update");
        }
        close(db);
        return outcome;
    }

    // A diskette goes as the catalogue manager removes it: its header
    // through Idex1, then its file records through Idex1a.
    Outcome remove(const Workload& w) override {
        // The header is deleted first. Then the first file record matching the diskette number,
        // tray and "R" is found, and deletion repeats while db_key_matches reports that the
        // current entry still carries that key. A diskette without file records gives a non-exact
        // find and is skipped after its header is counted.
        Database* db = open();
        Outcome outcome;
        Index* idex1 = index_of(db, "Idex1");
        Index* idex1a = index_of(db, "Idex1a");
        for (const Key& diskette : w.deletes) {
            const char* header[] = {diskette.values[0].c_str(), diskette.values[1].c_str(), "H", nullptr};
            if (db_find(db, idex1, header) != DB_EXACT) fail("db_find of a header to delete");
            if (db_delete(db, idex1) != 1) fail("db_delete");
            ++outcome.records;
            const char* files[] = {diskette.values[0].c_str(), diskette.values[1].c_str(), "R", nullptr};
            int r = db_find(db, idex1a, files);
            if (r == -1) fail("db_find");
            if (r != DB_EXACT) continue;
            do {
                if (db_delete(db, idex1a) != 1) fail("db_delete");
                ++outcome.records;
            } while (db_key_matches(db, idex1a, files) == 1);
        }
        close(db);
        return outcome;
    }

    // Rebuilds the index file and every index on the existing data. It returns an empty Outcome,
    // so the agreement check compares zeros for this phase.
    Outcome rebuild(const Workload&) override {
        Database* db = open();
        if (db_create_index_file(db, 512, 1) != 1) fail("db_create_index_file");
        for (const IndexDefinition& index : INDEXES) {
            if (db_create_index(db, index.name, index.key_fields) != 1) fail("db_create_index");
        }
        close(db);
        return Outcome{};
    }

    // Walks Idex1 and feeds each record's fields and their lengths to record_digest, with a null
    // field counted as length 0. Adding the per-record values makes the total independent of the
    // order in which records come back.
    Digest digest() override {
        Database* db = open();
        Index* ix = index_of(db, "Idex1");
        Digest digest;
        int r = db_first(db, ix);
        while (r == 1) {
            if (db_read(db, ix, fields_, buffer_, RECORD_BUFFER) != 1) fail("db_read");
            int lengths[FIELD_COUNT];
            for (int i = 0; i < FIELD_COUNT; ++i) lengths[i] = fields_[i] ? int(std::strlen(fields_[i])) : 0;
            digest.sum += record_digest(fields_, lengths);
            ++digest.records;
            r = db_next(db, ix);
        }
        if (r != DB_END) fail("db_next");
        close(db);
        return digest;
    }

    int64_t file_bytes() override { return bytes_in(dir_); }

    // Resets the heap peak to the current usage and records that usage. memory_beyond resets again
    // and subtracts: for example, a start of 10 MB and a peak of 14 MB give 4 MB. Every operator
    // new in the process counts, not only the engine's.
    void memory_start() override {
        heap_peak_reset();
        start_ = heap_in_use();
    }
    long long memory_beyond() override { return heap_peak_reset() - start_; }

  private:
    [[noreturn]] void fail(const char* what) {
        die(std::string("our engine: ") + what + " failed, db_error " + std::to_string(db_error));
    }

    // db_error is checked as well as the pointer, so an open that returns a database but leaves an
    // error still fails.
    Database* open() {
        char name[] = "KESTLE";
        Database* db = db_open(name);
        if (!db || db_error != DBE_NONE) fail("db_open");
        return db;
    }

    void close(Database* db) {
        if (db_close(db) != 1) fail("db_close");
    }

    Index* index_of(Database* db, const char* name) {
        Index* ix = db_index(db, name);
        if (!ix) fail("db_index");
        return ix;
    }

    // Adds the string length of each non-null field to the outcome's byte count, which is how both
    // sides are compared on the field bytes they read.
    void read(Database* db, Index* ix, Outcome* outcome) {
        if (db_read(db, ix, fields_, buffer_, RECORD_BUFFER) != 1) fail("db_read");
        for (int i = 0; i < FIELD_COUNT; ++i)
            outcome->bytes += fields_[i] ? long(std::strlen(fields_[i])) : 0;
        ++outcome->records;
    }

    // A -1 from db_find is fatal; any other non-exact result reads nothing and adds nothing.
    void find_all(Database* db, const char* index, const std::vector<Key>& keys, Outcome* outcome) {
        Index* ix = index_of(db, index);
        for (const Key& key : keys) {
            auto values = key.list();
            int r = db_find(db, ix, values.data());
            if (r == -1) fail("db_find");
            if (r == DB_EXACT) read(db, ix, outcome);
        }
    }

    // The record must be found exactly. The caller gets fields_ itself, filled by this read, to
    // change and pass to db_update.
    char** find_and_read(Database* db, Index* ix, const Key& key, Outcome* outcome) {
        auto values = key.list();
        if (db_find(db, ix, values.data()) != DB_EXACT) fail("db_find of a record to update");
        read(db, ix, outcome);
        return fields_;
    }

    std::string dir_;
    long long start_ = 0;
    char buffer_[RECORD_BUFFER];
    char* fields_[FIELD_COUNT + 1];
};

}  // namespace

std::unique_ptr<Side> make_our_side(const std::string& dir, int buffers) {
    return std::make_unique<OurSide>(dir, buffers);
}

}  // namespace bench
