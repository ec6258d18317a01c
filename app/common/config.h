// The settings kept between runs: the data directory and the printer type,
// in kestl.ini in the directory that is current at start-up; the catalogue
// name derived from the data directory; the dialog that sets a new data
// directory and the making of missing directories.
#pragma once

#include <cstdint>

constexpr int DATA_PATH_SIZE = 66;  // at most 65 characters and the NUL
constexpr int CONFIG_PATH_SIZE = DATA_PATH_SIZE + 10;
constexpr int CATALOG_NAME_SIZE = DATA_PATH_SIZE + 7;

// The start-up directory, a backslash and "kestl.ini".
extern char config_path[CONFIG_PATH_SIZE];
// The data directory, never ending in a backslash ("C:" is the root of C:).
extern char data_path[DATA_PATH_SIZE];
// data_path, a backslash and "kestle": the catalogue's name for the engine.
extern char catalog_name[CATALOG_NAME_SIZE];
// 0 to 3, the index into printer_types.
extern int16_t printer_type;
// The drive current at start-up (1 = A:) and the number of logical drives DOS
// reports for it; start-up reads them before the settings.
extern int16_t startup_drive;
extern int16_t logical_drives;

// Reads kestl.ini (writing it first when missing) into the settings, writes
// it again, and draws the printer and data-path lines.
void read_configuration();
// Writes kestl.ini anew; ends the program (status -1) when it cannot.
void write_configuration();
// Selects a printer type (0 for one outside 0-3): its name and control
// strings, the file, the printer line.
void select_printer(int type);
// The Database Utilities item "    Set new path for database ".
void set_new_data_path();
// The data-path dialog: 0 accepted, -1 cancelled.
int prompt_data_path();
// Makes every missing directory of `path`: 0, or -1 after reporting.
int make_path(const char* path);
// 0 when `dir` exists (it is then the current directory of its drive) or was
// made; -1 after reporting.
int make_directory(const char* dir);
