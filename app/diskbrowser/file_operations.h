// The disk browser's operations on the entry under the bar: delete, copy,
// move, run a program or batch file, and the full-screen window that covers
// the program's screens while a child process runs.
//
// The source of an operation is the drive and directory of disk_filter with
// the entry's base name and extension. Delete, copy and move refuse a
// directory; run refuses one with its own message.
#pragma once

#include <string>

struct dir_entry;

// What the browser does after an operation.
enum BrowserNext : int {
    BROWSE_STAY = 0,    // back to the key loop; the listing is unchanged
    BROWSE_REREAD = 1,  // the listing is released and the sort menu comes back
};

// F1: the confirmation window, then DOS delete on "Y".
int delete_selected(const dir_entry* entry);
// F2 (mode 1, copy) and F3 (mode 2, move): the destination dialog, then copy_file.
int copy_or_move(const dir_entry* entry, int mode);
// F10: a COM or EXE file run with typed arguments, a BAT file through the
// command processor, in the listing's directory; BROWSE_STAY always.
int run_selected(const dir_entry* entry);

// Copies `source` to `destination` through one memory block, giving the copy
// the source's date and time; mode 2 then deletes the source. 0, a DOS error
// code, or -1 when the destination drive has too little free space.
int copy_file(const char* source, const char* destination, int mode);

// The source path of an entry of the listing.
std::string entry_path(const dir_entry* entry);

// The blank 80 x 25 window in front of everything while a child runs: 0, or
// -1 after no_memory_notice. Closing it brings back the mode line of the
// cataloguing form and clears the status box.
int child_screen_open();
void child_screen_close();

// "Cannot allocate more memory ... Press any key to continue" and a key.
void no_memory_notice();
