// kestl.ini: the data directory and the printer type, kept between runs.
//
// File format (plain text, written with "%s %i", no line end):
//   the data path (one word, no blanks), one blank, the printer type in decimal
// A file for the data directory C:\DATA and printer type 0 holds the nine
// bytes "C:\DATA 0". It is read as "%s %1i" would read it: blanks, tabs and
// line ends before and between the two parts are skipped, the printer type is
// the one digit after the path, and anything after that digit is ignored.
//
// The file is outside input: a word longer than 65 characters or holding
// control characters is not a data path, and the start-up directory stays
// the data path; trailing backslashes are dropped (a data path never ends in
// one); a digit other than 0-3 selects printer type 0. Every start rewrites
// the file in the format above.
#include "app/common/config.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/common/errors.h"
#include "app/common/printer.h"
#include "app/common/prompts.h"
#include "app/common/screens.h"
#include "app/common/settings_file.h"
#include "platform/bios/printer.h"
#include "platform/dos/dos.h"
#include "screen/keys.h"

char config_path[CONFIG_PATH_SIZE] = "";
char data_path[DATA_PATH_SIZE] = "";
char catalog_name[CATALOG_NAME_SIZE] = "";
int16_t printer_type = 0;
int16_t startup_drive = 0;
int16_t logical_drives = 0;

namespace {

// The directory current at the first read_configuration, in data-path form.
// kestl.ini stays there for the whole run, even after make_directory has
// changed into other directories of the same drive.
char startup_directory[DATA_PATH_SIZE] = "";

// Reads the current drive and directory into startup_directory, once.
void take_startup_directory() {
    if (startup_directory[0]) return;
    char directory[64];
    int error = dos_get_directory(0, directory);
    std::string path = std::string(1, static_cast<char>('A' + dos_get_drive())) + ":\\" + directory;
    if (error == 0 && path.size() >= sizeof startup_directory) error = -1;
    if (error != 0) {
        std::string message =
            std::string("Cannont find path: ") + std::strerror(error == -1 ? ERANGE : ENOENT) + "\n";
        end_program(message.c_str(), -1);
    }
    if (path.back() == '\\') path.pop_back();  // only the root of a drive ends in one
    std::snprintf(startup_directory, sizeof startup_directory, "%s", path.c_str());
}

void derive_catalog_name() {
    std::snprintf(catalog_name, sizeof catalog_name, "%s\\kestle", data_path);
}

}  // namespace

void read_configuration() {
    take_startup_directory();
    std::snprintf(data_path, sizeof data_path, "%s", startup_directory);
    std::snprintf(config_path, sizeof config_path, "%s\\kestl.ini", startup_directory);

    int16_t handle = 0;
    int error = dos_open(config_path, DOS_OPEN_READ, &handle);
    if (error == 0) {
        dos_close(handle);
    } else if (error == DOSERR_FILE_NOT_FOUND) {
        printer_type = 0;
        write_configuration();
    }
    if (dos_open(config_path, DOS_OPEN_READ, &handle) != 0) {
        beep();
        show_status_message("Cannot open Kestl.ini file ... Aborting");
        get_key();
        show_status_message(" ");
        end_program("Cannot open Kestl.ini file ... Aborting\n", -1);
    }
    Settings settings = read_settings(handle);
    dos_close(handle);
    if (settings.path_read) std::snprintf(data_path, sizeof data_path, "%s", settings.path);
    if (settings.type_read) printer_type = static_cast<int16_t>(settings.type);

    // Started from drive A: on a machine with more drives, a data path on
    // any drive below C: other than A: is taken to be on B:.
    unsigned char first = static_cast<unsigned char>(data_path[0]);
    if (startup_drive == 1 && logical_drives >= 2 && first != 'A' && first < 'C') {
        data_path[0] = 'B';
        write_configuration();
    }
    derive_catalog_name();
    if (printer_type < 0 || printer_type >= PRINTER_TYPE_COUNT) printer_type = 0;
    select_printer(printer_type);
    show_data_path_line();
}

void write_configuration() {
    dos_delete(config_path);
    int16_t handle = 0;
    char text[DATA_PATH_SIZE + 8];
    int length = std::snprintf(text, sizeof text, "%s %i", data_path, printer_type);
    uint16_t written = 0;
    bool ok = dos_create(config_path, 0, &handle) == 0;
    if (ok) {
        ok = dos_write(handle, text, static_cast<uint16_t>(length), &written) == 0 &&
             written == static_cast<uint16_t>(length);
        ok = dos_close(handle) == 0 && ok;
    }
    if (!ok) {
        std::string message = std::string("Error in write file ") + config_path;
        end_program(message.c_str(), -1);
    }
}

void select_printer(int type) {
    if (type < 0 || type >= PRINTER_TYPE_COUNT) type = 0;
    printer_type = static_cast<int16_t>(type);
    const PrinterType& chosen = printer_types[type];
    std::snprintf(printer_name, sizeof printer_name, "%s", chosen.name);
    for (int i = 0; i < PRINTER_CODE_COUNT; ++i)
        std::snprintf(printer_codes[i], sizeof printer_codes[i], "%s", chosen.codes[i]);
    printer_set_type(type);  // a printer that lays out pages reads the bytes in these strings
    write_configuration();
    show_printer_line();
}
