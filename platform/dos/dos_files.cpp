// The file-handle services of the emulated DOS: create, open, read, write,
// seek, close, delete, rename and attributes.
#include <memory>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace {

// Handle numbers 0 to 4 are left as empty slots at the front of the table, so handle_of rejects
// them and the first file opened gets handle 5.
constexpr int kFirstFileHandle = 5;  // 0 to 4 are the standard devices
// add_handle refuses any slot at or above this, so the files get handles 5 to 254, at most 250
// open at once.
constexpr int kHandleLimit = 255;

// One open file. The handle keeps its own file pointer in position and passes it to every read,
// write and truncate, so the OpenFile is always addressed by offset. The drive number is what the
// critical-error handler is told about.
struct Handle {
    std::unique_ptr<OpenFile> file;
    int drive;
    int mode;
    int32_t position;
};

// Indexed by handle number; a null entry is a free or reserved slot. It starts with five null
// entries for the standard devices.
std::vector<std::unique_ptr<Handle>>& handles() {
    // Never destroyed: files may be closed by exit-time hooks of the programs.
    static auto& table = *new std::vector<std::unique_ptr<Handle>>(kFirstFileHandle);
    return table;
}

// Null for the reserved numbers, for numbers past the end of the table and for closed slots, so
// every service answers these with DOSERR_INVALID_HANDLE.
Handle* handle_of(int16_t number) {
    auto& table = handles();
    if (number < kFirstFileHandle || number >= static_cast<int>(table.size())) return nullptr;
    return table[number].get();
}

// Takes the lowest free slot. For example, with 5, 6 and 7 open and 6 closed, the next file gets
// 6. The table grows by one entry only when every slot is in use.
int add_handle(std::unique_ptr<OpenFile> file, int drive, int mode, int16_t* number) {
    auto& table = handles();
    size_t slot = kFirstFileHandle;
    while (slot < table.size() && table[slot]) ++slot;
    if (slot >= kHandleLimit) return DOSERR_TOO_MANY_OPEN_FILES;
    if (slot == table.size()) table.emplace_back();
    table[slot] = std::make_unique<Handle>(Handle{std::move(file), drive, mode, 0});
    *number = static_cast<int16_t>(slot);
    return 0;
}

bool has_wildcard(const DosPath& path) {
    for (const std::string& component : path)
        if (component.find_first_of("*?") != std::string::npos) return true;
    return false;
}

// A wildcard here is DOSERR_PATH_NOT_FOUND, while open reports it as file not found. Every created
// file gets a read-write handle, whatever the attributes are.
int create_file(const char* path, uint16_t attributes, bool exclusive, int16_t* handle) {
    ParsedPath parsed;
    if (int error = parse_path(path, &parsed)) return error;
    if (has_wildcard(parsed.path)) return DOSERR_PATH_NOT_FOUND;
    std::unique_ptr<OpenFile> file;
    // Marked as writing, so a hardware error is reported to the critical-error handler as a write.
    int error = on_drive(parsed.drive, true, [&](Drive* drive) {
        return drive->create(parsed.path, attributes, exclusive, &file);
    });
    if (error) return error;
    return add_handle(std::move(file), parsed.drive, DOS_OPEN_READ_WRITE, handle);
}

}  // namespace

int dos_create(const char* path, uint16_t attributes, int16_t* handle) {
    return create_file(path, attributes, false, handle);
}

int dos_create_new(const char* path, uint16_t attributes, int16_t* handle) {
    return create_file(path, attributes, true, handle);
}

// Access modes outside read through read-write are refused before the path is looked at.
int dos_open(const char* path, int mode, int16_t* handle) {
    if (mode < DOS_OPEN_READ || mode > DOS_OPEN_READ_WRITE) return DOSERR_INVALID_ACCESS;
    ParsedPath parsed;
    if (int error = parse_path(path, &parsed)) return error;
    if (has_wildcard(parsed.path)) return DOSERR_FILE_NOT_FOUND;
    std::unique_ptr<OpenFile> file;
    // Only an open for writing or read-write is reported as a write to the critical-error handler.
    int error = on_drive(parsed.drive, mode != DOS_OPEN_READ,
                         [&](Drive* drive) { return drive->open(parsed.path, mode, &file); });
    if (error) return error;
    return add_handle(std::move(file), parsed.drive, mode, handle);
}

// The slot is freed even when close fails, so the handle number can be used again and the close
// error is still returned.
int dos_close(int16_t number) {
    Handle* handle = handle_of(number);
    if (!handle) return DOSERR_INVALID_HANDLE;
    int error = handle->file->close();
    handles()[number].reset();
    return error;
}

int dos_commit(int16_t number) {
    Handle* handle = handle_of(number);
    if (!handle) return DOSERR_INVALID_HANDLE;
    return handle->file->commit();
}

int dos_lock(int16_t number, int32_t offset, int32_t length) {
    Handle* handle = handle_of(number);
    if (!handle) return DOSERR_INVALID_HANDLE;
    return handle->file->lock(offset, length, false);
}

int dos_unlock(int16_t number, int32_t offset, int32_t length) {
    Handle* handle = handle_of(number);
    if (!handle) return DOSERR_INVALID_HANDLE;
    return handle->file->lock(offset, length, true);
}

