// The emulated PC's DOS (INT 21h) services: drives, paths and files.
//
// Every service returns 0 on success or a DOS error code (DOSERR_*), as the
// carry flag and AX would report it. Paths are DOS paths in code page 437:
// an optional drive ("A:"), backslashes (a "/" is accepted too), components
// matched without regard to case. Handles are DOS file handles; 0 to 4 are
// the standard devices and are never returned by an open.
//
// A drive letter is mapped to a host directory by KESTLE_DRIVE_<letter>
// (C: is the host root "/" when unset). The current drive and the current
// directory of that drive come from the host working directory at dos_boot().
#pragma once

#include <cstdint>

enum : int {
    DOSERR_NONE = 0,
    DOSERR_INVALID_FUNCTION = 1,
    DOSERR_FILE_NOT_FOUND = 2,
    DOSERR_PATH_NOT_FOUND = 3,
    DOSERR_TOO_MANY_OPEN_FILES = 4,
    DOSERR_ACCESS_DENIED = 5,
    DOSERR_INVALID_HANDLE = 6,
    DOSERR_NOT_ENOUGH_MEMORY = 8,
    DOSERR_INVALID_ACCESS = 12,
    DOSERR_INVALID_DRIVE = 15,
    DOSERR_REMOVE_CURRENT_DIRECTORY = 16,
    DOSERR_NOT_SAME_DEVICE = 17,
    DOSERR_NO_MORE_FILES = 18,
    DOSERR_WRITE_PROTECT = 19,
    DOSERR_NOT_READY = 21,
    DOSERR_CRC = 23,
    DOSERR_SEEK = 25,
    DOSERR_SECTOR_NOT_FOUND = 27,
    DOSERR_WRITE_FAULT = 29,
    DOSERR_READ_FAULT = 30,
    DOSERR_GENERAL_FAILURE = 31,
    DOSERR_LOCK_VIOLATION = 33,
    DOSERR_FILE_EXISTS = 80,
};

// Open modes (AL of function 3Dh, access bits).
enum : int { DOS_OPEN_READ = 0, DOS_OPEN_WRITE = 1, DOS_OPEN_READ_WRITE = 2 };
// Seek origins (AL of function 42h).
enum : int { DOS_SEEK_SET = 0, DOS_SEEK_CUR = 1, DOS_SEEK_END = 2 };
// Directory-entry attribute bits.
enum : uint16_t {
    DOS_ATTR_READ_ONLY = 0x01,
    DOS_ATTR_HIDDEN = 0x02,
    DOS_ATTR_SYSTEM = 0x04,
    DOS_ATTR_VOLUME = 0x08,
    DOS_ATTR_DIRECTORY = 0x10,
    DOS_ATTR_ARCHIVE = 0x20,
};

// Starts the emulated DOS: forgets every mapping and open file, maps the
// drives from the environment, takes the current drive and directory from
// the host working directory. Run once by each program's entry (and by
// tests that change the environment).
void dos_boot();

// Maps a drive letter to a host directory, image or device, or to a list of
// images (platform/dos/disk_changer.h); a null or empty host path unmaps it.
// Returns 0 or DOSERR_INVALID_DRIVE for a letter outside A..Z.
int dos_map_drive(char letter, const char* host_path);

// The disk changer: puts the next image of the list (step 1, after the last
// the first again) or the previous one (step -1) into the first drive whose
// mapping lists more than one image. To the program this is a diskette
// change: its next access to the drive reads the new image, from the root.
// Any thread may call it (the terminal's input thread does, on Ctrl-F4).
// 0, or DOSERR_INVALID_DRIVE when no drive holds a list.
int dos_change_diskette(int step);
// The title that says which diskette is in the changer's drive, e.g.
// "A: games-07.imd (7/52)", or without a changer in the first drive mapped
// to an image file ("A: dist.img (1/1)"); "" when there is neither. It goes
// to the backend (Backend::title_changed) whenever it may have changed: at
// a mapping and at a change. Copied into `buffer`; returns its length.
int dos_diskette_title(char* buffer, int size);

