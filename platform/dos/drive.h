// What one DOS drive is behind a letter: a host directory or a FAT volume.
// The DOS services resolve paths into component lists and hand them here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

// A path on a drive: the DOS names of its components from the root. A
// component may also be given as the host's long name; drives accept both.
using DosPath = std::vector<std::string>;

// One directory entry as find first/next and the attribute service see it.
struct DosEntry {
    std::string name;  // the 8.3 name as DOS shows it ("README.TXT", ".", "..")
    uint8_t attributes;
    uint16_t time;
    uint16_t date;
    uint32_t size;
};

// An open file. Offsets are signed 32-bit, as DOS keeps them.
class OpenFile {
  public:
    virtual ~OpenFile() = default;
    virtual int read(int32_t offset, void* buffer, uint16_t count, uint16_t* done) = 0;
    virtual int write(int32_t offset, const void* buffer, uint16_t count, uint16_t* done) = 0;
    virtual int truncate(int32_t size) = 0;
    virtual int size(int32_t* size) = 0;
    // Last-write date and time as DOS words.
    virtual int get_time(uint16_t* date, uint16_t* time) = 0;
    virtual int set_time(uint16_t date, uint16_t time) = 0;
    // Puts what was written on the disk itself (a file of a read-only
    // volume has nothing to commit).
    virtual int commit() { return 0; }
    // Locks or unlocks `length` bytes from `offset` against the other
    // programs using the file: DOSERR_LOCK_VIOLATION when another holds a
    // lock over them, DOSERR_INVALID_FUNCTION where no locks are kept.
    virtual int lock(int32_t /*offset*/, int32_t /*length*/, bool /*unlock*/) { return 0; }
    // Closes the file; what a failed close reports. The object is destroyed
    // afterwards either way.
    virtual int close() { return 0; }
};

// Free space as function 36h reports it.
struct DosFreeSpace {
    uint16_t sectors_per_cluster;
    uint16_t available_clusters;
    uint16_t bytes_per_sector;
    uint16_t total_clusters;
};

class Drive {
  public:
    virtual ~Drive() = default;
    virtual int open(const DosPath& path, int mode, std::unique_ptr<OpenFile>* file) = 0;
    // Creates or truncates (exclusive: DOSERR_FILE_EXISTS when it exists).
    virtual int create(const DosPath& path, uint16_t attributes, bool exclusive,
                       std::unique_ptr<OpenFile>* file) = 0;
    virtual int remove(const DosPath& path) = 0;
    virtual int rename(const DosPath& from, const DosPath& to) = 0;
    // The entry a path names; the root answers as a directory named "\".
    virtual int stat(const DosPath& path, DosEntry* entry) = 0;
    // Every entry of a directory in the order DOS returns them.
    virtual int list(const DosPath& directory, std::vector<DosEntry>* entries) = 0;
    virtual int make_directory(const DosPath& path) = 0;
    virtual int remove_directory(const DosPath& path) = 0;
    virtual int free_space(DosFreeSpace* space) = 0;
    // The volume label entry, DOSERR_FILE_NOT_FOUND when there is none.
    virtual int label(DosEntry* entry) = 0;
    // The host path of a file or directory (the last component may be new).
    virtual int host_path(const DosPath& path, std::string* host) = 0;
    // The host's identity of an existing file or directory (dos_file_identity).
    virtual int identity(const DosPath& /*path*/, DosFileIdentity* /*identity*/) {
        return DOSERR_INVALID_FUNCTION;
    }
};

// Tests: every Drive made for `letter` from now on (the DOS layer makes one
// when a mapping is first used or its kind changes) is handed to `wrap`, and
// what it returns answers in its place; an empty wrapper stops it. Mapping
// the letter again (dos_map_drive, dos_boot) forgets the wrapper.
using DriveWrapper = std::function<std::unique_ptr<Drive>(std::unique_ptr<Drive>)>;
void dos_wrap_drive(char letter, DriveWrapper wrap);