// done is set to zero first, so that every failure reports no bytes transferred.
int dos_read(int16_t number, void* buffer, uint16_t count, uint16_t* done) {
    *done = 0;
    Handle* handle = handle_of(number);
    if (!handle) return DOSERR_INVALID_HANDLE;
    if (handle->mode == DOS_OPEN_WRITE) return DOSERR_ACCESS_DENIED;
    int error = with_critical_retry(
        handle->drive, false, [&]() { return handle->file->read(handle->position, buffer, count, done); });
    // The pointer moves by the count actually read. A short read at the end of the file moves it
    // only that far.
    if (error == 0) handle->position += *done;
    return error;
}

int dos_write(int16_t number, const void* buffer, uint16_t count, uint16_t* done) {
    *done = 0;
    Handle* handle = handle_of(number);
    if (!handle) return DOSERR_INVALID_HANDLE;
    if (handle->mode == DOS_OPEN_READ) return DOSERR_ACCESS_DENIED;
    // A zero-byte write transfers nothing. It calls truncate at the handle's position and returns
    // that result.
    if (count == 0) return handle->file->truncate(handle->position);
    int error = with_critical_retry(
        handle->drive, true, [&]() { return handle->file->write(handle->position, buffer, count, done); });
    if (error == 0) handle->position += *done;
    return error;
}

// The target is summed in 64 bits so that no offset can wrap. For example, position 100 with
// DOS_SEEK_CUR and offset -150 gives -50, which is DOSERR_SEEK, and the position stays 100. A
// target past the end of the file is accepted.
int dos_seek(int16_t number, int32_t offset, int origin, int32_t* position) {
    Handle* handle = handle_of(number);
    if (!handle) return DOSERR_INVALID_HANDLE;
    int64_t base = 0;
    if (origin == DOS_SEEK_CUR) {
        base = handle->position;
    } else if (origin == DOS_SEEK_END) {
        int32_t size = 0;
        if (int error = handle->file->size(&size)) return error;
        base = size;
    } else if (origin != DOS_SEEK_SET) {
        return DOSERR_INVALID_FUNCTION;
    }
    int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX) return DOSERR_SEEK;
    handle->position = static_cast<int32_t>(target);
    if (position) *position = handle->position;
    return 0;
}

int dos_get_file_time(int16_t number, uint16_t* date, uint16_t* time) {
    Handle* handle = handle_of(number);
    if (!handle) return DOSERR_INVALID_HANDLE;
    return handle->file->get_time(date, time);
}

int dos_set_file_time(int16_t number, uint16_t date, uint16_t time) {
    Handle* handle = handle_of(number);
    if (!handle) return DOSERR_INVALID_HANDLE;
    return handle->file->set_time(date, time);
}

// An empty path is the root, and the root cannot be deleted as a file.
int dos_delete(const char* path) {
    ParsedPath parsed;
    if (int error = parse_path(path, &parsed)) return error;
    if (parsed.path.empty() || has_wildcard(parsed.path)) return DOSERR_FILE_NOT_FOUND;
    return on_drive(parsed.drive, true, [&](Drive* drive) { return drive->remove(parsed.path); });
}

int dos_rename(const char* old_path, const char* new_path) {
    ParsedPath from, to;
    if (int error = parse_path(old_path, &from)) return error;
    if (int error = parse_path(new_path, &to)) return error;
    // The drive check comes before the wildcard check, so a cross-drive rename with wildcards
    // reports DOSERR_NOT_SAME_DEVICE.
    if (from.drive != to.drive) return DOSERR_NOT_SAME_DEVICE;
    if (has_wildcard(from.path) || has_wildcard(to.path)) return DOSERR_FILE_NOT_FOUND;
    return on_drive(from.drive, true, [&](Drive* drive) { return drive->rename(from.path, to.path); });
}

int dos_get_attributes(const char* path, uint16_t* attributes) {
    ParsedPath parsed;
    if (int error = parse_path(path, &parsed)) return error;
    if (has_wildcard(parsed.path)) return DOSERR_FILE_NOT_FOUND;
    DosEntry entry;
    int error = on_drive(parsed.drive, false, [&](Drive* drive) { return drive->stat(parsed.path, &entry); });
    if (error == 0) *attributes = entry.attributes;
    return error;
}

int dos_make_directory(const char* path) {
    ParsedPath parsed;
    if (int error = parse_path(path, &parsed)) return error;
    if (has_wildcard(parsed.path)) return DOSERR_PATH_NOT_FOUND;
    return on_drive(parsed.drive, true, [&](Drive* drive) { return drive->make_directory(parsed.path); });
}

// The current directory of the target drive is refused before the drive is touched. The comparison
// is case-insensitive, using dos_upper.
int dos_remove_directory(const char* path) {
    ParsedPath parsed;
    if (int error = parse_path(path, &parsed)) return error;
    if (is_current_directory(parsed.drive, parsed.path)) return DOSERR_REMOVE_CURRENT_DIRECTORY;
    return on_drive(parsed.drive, true, [&](Drive* drive) { return drive->remove_directory(parsed.path); });
}