// Makes `dos_path` the current drive and directory (like "C:" then "CD").
// Used by tests and by the program entry; returns 0 or a DOS error.
int dos_set_current(const char* dos_path);

// 3Ch: create or truncate a file, open it read-write.
int dos_create(const char* path, uint16_t attributes, int16_t* handle);
// 5Bh: create a new file; DOSERR_FILE_EXISTS when it exists.
int dos_create_new(const char* path, uint16_t attributes, int16_t* handle);
// 3Dh: open an existing file with one of the DOS_OPEN_* modes.
int dos_open(const char* path, int mode, int16_t* handle);
// 3Eh: the handle is freed even when closing the file reports an error.
int dos_close(int16_t handle);
// 68h: commits a file: everything written through the handle is on the disk
// itself, not only in the host's cache.
int dos_commit(int16_t handle);
// 5Ch: locks (unlocks) `length` bytes from `offset` of an open file against
// every other program, this one's other handles included: DOSERR_LOCK_VIOLATION
// while another holds a lock over any of them, DOSERR_INVALID_FUNCTION where
// the drive keeps no locks. Locks go with the handle's close.
int dos_lock(int16_t handle, int32_t offset, int32_t length);
int dos_unlock(int16_t handle, int32_t offset, int32_t length);
// 3Fh: reads up to `count` bytes; *done is the number read (0 at the end).
int dos_read(int16_t handle, void* buffer, uint16_t count, uint16_t* done);
// 40h: writes `count` bytes; a count of 0 truncates the file at the current position.
int dos_write(int16_t handle, const void* buffer, uint16_t count, uint16_t* done);
// 42h: moves the file pointer; *position (may be null) receives the new offset.
int dos_seek(int16_t handle, int32_t offset, int origin, int32_t* position);
// 41h
int dos_delete(const char* path);
// 56h: renames or moves a file within one drive; an existing target is refused
// (DOSERR_ACCESS_DENIED), another drive gives DOSERR_NOT_SAME_DEVICE.
int dos_rename(const char* old_path, const char* new_path);
// 4300h: the attribute bits of a file or directory.
int dos_get_attributes(const char* path, uint16_t* attributes);
// 19h: the current drive, 0 = A.
int dos_get_drive();
// 0Eh: selects the current drive (0 = A); returns the number of logical drives.
int dos_set_drive(int drive);
// The number of logical drives (as 0Eh reports it).
int dos_logical_drives();
// 47h: the current directory of a drive (0 = default, 1 = A) without drive
// letter and without leading or trailing backslash ("" at the root), into a
// 64-byte buffer.
int dos_get_directory(int drive, char* buffer);
// 3Bh, 39h, 3Ah
int dos_set_directory(const char* path);
int dos_make_directory(const char* path);
int dos_remove_directory(const char* path);

// The host path that a DOS path names (for running host programs and for
// tests); 0 or a DOS error. The last component need not exist.
int dos_host_path(const char* path, char* host, int host_size);

// Which file of the host an existing file or directory is: two DOS paths
// name the same file exactly when their identities are equal, however they
// are spelled (another drive over the same host directory, a host name and
// its 8.3 alias, a symbolic link, a hard link). 0, or a DOS error:
// DOSERR_FILE_NOT_FOUND when there is no such file, DOSERR_INVALID_FUNCTION
// on a drive whose files have no host identity (a FAT volume).
struct DosFileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const DosFileIdentity&) const = default;
};
int dos_file_identity(const char* path, DosFileIdentity* identity);

