// State shared by the DOS services: the drive table, path parsing and the
// critical-error dispatch.
#pragma once

#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/drive.h"

// A DOS path parsed against the current drive and directory: the drive
// number (0 = A) and the components from its root.
struct ParsedPath {
    int drive;
    DosPath path;
};

// Parses `text`; 0, DOSERR_INVALID_DRIVE or DOSERR_PATH_NOT_FOUND.
int parse_path(const char* text, ParsedPath* parsed);

// The drive of a number, or null with DOSERR_INVALID_DRIVE (beyond the
// logical drives) or DOSERR_NOT_READY (a drive letter with nothing behind it).
Drive* drive_of(int drive, int* error);

// True when `path` is the current directory of `drive`.
bool is_current_directory(int drive, const DosPath& path);

// Runs `operation` (which returns 0 or a DOS error) and, on a hardware-class
// error, asks the critical-error handler: retry runs it again, ignore returns
// the error, abort ends the program.
template <typename Operation>
int with_critical_retry(int drive, bool writing, Operation operation);

int ask_critical_handler(int drive, bool writing, int error);  // the answer, or -1 when not asked

template <typename Operation>
int with_critical_retry(int drive, bool writing, Operation operation) {
    for (;;) {
        int error = operation();
        if (error == 0 || ask_critical_handler(drive, writing, error) != DOS_CRITICAL_RETRY) return error;
    }
}

// Runs `operation(Drive*)` on the drive of a parsed path under the critical-error dispatch.
template <typename Operation>
int on_drive(int drive, bool writing, Operation operation) {
    return with_critical_retry(drive, writing, [&]() {
        int error = 0;
        Drive* target = drive_of(drive, &error);
        return target ? operation(target) : error;
    });
}
