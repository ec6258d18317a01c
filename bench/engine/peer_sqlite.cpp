// The benchmark's workload on SQLite, the peer: one table of 27 columns
// declared TEXT COLLATE NOCASE (so that its indexes order and find without
// regard to letter case, as ours do) and the same 11 indexes. Pages of 512
// bytes, the cache given, no journal, no sync, the file locked once for the
// whole run. Each phase is one transaction.
#include <sqlite3.h>

#include <filesystem>

#include "bench/engine/side.h"

namespace bench {

namespace {

// Owns one prepared statement for its whole life and finalizes it on destruction; copying is
// deleted so the statement is finalized exactly once. Every SQLite error met through it ends the
// run through die, so callers never see a failure code.
class Statement {
  public:
    Statement(sqlite3* db, const std::string& sql) : db_(db) {
        // A length of -1 makes SQLite read the SQL up to its NUL; a statement that does not
        // prepare ends the run with SQLite's message.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK)
            die("SQLite: cannot prepare " + sql + ": " + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int column, const std::string& text) { bind(column, text.c_str()); }
    // SQLITE_STATIC makes SQLite use the caller's text without copying it, so that text must stay
    // alive and unchanged until the step and reset that follow; a temporary string passed to the
    // overload above would not.
    void bind(int column, const char* text) {
        if (sqlite3_bind_text(statement_, column, text, -1, SQLITE_STATIC) != SQLITE_OK) fail();
    }
    void bind(int column, sqlite3_int64 number) {
        if (sqlite3_bind_int64(statement_, column, number) != SQLITE_OK) fail();
    }
    // True on a row, false when done.
    bool step() {
        // Any result other than a row or done, such as a constraint or I/O error, ends the run in
        // fail.
        int r = sqlite3_step(statement_);
        if (r == SQLITE_ROW) return true;
        if (r != SQLITE_DONE) fail();
        return false;
    }
    void reset() {
        // Both calls are needed before the next use: reset rewinds the statement, and clearing the
        // bindings leaves any parameter not bound again as NULL rather than as the previous value.
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    sqlite3_stmt* get() const { return statement_; }

  private:
    [[noreturn]] void fail() { die(std::string("SQLite: ") + sqlite3_errmsg(db_)); }
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// Joins a null-terminated list of column names with commas, for example {"diskno", "disktray",
// nullptr} gives "diskno, disktray"; an empty list gives an empty string.
std::string columns_of(const char* const* fields) {
    std::string list;
    for (const char* const* f = fields; *f; ++f) list += std::string(list.empty() ? "" : ", ") + *f;
    return list;
}

class SqliteSide : public Side {
  public:
    // The old file is removed so every run starts from an empty database. The page size is set
    // before any table exists, because SQLite applies it only while the database is still empty; a
    // positive cache_size counts pages.
    SqliteSide(const std::string& dir, int pages) : path_(dir + "/kestle.sqlite") {
        std::filesystem::remove(path_);
        if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK)
            die("SQLite: cannot open " + path_);
        exec("PRAGMA page_size = 512");
        exec("PRAGMA cache_size = " + std::to_string(pages));
        exec("PRAGMA synchronous = OFF");
        exec("PRAGMA journal_mode = OFF");
        exec("PRAGMA locking_mode = EXCLUSIVE");
    }
    ~SqliteSide() override { sqlite3_close(db_); }

    // The indexes are made before check_plans, because the plans it inspects name them with
    // INDEXED BY and would not prepare without them.
    void create() override {
        std::string sql = "CREATE TABLE catalog (";
        for (int i = 0; i < FIELD_COUNT; ++i)
            sql += std::string(i ? ", " : "") + FIELD_NAMES[i] + " TEXT COLLATE NOCASE";
        exec(sql + ")");
        create_indexes();
        check_plans();
    }

    Outcome add(const Workload& w) override {
        std::string values;
        // Builds the parameter list "?1, ?2, ..., ?27", one numbered parameter per field.
        for (int i = 1; i <= FIELD_COUNT; ++i) values += (i > 1 ? ", ?" : "?") + std::to_string(i);
        Statement insert(db_, "INSERT INTO catalog VALUES (" + values + ")");
        Outcome outcome;
        exec("BEGIN");
        // One prepared insert is reused for every record inside a single transaction, so the phase
        // ends in a single commit.
        for (const Record& record : w.records) {
            auto fields = record.fields();
            // fields[i] points into record.body, which the workload keeps, so the static binding
            // stays valid through the step.
            for (int i = 0; i < FIELD_COUNT; ++i) insert.bind(i + 1, fields[i]);
            insert.step();
            insert.reset();
            ++outcome.records;
        }
        exec("COMMIT");
        return outcome;
    }

    Outcome find(const Workload& w) override {
        Outcome outcome;
        exec("BEGIN");
        // Each find takes at most one row (LIMIT 1); a key with no match adds nothing to the
        // outcome.
        find_all(find_sql("Idex1", "diskno = ?1 AND disktray = ?2 AND header = ?3"), w.finds_idex1, &outcome);
        find_all(find_sql("Idex4", "filename = ?1 AND rec_type = ?2"), w.finds_idex4, &outcome);
        find_all(find_sql("Idex3", "disktitle = ?1 AND header = ?2"), w.finds_idex3, &outcome);
        exec("COMMIT");
        return outcome;
    }

    Outcome walk(const Workload&) override {
        Outcome outcome;
        exec("BEGIN");
        // Every index is walked in full, so the outcome counts each record once per index.
        for (const IndexDefinition& index : INDEXES) {
            // The statement is local to the loop, so it is finalized before the next index and
            // before COMMIT.
            Statement walk(db_, walk_sql(index));
            while (walk.step()) read(walk, 0, &outcome);
        }
        exec("COMMIT");
        return outcome;
    }

    Outcome update(const Workload& w) override {
        Outcome outcome;
        exec("BEGIN");
        // Selecting rowid before * shifts the fields one column to the right, which is why
        // find_and_read reads from column 1.
        Statement header(db_,
                         "SELECT rowid, * FROM catalog INDEXED BY Idex1 "
                         "WHERE diskno = ?1 AND disktray = ?2 AND header = ?3 LIMIT 1");
        Statement change_header(db_,
                                "UPDATE catalog SET disktitle = ?1, disk_cat = ?2, disk_sub = ?3, "
                                "comment1 = ?4 WHERE rowid = ?5");
        for (const HeaderUpdate& u : w.header_updates) {
            // The row is read and counted in the outcome before it is changed; the UPDATE itself
            // adds nothing to the outcome.
            sqlite3_int64 rowid = find_and_read(header, u.key, &outcome);
            change_header.bind(1, u.title);
            change_header.bind(2, u.category);
            change_header.bind(3, u.subject);
            change_header.bind(4, u.comment);
            change_header.bind(5, rowid);
            change_header.step();
            change_header.reset();
        }
        Statement file(db_,
                       "SELECT rowid, * FROM catalog INDEXED BY Idex1a "
                       "WHERE diskno = ?1 AND disktray = ?2 AND rec_type = ?3 LIMIT 1");
        Statement change_file(db_, "UPDATE catalog SET comment2 = ?1 WHERE rowid = ?2");
        for (const FileUpdate& u : w.file_updates) {
            sqlite3_int64 rowid = find_and_read(file, u.key, &outcome);
            change_file.bind(1, u.comment);
            change_file.bind(2, rowid);
            change_file.step();
            change_file.reset();
        }
        exec("COMMIT");
        return outcome;
    }

    Outcome remove(const Workload& w) override {
        Outcome outcome;
        exec("BEGIN");
        // The DELETE is not bound to an index, so SQLite chooses its own plan.
        Statement remove(db_, "DELETE FROM catalog WHERE diskno = ?1 AND disktray = ?2");
        for (const Key& diskette : w.deletes) {
            remove.bind(1, diskette.values[0]);
            remove.bind(2, diskette.values[1]);
            remove.step();
            remove.reset();
            // sqlite3_changes gives the rows removed by this DELETE alone, so the outcome sums
            // headers and file records of each diskette; a key matching nothing adds 0.
            outcome.records += sqlite3_changes(db_);
        }
        exec("COMMIT");
        return outcome;
    }

    // Drops and recreates every index inside one transaction and reports an empty outcome.
    Outcome rebuild(const Workload&) override {
        exec("BEGIN");
        for (const IndexDefinition& index : INDEXES) exec(std::string("DROP INDEX ") + index.name);
        create_indexes();
        exec("COMMIT");
        return Outcome{};
    }

    Digest digest() override {
        Digest digest;
        // SELECT * without rowid puts field i in column i. The sum of per-record digests does not
        // depend on the order of the rows, since addition commutes.
        Statement walk(db_, walk_sql(INDEXES[0]));
        while (walk.step()) {
            const char* fields[FIELD_COUNT];
            int lengths[FIELD_COUNT];
            for (int i = 0; i < FIELD_COUNT; ++i) {
                // The text is fetched before its byte count, so the count is the length of that
                // text form.
                fields[i] = reinterpret_cast<const char*>(sqlite3_column_text(walk.get(), i));
                lengths[i] = sqlite3_column_bytes(walk.get(), i);
            }
            digest.sum += record_digest(fields, lengths);
            ++digest.records;
        }
        return digest;
    }

    // Counts every file in the directory that holds the database, not only the database file
    // itself.
    int64_t file_bytes() override { return bytes_in(std::filesystem::path(path_).parent_path().string()); }

    void memory_start() override {
        // Passing 1 resets the high-water mark to the memory now in use, so the peak read later
        // starts from this point.
        sqlite3_memory_highwater(1);
        start_ = sqlite3_memory_used();
    }
    // Returns the peak since memory_start minus the use at its start, and resets the mark again.
    long long memory_beyond() override { return sqlite3_memory_highwater(1) - start_; }

  private:
    void exec(const std::string& sql) {
        char* message = nullptr;
        // sqlite3_exec runs every statement in the text; on failure its message, allocated by
        // SQLite, is copied before it is freed.
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            std::string text = message ? message : "?";
            sqlite3_free(message);
            die("SQLite: " + sql + ": " + text);
        }
    }

    void create_indexes() {
        for (const IndexDefinition& index : INDEXES)
            exec(std::string("CREATE INDEX ") + index.name + " ON catalog (" + columns_of(index.key_fields) +
                 ")");
    }

    static std::string walk_sql(const IndexDefinition& index) {
        // INDEXED BY forces the named index, and ORDER BY its key columns lets check_plans confirm
        // that index order alone gives the result order.
        return std::string("SELECT * FROM catalog INDEXED BY ") + index.name + " ORDER BY " +
               columns_of(index.key_fields);
    }

    static std::string find_sql(const char* index, const char* where) {
        return std::string("SELECT * FROM catalog INDEXED BY ") + index + " WHERE " + where + " LIMIT 1";
    }

    // Every walk must run in index order, without a sort of its own.
    void check_plans() {
        // Column 3 of EXPLAIN QUERY PLAN is the detail text; a TEMP B-TREE there means SQLite
        // would sort the rows itself, and the run stops.
        for (const IndexDefinition& index : INDEXES) {
            Statement plan(db_, "EXPLAIN QUERY PLAN " + walk_sql(index));
            while (plan.step()) {
                std::string detail = reinterpret_cast<const char*>(sqlite3_column_text(plan.get(), 3));
                if (detail.find("TEMP B-TREE") != std::string::npos)
                    die("SQLite sorts the walk through " + std::string(index.name) + ": " + detail);
            }
        }
    }

    void read(Statement& statement, int first, Outcome* outcome) {
        for (int i = 0; i < FIELD_COUNT; ++i) {
            // Fetching the text first makes the byte count that follows the length of the text;
            // outcome.bytes sums the 27 field lengths starting at column `first`.
            sqlite3_column_text(statement.get(), first + i);
            outcome->bytes += sqlite3_column_bytes(statement.get(), first + i);
        }
        ++outcome->records;
    }

    void find_all(const std::string& sql, const std::vector<Key>& keys, Outcome* outcome) {
        Statement find(db_, sql);
        for (const Key& key : keys) {
            // Binds only key.count values; any others are left NULL by the previous reset.
            for (int i = 0; i < key.count; ++i) find.bind(i + 1, key.values[i]);
            if (find.step()) read(find, 0, outcome);
            find.reset();
        }
    }

    sqlite3_int64 find_and_read(Statement& find, const Key& key, Outcome* outcome) {
        for (int i = 0; i < key.count; ++i) find.bind(i + 1, key.values[i]);
        // A key with no row ends the run, since an update needs the rowid of an existing record.
        if (!find.step()) die("SQLite: a record to update is missing");
        sqlite3_int64 rowid = sqlite3_column_int64(find.get(), 0);
        read(find, 1, outcome);
        find.reset();
        return rowid;
    }

    std::string path_;
    sqlite3* db_ = nullptr;
    // Bytes of SQLite's memory in use when memory_start last ran.
    long long start_ = 0;
};

}  // namespace

std::unique_ptr<Side> make_sqlite_side(const std::string& dir, int pages) {
    return std::make_unique<SqliteSide>(dir, pages);
}

}  // namespace bench