// INT 24h: the critical-error handler. DOS calls it on a hardware-class
// failure (write protect, drive not ready, read or write fault, general
// failure) with the device information word (bit 15 clear for a disk, bit 8
// set for a write, low byte the drive, 0 = A) and the critical-error code
// (0 write protect, 2 drive not ready, 4 data error (bad CRC), 8 sector not
// found, 10 write fault, 11 read fault, 12 general failure): the DOS error
// code less 19. Its answer: 0 ignore (the call fails with its error),
// 1 retry (the call is made again), 2 abort: the call fails too, and the
// program ends at its next safe point with status 2, after it has put its
// work in order (platform/bios/shutdown.h). Once an end is asked for, the
// handler is no longer asked and the call fails.
enum : int { DOS_CRITICAL_IGNORE = 0, DOS_CRITICAL_RETRY = 1, DOS_CRITICAL_ABORT = 2 };
using dos_critical_handler = int (*)(unsigned device_info, int error_code);
void dos_set_critical_handler(dos_critical_handler handler);

// --- directories: find first / find next (4Eh, 4Fh) ---
#pragma pack(push, 1)
// The find record as DOS fills it in the disk transfer area (43 bytes).
struct DosFindRecord {
    uint8_t reserved[21];  // the search's own state
    uint8_t attribute;
    uint16_t time;
    uint16_t date;
    uint32_t size;
    char name[13];  // "NAME.EXT", zero-terminated
};
#pragma pack(pop)
static_assert(sizeof(DosFindRecord) == 43, "the find record is 43 bytes");

// Finds the first entry matching `pattern` (a path whose last component may
// hold the wildcards * and ?) among normal files and those whose hidden, system,
// directory or volume-label bits are in `attributes`. DOSERR_NO_MORE_FILES
// (or DOSERR_FILE_NOT_FOUND / DOSERR_PATH_NOT_FOUND) when there is none.
int dos_find_first(const char* pattern, uint16_t attributes, DosFindRecord* record);
int dos_find_next(DosFindRecord* record);

// --- drives ---
// 36h: free space of a drive (0 = default, 1 = A). *clusters etc. as DOS gives them.
int dos_get_free_space(int drive, uint16_t* sectors_per_cluster, uint16_t* available_clusters,
                       uint16_t* bytes_per_sector, uint16_t* total_clusters);

// --- file date and time (5700h, 5701h) ---
int dos_get_file_time(int16_t handle, uint16_t* date, uint16_t* time);
int dos_set_file_time(int16_t handle, uint16_t date, uint16_t time);

// --- the date (2Ah) and the library's date string ---
void dos_get_date(int* year, int* month, int* day, int* weekday);
// "MM/DD/YY" and a NUL into a 9-byte buffer.
void dos_date_string(char* buffer);

// --- interrupt vectors (25h, 35h) ---
using DosInterruptRoutine = void (*)();
DosInterruptRoutine dos_get_vector(uint8_t number);
void dos_set_vector(uint8_t number, DosInterruptRoutine routine);

// --- console (01h, 02h, 06h, 07h, 08h, 09h, 0Bh; handles 1 and 2 of 40h) ---
// 06h with DL = FFh: 1 and the character when a key is waiting, else 0.
// An extended key gives 0 first and its scan code at the next call.
int dos_direct_console_input(uint8_t* character);
// 07h/08h: waits for a key, no echo (08h is the same here: Ctrl-C arrives
// as SIGINT from the backend).
uint8_t dos_console_input();
// 0Bh: 1 when a key (or a pending scan code) is waiting.
int dos_console_status();
// 02h / 06h output: one character to the console (7 rings the bell).
void dos_console_output(uint8_t character);
// Console output of a string (09h without the "$"; printf to standard output).
void dos_console_write(const char* text);

// --- programs (4Bh) and the command processor ---
// Runs a program (a host executable named by a DOS path) with the given
// arguments (argv[0] is the program's path; the list ends with null) in the
// DOS current directory, gives it the user's terminal, and waits. 0 and its
// exit code, or a DOS error (2 when it does not exist or cannot start).
int dos_exec(const char* program, const char* const* argv, int* exit_code);
// The library's system(): runs a command line through the command processor,
// COMSPEC with "/c" when set, else the built-in one ("copy" with drive letters
// and wildcards, "command" for an interactive host shell, batch files, programs
// by name, anything else handed to /bin/sh -c). The command's exit status, or
// -1 when the processor cannot be started.
int dos_system(const char* command);
