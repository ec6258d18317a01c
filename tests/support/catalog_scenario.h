// Cataloguing on the whole program: diskette images made by mkfs.fat and
// mtools with fixed times, a catalogue made beforehand in D:\WORK, the
// program run headless (Scenario) with an image on drive A:, and the
// catalogue read back afterwards with the engine of this process.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "tests/support/app_fixture.h"
#include "tests/support/floppy_image.h"

// One catalogue record by field name (all 27 fields).
using CatalogRecord = std::map<std::string, std::string>;

using floppy::ImageEntry;
using floppy::make_image;

// The three diskettes of the tests:
//   games.img  label GAMES of 1 Mar 1990 10:00; UTIL (dir), README.TXT, GAME.EXE (read-only), HIDDEN.SYS
//              (hidden, system, not archive); UTIL holds TOOL.COM
//   work.img   label WORK2000 of 15 Jun 2000 13:05; LETTER.DOC, NOTES.TXT
//   bare.img   no label; ONE.TXT
std::string games_image(const floppy::Workspace& workspace);
std::string work_image(const floppy::Workspace& workspace);
std::string bare_image(const floppy::Workspace& workspace);

// The clock the cataloguing runs see: 4 July 2026, 09:30.
std::time_t run_clock();
// Its date as the library's date string gives it.
inline const std::string RUN_DATE = "07/04/26";

class CatalogScenario : public Scenario {
  public:
    // Makes the empty catalogue D:\WORK\kestle and maps drive A: to `image`.
    explicit CatalogScenario(const std::string& image = "");
    // Runs the program from the title screen: SPLASH_KEY + script, on run_clock().
    HeadlessRun run_keys(const std::string& script) const;

    // The records of the catalogue, in the data file's order. What the
    // integrity walk finds (database_faults) goes to *faults, or fails the
    // test when faults is null.
    std::vector<CatalogRecord> records(std::string* faults = nullptr) const;
};

// Key script of the form: the six entries, each ended by Enter, then F1.
std::string form_keys(const std::string& number, const std::string& tray, const std::string& title,
                      const std::string& category, const std::string& subject, const std::string& comment);

// Records whose field `name` equals `value`.
std::vector<CatalogRecord> where(const std::vector<CatalogRecord>& records, const std::string& name,
                                 const std::string& value);

// The mode line's record count on a screen ("" when not shown).
std::string mode_line_count(const HeadlessScreen& screen);
