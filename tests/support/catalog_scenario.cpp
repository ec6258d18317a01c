/*
 * Builds whole-program cataloguing tests on Scenario. The image helpers hand make_image fixed
 * labels, times and attribute flags so every run sees the same diskettes. CatalogScenario creates
 * the empty catalogue with all its indexes in this process before any run, and records() reopens
 * it afterwards with this process's engine, walks it through the Physical Index and checks it with
 * database_faults. form_keys, where and mode_line_count turn form entries into key scripts, filter
 * the read records and read the record count off a screen.
 */
#include "tests/support/catalog_scenario.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "app/common/catalog.h"
#include "engine/db.h"
#include "platform/dos/dos.h"
#include "tests/support/db_integrity.h"

std::string games_image(const floppy::Workspace& workspace) {
    return make_image(workspace, "games.img", "GAMES", "1990-03-01 10:00:00",
                      {
                          {"UTIL", 0, "1990-02-14 08:30:00", "", true},
                          {"README.TXT", 1500, "1990-03-07 20:15:08", "+a"},
                          {"GAME.EXE", 40000, "1991-01-02 13:05:00", "+r +a"},
                          {"HIDDEN.SYS", 100, "1989-12-31 23:59:58", "+h +s -a"},
                          {"UTIL/TOOL.COM", 300, "1991-01-02 03:04:06", "+a"},
                      });
}

std::string work_image(const floppy::Workspace& workspace) {
    return make_image(workspace, "work.img", "WORK2000", "2000-06-15 13:05:10",
                      {
                          {"LETTER.DOC", 2048, "2000-01-01 00:00:00", "+a"},
                          {"NOTES.TXT", 10, "2026-07-04 12:00:00", "-a"},
                      });
}

std::string bare_image(const floppy::Workspace& workspace) {
    return make_image(workspace, "bare.img", "", "", {{"ONE.TXT", 1, "1995-05-05 05:05:05", "+a"}});
}

// tm_year counts from 1900 and tm_mon from 0; tm_isdst = -1 lets mktime decide daylight saving,
// and the time is read as local time.
std::time_t run_clock() {
    std::tm start{};
    start.tm_year = 126;
    start.tm_mon = 6;
    start.tm_mday = 4;
    start.tm_hour = 9;
    start.tm_min = 30;
    start.tm_isdst = -1;
    return std::mktime(&start);
}

CatalogScenario::CatalogScenario(const std::string& image) {
    // Only the child run sees the image as drive A:; an empty name leaves A: unmapped.
    if (!image.empty()) environment.push_back({"KESTLE_DRIVE_A", image});
    dos_boot();
    dos_map_drive('D', dir.path().c_str());
    std::string name = "D:\\WORK\\kestle";
    // Created from this process, then closed and the engine shut down before any run, so the
    // program finds the catalogue ready in D:\WORK.
    Database* db = db_create(name.data(), 0, catalog_field_names);
    EXPECT_NE(db, nullptr) << db_error;
    if (!db) return;
    for (const CatalogIndex& index : catalog_indexes)
        EXPECT_EQ(db_create_index(db, index.name, index.key_fields), 1) << db_error;
    db_close(db);
    db_shutdown();
}

HeadlessRun CatalogScenario::run_keys(const std::string& script) const {
    HeadlessOptions options;
    // A fixed clock, so dates the program stamps match RUN_DATE.
    options.clock = run_clock();
    return run(SPLASH_KEY + script, options);
}

std::vector<CatalogRecord> CatalogScenario::records(std::string* faults) const {
    std::vector<CatalogRecord> out;
    // DOS is booted again here so D: maps to the same directory the child wrote into.
    dos_boot();
    dos_map_drive('D', dir.path().c_str());
    std::string name = "D:\\WORK\\kestle";
    Database* db = db_open(name.data());
    EXPECT_NE(db, nullptr) << db_error;
    if (!db) return out;
    std::vector<std::string> index_names;
    for (const CatalogIndex& index : catalog_indexes) index_names.push_back(index.name);
    std::string found = database_faults(db, index_names);
    // With faults given, integrity problems are reported to the caller rather than failing the
    // test.
    if (faults) {
        *faults = found;
    } else {
        EXPECT_EQ(found, "");
    }
    for (const std::vector<std::string>& fields : records_through(db, db_index(db, "Physical Index"))) {
        CatalogRecord record;
        // Fields beyond CATALOG_FIELD_COUNT are dropped.
        for (size_t i = 0; i < fields.size() && i < CATALOG_FIELD_COUNT; ++i)
            record[catalog_field_names[i]] = fields[i];
        out.push_back(record);
    }
    db_close(db);
    db_shutdown();
    return out;
}

std::string form_keys(const std::string& number, const std::string& tray, const std::string& title,
                      const std::string& category, const std::string& subject, const std::string& comment) {
    std::string keys;
    for (const std::string& value : {number, tray, title, category, subject, comment})
        keys += "{Del}" + value + "{Enter}";
    return keys + "{F1}";
}

std::vector<CatalogRecord> where(const std::vector<CatalogRecord>& records, const std::string& name,
                                 const std::string& value) {
    std::vector<CatalogRecord> out;
    for (const CatalogRecord& record : records)
        if (record.at(name) == value) out.push_back(record);
    return out;
}

std::string mode_line_count(const HeadlessScreen& screen) {
    const std::string& row = screen.text[0];
    size_t at = row.find(" records in database");
    // The count is the seven characters before the phrase: "   1234 records in database" gives "
    // 1234"; fewer than seven characters before it gives "".
    if (at == std::string::npos || at < 7) return "";
    return row.substr(at - 7, 7);
}
