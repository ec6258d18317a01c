// One program at a time uses a catalogue: a lock on a byte of its data file,
// far beyond its records (DOS locks keep other programs from the bytes they
// cover), held through a handle of its own from the first time this program
// uses the catalogue until the program ends, the data path changes or the
// catalogue's files are replaced. Another program's handle on the same file
// is refused the lock; reading and writing are not affected.
#include <string>

#include "app/common/catalog.h"
#include "app/common/config.h"
#include "app/common/notices.h"
#include "platform/dos/dos.h"

namespace {

constexpr int32_t kLockOffset = 0x7FFFFFF0;

int16_t lock_handle = -1;
std::string locked_name;

}  // namespace

int hold_catalog_lock() {
    if (lock_handle != -1 && locked_name == catalog_name) return 0;
    release_catalog_lock();
    std::string data_file = std::string(catalog_name) + ".db";
    int16_t handle = -1;
    // No catalogue yet, or one that cannot be written: nothing to hold; the
    // engine says what is wrong when it is opened.
    if (dos_open(data_file.c_str(), DOS_OPEN_READ_WRITE, &handle) != DOSERR_NONE) return 0;
    int locked = dos_lock(handle, kLockOffset, 1);
    if (locked == DOSERR_LOCK_VIOLATION) {
        dos_close(handle);
        show_notice(data_file.c_str(), "is in use by another Kestle; try when it has ended.",
                    "Press any key ...");
        return -1;
    }
    if (locked != DOSERR_NONE) {  // a drive that keeps no locks
        dos_close(handle);
        return 0;
    }
    lock_handle = handle;
    locked_name = catalog_name;
    return 0;
}

void release_catalog_lock() {
    if (lock_handle != -1) dos_close(lock_handle);
    lock_handle = -1;
    locked_name.clear();
}
