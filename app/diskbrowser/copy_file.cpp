// copy_file: one file copied through a large memory block with DOS handle
// calls, the copy given the source's date and time, and for a move the
// source deleted afterwards.
//
// Invariants:
//  (1) The first read asks for as many bytes as the block has paragraphs;
//      each later read asks for what the previous write transferred.
//  (2) A write that transfers less than was read (a full disk) fails the
//      copy: the bytes it left out would otherwise be lost from the middle of
//      the copy, and a move would delete the only whole file.
//  (3) A move deletes the source only after the whole copy was written and
//      the copy's date and time were set.
//  (4) Every handle opened here is closed on every path; a failed copy
//      leaves the partial destination in place.
//  (5) Every failure is told in the status box, except a refused overwrite
//      and a block that cannot be had.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "app/common/prompts.h"
#include "app/diskbrowser/file_operations.h"
#include "platform/dos/dos.h"
#include "screen/display.h"
#include "screen/keys.h"

namespace {

// The largest block DOS is taken to offer: 32768 paragraphs (512 KB), so
// reads of 32768 bytes.
constexpr uint16_t BLOCK_PARAGRAPHS = 0x8000;

// A DOS handle closed when it goes out of scope.
struct DosHandle {
    int16_t handle = -1;
    DosHandle() = default;
    DosHandle(const DosHandle&) = delete;
    DosHandle& operator=(const DosHandle&) = delete;
    ~DosHandle() { close(); }
    void close() {
        if (handle >= 0) dos_close(handle);
        handle = -1;
    }
};

// The drive number a path starts with (1 = A), or 0, the current drive,
// when it names none.
int drive_number(const char* path) {
    if (path[0] == '\0' || path[1] != ':') return 0;
    char letter = path[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    return letter - 'A' + 1;
}

uint64_t free_bytes(int drive) {
    uint16_t sectors_per_cluster = 0, available = 0, bytes_per_sector = 0, total = 0;
    if (dos_get_free_space(drive, &sectors_per_cluster, &available, &bytes_per_sector, &total) != 0) return 0;
    return static_cast<uint64_t>(available) * sectors_per_cluster * bytes_per_sector;
}

uint32_t file_size(const char* path) {
    DosHandle file;
    int32_t end = 0;
    if (dos_open(path, DOS_OPEN_READ, &file.handle) != 0) return 0;
    if (dos_seek(file.handle, 0, DOS_SEEK_END, &end) != 0 || end < 0) return 0;
    return static_cast<uint32_t>(end);
}

// Why the source could not be opened or the destination made, in the
// status box until a key; the error comes back.
int refused(int error, bool destination) {
    const char* why = error == DOSERR_PATH_NOT_FOUND   ? "no such directory, or not a DOS name"
                      : error == DOSERR_FILE_NOT_FOUND ? "no such file"
                      : error == DOSERR_ACCESS_DENIED || error == DOSERR_WRITE_PROTECT ? "access denied"
                                                                                       : nullptr;
    char message[80];
    const char* what = destination ? "Cannot make DESTINATION" : "Cannot open the FILE";
    if (why)
        std::snprintf(message, sizeof message, "%s: %s ... Press any key", what, why);
    else
        std::snprintf(message, sizeof message, "%s: DOS error %d ... Press any key", what, error);
    beep();
    show_status_message(message);
    get_key();
    show_status_message("");
    return error;
}

int copy_failed(int error) {
    show_status_message("");
    beep();
    screen_put_text(1, 22, clr_black, clr_white, "Error");
    get_key();
    return error;
}

}  // namespace

int copy_file(const char* source, const char* destination, int mode) {
    std::unique_ptr<char[]> block(new (std::nothrow) char[BLOCK_PARAGRAPHS * 16u]);
    if (!block) return DOSERR_NOT_ENOUGH_MEMORY;

    if (file_size(source) > free_bytes(drive_number(destination))) {
        beep();
        show_status_message("Not enough disk space available .. Press any key");
        get_key();
        show_status_message("");
        return -1;
    }

    DosHandle in, out;
    if (int error = dos_open(source, DOS_OPEN_READ, &in.handle)) return refused(error, false);
    uint16_t date = 0, time = 0;
    dos_get_file_time(in.handle, &date, &time);

    int error = dos_create_new(destination, 0, &out.handle);
    if (error == DOSERR_FILE_EXISTS) {
        beep();
        show_status_message("Target exists .... OVERWRITE? <Y/N> ..");
        for (;;) {
            int key = get_key();
            if (key == 'N' || key == 'n') {
                show_status_message("");
                return DOSERR_FILE_EXISTS;
            }
            if (key == 'Y' || key == 'y') break;
        }
        error = dos_create(destination, 0, &out.handle);
        show_status_message("");
    }
    if (error) return refused(error, true);

    uint16_t request = BLOCK_PARAGRAPHS;
    for (;;) {
        uint16_t got = 0, put = 0;
        if ((error = dos_read(in.handle, block.get(), request, &got)) != 0) return copy_failed(error);
        if (got == 0) break;
        if ((error = dos_write(out.handle, block.get(), got, &put)) != 0) return copy_failed(error);
        if (put < got) return copy_failed(DOSERR_WRITE_FAULT);
        request = put;
    }
    in.close();
    out.close();
    block.reset();

    DosHandle copy;
    if ((error = dos_open(destination, DOS_OPEN_READ_WRITE, &copy.handle)) != 0) return error;
    if ((error = dos_set_file_time(copy.handle, date, time)) != 0) return error;
    copy.close();
    if (mode == 2) return dos_delete(source);
    return 0;
}
