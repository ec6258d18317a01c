// The drive table, the current drive and directories, path parsing and the
// critical-error dispatch of the emulated DOS.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/bios/backend.h"
#include "platform/bios/shutdown.h"
#include "platform/dos/disk_changer.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/fat_drive.h"
#include "platform/dos/host_drive.h"
#include "platform/dos/short_names.h"

namespace {

constexpr int kDrives = 26;
constexpr int kMinimumLogicalDrives = 5;  // A: to E:, as DOS counts without LASTDRIVE

// What a drive letter is mapped to. Whether the host path is a directory or
// an image is looked at on every access, so that an image put in place (or
// taken away) later is a diskette inserted (or removed).
//
// A mapping may hold a list of images (a disk changer, disk_changer.h):
//   (1) `images` and `place` change under changer_mutex only: the list in
//       dos_map_drive, the place in dos_change_diskette, which any thread may
//       call (the terminal's input thread does, on Ctrl-F4).
//   (2) `host` and the drive object belong to the program's thread: drive_of
//       takes images[place] into `host` when they differ, and that change is
//       a diskette change (a new drive object, the current directory back at
//       the root).
struct Mapping {
    enum Kind { kNone, kDirectory, kImage };
    std::vector<std::string> images;  // the changer's list; one path for a plain mapping
    size_t place = 0;                 // the image in the drive
    std::string host;
    std::string label;
    Kind kind = kNone;
    std::unique_ptr<Drive> drive;
    DriveWrapper wrap;  // tests: what each new drive object is handed to
};

struct DosState {
    std::array<Mapping, kDrives> drives;
    std::array<DosPath, kDrives> current_directory;
    int current_drive = 2;
    dos_critical_handler critical_handler = nullptr;
};

DosState& state() {
    // Never destroyed: exit-time hooks of the programs still use DOS.
    static DosState& dos = *new DosState;
    return dos;
}

std::mutex& changer_mutex() {
    static std::mutex& mutex = *new std::mutex;
    return mutex;
}

// The drive whose images Ctrl-F4 changes: the first holding more than one; -1 when none does.
int changer_drive() {
    for (int drive = 0; drive < kDrives; ++drive)
        if (state().drives[drive].images.size() > 1) return drive;
    return -1;
}

// The title for the changer drive or, without one, for the first drive mapped to an image file;
// "" when there is neither. Called with changer_mutex held.
std::string current_title() {
    int drive = changer_drive();
    for (int candidate = 0; drive < 0 && candidate < kDrives; ++candidate) {
        const Mapping& mapping = state().drives[candidate];
        struct stat st;
        if (mapping.images.size() == 1 && ::stat(mapping.images[0].c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            drive = candidate;
    }
    if (drive < 0) return "";
    const Mapping& mapping = state().drives[drive];
    return diskette_title(static_cast<char>('A' + drive), mapping.images[mapping.place], mapping.place,
                          mapping.images.size());
}

void announce_title(const std::string& title) {
    if (backend().title_changed != nullptr) backend().title_changed(title.c_str());
}

int critical_code_of(int error) {
    switch (error) {
        case DOSERR_WRITE_PROTECT:
        case DOSERR_NOT_READY:
        case DOSERR_CRC:
        case DOSERR_SECTOR_NOT_FOUND:
        case DOSERR_WRITE_FAULT:
        case DOSERR_READ_FAULT:
        case DOSERR_GENERAL_FAILURE:
            return error - DOSERR_WRITE_PROTECT;
        default:
            return -1;
    }
}

std::string host_working_directory() {
    std::vector<char> buffer(4096);
    if (!getcwd(buffer.data(), buffer.size())) return "/";
    return buffer.data();
}

}  // namespace

void dos_boot() {
    DosState& dos = state();
    for (int drive = 0; drive < kDrives; ++drive) {
        std::lock_guard<std::mutex> hold(changer_mutex());
        dos.drives[drive] = Mapping{};
        dos.current_directory[drive].clear();
    }
    dos_map_drive('C', "/");
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string name = std::string("KESTLE_DRIVE_") + letter;
        if (const char* host = std::getenv(name.c_str())) dos_map_drive(letter, host);
    }
    // The start-up drive is the one whose root holds the working directory most closely.
    std::string cwd = host_working_directory();
    dos.current_drive = 2;
    size_t best = 0;
    for (int drive = 0; drive < kDrives; ++drive) {
        int error = 0;
        auto* host = dynamic_cast<HostDrive*>(drive_of(drive, &error));
        DosPath path;
        if (!host || !host->dos_path_of(cwd, &path)) continue;
        if (host->root().size() >= best) {
            best = host->root().size();
            dos.current_drive = drive;
            dos.current_directory[drive] = path;
        }
    }
}

int dos_map_drive(char letter, const char* host_path) {
    int drive = (letter >= 'a' && letter <= 'z') ? letter - 'a' : letter - 'A';
    if (drive < 0 || drive >= kDrives) return DOSERR_INVALID_DRIVE;
    DosState& dos = state();
    std::string title;
    {
        std::lock_guard<std::mutex> hold(changer_mutex());
        dos.drives[drive] = Mapping{};
        dos.current_directory[drive].clear();
        dos.drives[drive].images = diskette_list(host_path ? host_path : "");
        dos.drives[drive].place = 0;
        title = current_title();
    }
    announce_title(title);
    if (dos.drives[drive].images.empty()) return 0;
    std::string label_name = std::string("KESTLE_LABEL_") + static_cast<char>('A' + drive);
    const char* label = std::getenv(label_name.c_str());
    dos.drives[drive].host = dos.drives[drive].images[0];
    dos.drives[drive].label = label ? label : "";
    return 0;
}

int dos_change_diskette(int step) {
    std::string title;
    {
        std::lock_guard<std::mutex> hold(changer_mutex());
        int drive = changer_drive();
        if (drive < 0) return DOSERR_INVALID_DRIVE;
        Mapping& mapping = state().drives[drive];
        long count = static_cast<long>(mapping.images.size());
        long place = (static_cast<long>(mapping.place) + step % count + count) % count;
        mapping.place = static_cast<size_t>(place);
        title = current_title();
    }
    announce_title(title);
    return 0;
}

int dos_diskette_title(char* buffer, int size) {
    std::string title;
    {
        std::lock_guard<std::mutex> hold(changer_mutex());
        title = current_title();
    }
    if (size <= 0) return 0;
    int length = std::min(static_cast<int>(title.size()), size - 1);
    title.copy(buffer, static_cast<size_t>(length));
    buffer[length] = '\0';
    return length;
}

void dos_wrap_drive(char letter, DriveWrapper wrap) {
    int drive = (letter >= 'a' && letter <= 'z') ? letter - 'a' : letter - 'A';
    if (drive < 0 || drive >= kDrives) return;
    Mapping& mapping = state().drives[drive];
    mapping.wrap = std::move(wrap);
    mapping.kind = Mapping::kNone;  // made again, through the wrapper, at the next use
    mapping.drive.reset();
}

int dos_logical_drives() {
    int count = kMinimumLogicalDrives;
    for (int drive = 0; drive < kDrives; ++drive)
        if (!state().drives[drive].host.empty() && drive + 1 > count) count = drive + 1;
    return count;
}

Drive* drive_of(int drive, int* error) {
    if (drive < 0 || drive >= dos_logical_drives()) {
        *error = DOSERR_INVALID_DRIVE;
        return nullptr;
    }
    Mapping& mapping = state().drives[drive];
    {
        std::lock_guard<std::mutex> hold(changer_mutex());
        if (!mapping.images.empty() && mapping.images[mapping.place] != mapping.host) {
            // Another diskette from the changer (invariant 2).
            mapping.host = mapping.images[mapping.place];
            mapping.kind = Mapping::kNone;
            mapping.drive.reset();
            state().current_directory[drive].clear();
        }
    }
    struct stat st;
    Mapping::Kind kind = Mapping::kNone;
    if (!mapping.host.empty() && ::stat(mapping.host.c_str(), &st) == 0)
        kind = S_ISDIR(st.st_mode) ? Mapping::kDirectory : Mapping::kImage;
    if (kind != mapping.kind) {
        mapping.kind = kind;
        mapping.drive.reset();
        if (kind == Mapping::kDirectory)
            mapping.drive = std::make_unique<HostDrive>(mapping.host, mapping.label);
        if (kind == Mapping::kImage) mapping.drive = std::make_unique<FatDrive>(mapping.host);
        if (mapping.drive && mapping.wrap) mapping.drive = mapping.wrap(std::move(mapping.drive));
    }
    *error = mapping.drive ? 0 : DOSERR_NOT_READY;
    return mapping.drive.get();
}

int parse_path(const char* text, ParsedPath* parsed) {
    std::string rest = text ? text : "";
    for (char& c : rest)
        if (c == '/') c = '\\';
    DosState& dos = state();
    parsed->drive = dos.current_drive;
    if (rest.size() >= 2 && rest[1] == ':') {
        char letter = rest[0];
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
        if (letter < 'A' || letter > 'Z') return DOSERR_INVALID_DRIVE;
        parsed->drive = letter - 'A';
        rest = rest.substr(2);
    }
    if (parsed->drive >= dos_logical_drives()) return DOSERR_INVALID_DRIVE;
    parsed->path.clear();
    if (rest.empty() || rest[0] != '\\') parsed->path = dos.current_directory[parsed->drive];
    size_t start = (!rest.empty() && rest[0] == '\\') ? 1 : 0;
    while (start < rest.size()) {
        size_t slash = rest.find('\\', start);
        size_t end = slash == std::string::npos ? rest.size() : slash;
        std::string component = rest.substr(start, end - start);
        start = end + 1;
        if (component.empty()) {
            if (slash == std::string::npos || start >= rest.size()) break;  // a trailing backslash
            return DOSERR_PATH_NOT_FOUND;
        }
        if (component == ".") continue;
        if (component == "..") {
            if (parsed->path.empty()) return DOSERR_PATH_NOT_FOUND;
            parsed->path.pop_back();
            continue;
        }
        // "NAME." is "NAME" to DOS.
        while (component.size() > 1 && component.back() == '.') component.pop_back();
        parsed->path.push_back(component);
    }
    return 0;
}

bool is_current_directory(int drive, const DosPath& path) {
    const DosPath& current = state().current_directory[drive];
    if (current.size() != path.size()) return false;
    for (size_t i = 0; i < path.size(); ++i)
        if (dos_upper(current[i]) != dos_upper(path[i])) return false;
    return true;
}

int dos_get_drive() {
    return state().current_drive;
}

int dos_set_drive(int drive) {
    if (drive >= 0 && drive < dos_logical_drives()) state().current_drive = drive;
    return dos_logical_drives();
}

int dos_get_directory(int drive, char* buffer) {
    buffer[0] = '\0';
    int number = drive == 0 ? state().current_drive : drive - 1;
    if (number < 0 || number >= dos_logical_drives() || state().drives[number].host.empty())
        return DOSERR_INVALID_DRIVE;
    std::string text;
    for (const std::string& component : state().current_directory[number]) {
        if (!text.empty()) text += '\\';
        text += component;
    }
    if (text.size() > 63) return DOSERR_PATH_NOT_FOUND;
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    return 0;
}

int dos_set_directory(const char* path) {
    ParsedPath parsed;
    if (int error = parse_path(path, &parsed)) return error;
    return on_drive(parsed.drive, false, [&](Drive* drive) {
        DosEntry entry;
        int error = drive->stat(parsed.path, &entry);
        if (error == DOSERR_FILE_NOT_FOUND || (error == 0 && !(entry.attributes & DOS_ATTR_DIRECTORY)))
            return static_cast<int>(DOSERR_PATH_NOT_FOUND);
        if (error) return error;
        // DOS keeps the names it knows the directories by.
        DosPath canonical;
        for (size_t i = 0; i < parsed.path.size(); ++i) {
            DosPath prefix(parsed.path.begin(), parsed.path.begin() + static_cast<long>(i) + 1);
            if (drive->stat(prefix, &entry) != 0) return static_cast<int>(DOSERR_PATH_NOT_FOUND);
            canonical.push_back(entry.name);
        }
        state().current_directory[parsed.drive] = canonical;
        return 0;
    });
}

int dos_set_current(const char* dos_path) {
    ParsedPath parsed;
    if (int error = parse_path(dos_path, &parsed)) return error;
    if (int error = dos_set_directory(dos_path)) return error;
    state().current_drive = parsed.drive;
    return 0;
}

int dos_host_path(const char* path, char* host, int host_size) {
    ParsedPath parsed;
    if (int error = parse_path(path, &parsed)) return error;
    std::string result;
    int error =
        on_drive(parsed.drive, false, [&](Drive* drive) { return drive->host_path(parsed.path, &result); });
    if (error) return error;
    if (static_cast<int>(result.size()) >= host_size) return DOSERR_PATH_NOT_FOUND;
    result.copy(host, result.size());
    host[result.size()] = '\0';
    return 0;
}

int dos_file_identity(const char* path, DosFileIdentity* identity) {
    ParsedPath parsed;
    if (int error = parse_path(path, &parsed)) return error;
    return on_drive(parsed.drive, false,
                    [&](Drive* drive) { return drive->identity(parsed.path, identity); });
}

void dos_set_critical_handler(dos_critical_handler handler) {
    state().critical_handler = handler;
}

int ask_critical_handler(int drive, bool writing, int error) {
    int code = critical_code_of(error);
    dos_critical_handler handler = state().critical_handler;
    if (code < 0 || !handler) return -1;
    // Once the program is asked to end, nobody is asked: the call fails.
    if (pc_shutdown_requested()) return DOS_CRITICAL_IGNORE;
    unsigned device_info = (writing ? 0x100u : 0u) | static_cast<unsigned>(drive & 0xFF);
    pc_enter_critical();
    int answer = handler(device_info, code);
    pc_leave_critical();
    if (answer != DOS_CRITICAL_ABORT) return answer;
    // Abort: the call fails, and the program ends at its next safe point,
    // its work put in order first (platform/bios/shutdown.h).
    pc_request_shutdown(2);
    return DOS_CRITICAL_IGNORE;
}
