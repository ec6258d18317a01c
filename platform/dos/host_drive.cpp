/*
 * Serves a DOS drive from a host directory tree. Every path is resolved one component at a time:
 * each host directory is listed, sorted and given DOS names by short_names_of, and the component
 * is matched against the host name, the DOS name or the case-folded host name. The resolved host
 * path then goes to the POSIX call that does the work, and errno is turned into a DOS error by
 * error_of. Open files are HostFile objects that own a descriptor, and timestamps cross between
 * host and DOS through dos_date_time and the decode in HostFile::set_time. dos_path_of goes the
 * other way, from a host path back to DOS components.
 */
#include "platform/dos/host_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/dos/dos.h"
#include "platform/dos/short_names.h"

namespace {

// The entries of one host directory, in byte order, with their DOS names.
struct Listing {
    // The two vectors run in parallel: dos[i] is the DOS name of host[i].
    std::vector<std::string> host;
    std::vector<std::string> dos;
};

// Drops . and .. so they never take part in matching or naming. Sorting first hands short_names_of
// the same order whatever order readdir returns.
int list_host(const std::string& directory, Listing* listing) {
    DIR* dir = opendir(directory.c_str());
    if (!dir) return DOSERR_PATH_NOT_FOUND;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") listing->host.push_back(name);
    }
    closedir(dir);
    std::sort(listing->host.begin(), listing->host.end());
    listing->dos = short_names_of(listing->host);
    return 0;
}

// Lowercases ASCII letters only; every other byte, including UTF-8 sequences, is left alone.
std::string fold(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The host entry a DOS component names: the host name itself, its DOS name,
// or its host name in another letter case, in that order of preference.
int find_component(const Listing& listing, const std::string& component) {
    for (size_t i = 0; i < listing.host.size(); ++i)
        if (listing.host[i] == component) return static_cast<int>(i);
    // The DOS names are compared with dos_upper of the component, not with the component as given.
    std::string upper = dos_upper(component);
    for (size_t i = 0; i < listing.dos.size(); ++i)
        if (listing.dos[i] == upper) return static_cast<int>(i);
    std::string folded = fold(component);
    for (size_t i = 0; i < listing.host.size(); ++i)
        if (fold(listing.host[i]) == folded) return static_cast<int>(i);
    // -1 tells the caller the component is absent; the caller decides whether that means a new
    // entry or an error.
    return -1;
}

std::string join(const std::string& directory, const std::string& name) {
    // Avoids a doubled slash at the host root: join("/", "tmp") gives "/tmp".
    return directory == "/" ? "/" + name : directory + "/" + name;
}

// missing is the answer for ENOENT, which differs by call: a missing file for open, a missing path
// where the last component was already known to be new. Any errno not listed becomes
// DOSERR_ACCESS_DENIED.
int error_of(int error, int missing) {
    switch (error) {
        case ENOENT:
            return missing;
        case ENOTDIR:
            return DOSERR_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE:
            return DOSERR_TOO_MANY_OPEN_FILES;
        case ENOMEM:
            return DOSERR_NOT_ENOUGH_MEMORY;
        case EEXIST:
            return DOSERR_FILE_EXISTS;
        case EIO:
            return DOSERR_READ_FAULT;
        default:
            return DOSERR_ACCESS_DENIED;
    }
}

// Read-only follows whether this process may write the host entry, not the mode bits alone; names
// that start with a dot are marked hidden.
uint8_t attributes_of(const std::string& host, const std::string& name, const struct stat& st) {
    uint8_t attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= DOS_ATTR_DIRECTORY;
    else
        attributes |= DOS_ATTR_ARCHIVE;
    if (access(host.c_str(), W_OK) != 0) attributes |= DOS_ATTR_READ_ONLY;
    if (!name.empty() && name[0] == '.') attributes |= DOS_ATTR_HIDDEN;
    return attributes;
}

DosEntry entry_of(const std::string& dos_name, uint8_t attributes, const struct stat& st) {
    DosEntry entry{dos_name, attributes, 0, 0, 0};
    dos_date_time(st.st_mtime, &entry.date, &entry.time);
    if (!S_ISDIR(st.st_mode))
        entry.size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    return entry;
}

class HostFile : public OpenFile {
  public:
    // Owns fd: the destructor closes it unless close() has already set it to -1.
    explicit HostFile(int fd) : fd_(fd) {}
    ~HostFile() override {
        if (fd_ >= 0) ::close(fd_);
    }

    int read(int32_t offset, void* buffer, uint16_t count, uint16_t* done) override {
        *done = 0;
        // count is at most 65535, so a successful result fits the 16-bit done.
        ssize_t got = pread(fd_, buffer, count, offset);
        if (got < 0) return errno == EIO ? DOSERR_READ_FAULT : DOSERR_ACCESS_DENIED;
        *done = static_cast<uint16_t>(got);
        return 0;
    }
    int write(int32_t offset, const void* buffer, uint16_t count, uint16_t* done) override {
        *done = 0;
        // A short pwrite passes back only the bytes actually written, still with success.
        ssize_t put = pwrite(fd_, buffer, count, offset);
        if (put < 0) {
            if (errno == ENOSPC) return 0;  // a full disk writes short, as on DOS
            return errno == EIO ? DOSERR_WRITE_FAULT : DOSERR_ACCESS_DENIED;
        }
        *done = static_cast<uint16_t>(put);
        return 0;
    }
    // Grows the file with zeros or cuts it, as ftruncate does; every failure is
    // DOSERR_ACCESS_DENIED.
    int truncate(int32_t size) override { return ftruncate(fd_, size) == 0 ? 0 : DOSERR_ACCESS_DENIED; }
    int size(int32_t* size) override {
        struct stat st;
        if (fstat(fd_, &st) != 0) return DOSERR_ACCESS_DENIED;
        *size = st.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(st.st_size);
        return 0;
    }

    int get_time(uint16_t* date, uint16_t* time) override {
        struct stat st;
        if (fstat(fd_, &st) != 0) return DOSERR_ACCESS_DENIED;
        dos_date_time(st.st_mtime, date, time);
        return 0;
    }
    int set_time(uint16_t date, uint16_t time) override {
        struct tm local = {};
        // Inverse of dos_date_time: date 7791 gives year 7791>>9 = 15, so tm_year 95; month (243 &
        // 15) = 3, so tm_mon 2; day 7791 & 31 = 15, which is 15 March 1995.
        local.tm_year = 80 + (date >> 9);
        local.tm_mon = ((date >> 5) & 15) - 1;
        local.tm_mday = date & 31;
        local.tm_hour = time >> 11;
        local.tm_min = (time >> 5) & 63;
        local.tm_sec = (time & 31) * 2;
        // Lets mktime decide whether daylight saving applies on that local date.
        local.tm_isdst = -1;
        struct timespec stamps[2];
        // Access and modification times are both set to the decoded moment.
        stamps[0].tv_sec = stamps[1].tv_sec = mktime(&local);
        stamps[0].tv_nsec = stamps[1].tv_nsec = 0;
        return futimens(fd_, stamps) == 0 ? 0 : DOSERR_ACCESS_DENIED;
    }

    // EINVAL means the descriptor cannot be synced at all, such as a pipe, and is counted as
    // success.
    int commit() override { return fsync(fd_) == 0 || errno == EINVAL ? 0 : DOSERR_WRITE_FAULT; }
    // Open file description locks: they belong to this handle, so another
    // handle on the same file, in this program or another, is refused too.
    int lock(int32_t offset, int32_t length, bool unlock) override {
        // A length of 0 is passed through, and fcntl takes it as reaching to the end of the file
        // and beyond.
        struct flock region = {};
        region.l_type = static_cast<short>(unlock ? F_UNLCK : F_WRLCK);
        region.l_whence = SEEK_SET;
        region.l_start = offset;
        region.l_len = length;
        // F_OFD_SETLK never waits: a conflicting lock fails at once with EAGAIN or EACCES.
        if (fcntl(fd_, F_OFD_SETLK, &region) == 0) return 0;
        if (errno == EAGAIN || errno == EACCES) return DOSERR_LOCK_VIOLATION;
        if (errno == EBADF) return DOSERR_ACCESS_DENIED;  // a write lock needs a handle open for writing
        // Any other failure gets the answer for a drive that keeps no locks.
        return DOSERR_INVALID_FUNCTION;
    }
    int close() override {
        int result = ::close(fd_);
        // fd_ is cleared before the result is judged, so the destructor never closes the number
        // again, whatever close reported.
        fd_ = -1;
        return result == 0 || errno == EINTR ? 0 : DOSERR_WRITE_FAULT;
    }

  private:
    int fd_;
};

}  // namespace

// Packs local time into DOS words: date is (year-1980)<<9 | month<<5 | day and time is hour<<11 |
// minute<<5 | second/2. 15 March 1995 at 10:30:20 gives date 7791 and time 21450.
void dos_date_time(long seconds, uint16_t* date, uint16_t* time) {
    time_t stamp = seconds;
    struct tm local;
    localtime_r(&stamp, &local);
    int year = local.tm_year + 1900;
    // Years before 1980 cannot be stored and become 1 January 1980 at midnight.
    if (year < 1980) {
        *date = (1 << 5) | 1;
        *time = 0;
        return;
    }
    // Seven bits hold 1980 to 2107, so a later date keeps its month and day but shows 2107.
    if (year > 2107) year = 2107;
    *date = static_cast<uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    *time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

// Trailing slashes are stripped so that resolve and dos_path_of compare against one form; "/"
// itself is kept, and join treats it specially.
HostDrive::HostDrive(std::string root, std::string label) : root_(std::move(root)), label_(std::move(label)) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

// Walks path from the root, listing each directory to match the next component. With may_be_new,
// only the last component may be absent: it then gets a host name from normalised_short_name,
// lowercased, and *exists is set false. An absent earlier component is always
// DOSERR_PATH_NOT_FOUND, and exists may be null.
int HostDrive::resolve(const DosPath& path, bool may_be_new, std::string* host, bool* exists) {
    std::string current = root_;
    struct stat st;
    // A root that has gone or is not a directory makes the whole drive not ready, before any
    // component is looked at.
    if (::stat(root_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DOSERR_NOT_READY;
    for (size_t i = 0; i < path.size(); ++i) {
        bool last = i + 1 == path.size();
        Listing listing;
        // Each level is listed afresh, so a path costs one directory scan per component.
        if (list_host(current, &listing) != 0) return DOSERR_PATH_NOT_FOUND;
        int found = find_component(listing, path[i]);
        if (found < 0) {
            if (!last) return DOSERR_PATH_NOT_FOUND;
            if (!may_be_new) return DOSERR_FILE_NOT_FOUND;
            std::string name = normalised_short_name(path[i]);
            // An empty normalised name is refused as a bad path rather than creating an unnamed
            // entry.
            if (name.empty()) return DOSERR_PATH_NOT_FOUND;
            *host = join(current, fold(name));
            if (exists) *exists = false;
            return 0;
        }
        current = join(current, listing.host[found]);
        // Every component before the last must be a directory; the last may be anything, and
        // callers check its kind.
        if (!last && (::stat(current.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
            return DOSERR_PATH_NOT_FOUND;
    }
    *host = current;
    if (exists) *exists = true;
    return 0;
}

int HostDrive::open(const DosPath& path, int mode, std::unique_ptr<OpenFile>* file) {
    std::string host;
    if (int error = resolve(path, false, &host, nullptr)) return error;
    // DOS_OPEN_READ and DOS_OPEN_WRITE get their own flags; every other mode opens read-write.
    int flags = mode == DOS_OPEN_READ ? O_RDONLY : mode == DOS_OPEN_WRITE ? O_WRONLY : O_RDWR;
    int fd = ::open(host.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return error_of(errno, DOSERR_FILE_NOT_FOUND);
    struct stat st;
    // A directory opens without error on the host, so it is refused here after the fact and its
    // descriptor closed.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return DOSERR_ACCESS_DENIED;
    }
    *file = std::make_unique<HostFile>(fd);
    return 0;
}

int HostDrive::create(const DosPath& path, uint16_t attributes, bool exclusive,
                      std::unique_ptr<OpenFile>* file) {
    // The root itself can never be created as a file.
    if (path.empty()) return DOSERR_ACCESS_DENIED;
    std::string host;
    bool exists = false;
    if (int error = resolve(path, true, &host, &exists)) return error;
    // Without exclusive, an existing file is opened with O_TRUNC and emptied in place.
    if (exists && exclusive) return DOSERR_FILE_EXISTS;
    struct stat st;
    if (exists && ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return DOSERR_ACCESS_DENIED;
    // O_EXCL also catches a file that appears between resolve and open: EEXIST becomes
    // DOSERR_FILE_EXISTS through error_of.
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
    int fd = ::open(host.c_str(), flags, 0666);
    if (fd < 0) return error_of(errno, DOSERR_PATH_NOT_FOUND);
    // The mode changes after the descriptor is open, so this handle can still write the new file;
    // later opens for writing are refused, and attributes_of shows it read-only.
    if (attributes & DOS_ATTR_READ_ONLY) fchmod(fd, 0444);
    *file = std::make_unique<HostFile>(fd);
    return 0;
}

int HostDrive::remove(const DosPath& path) {
    std::string host;
    if (int error = resolve(path, false, &host, nullptr)) return error;
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return DOSERR_FILE_NOT_FOUND;
    if (S_ISDIR(st.st_mode)) return DOSERR_ACCESS_DENIED;
    // The same test attributes_of uses for DOS_ATTR_READ_ONLY, so a file shown read-only is not
    // deleted.
    if (access(host.c_str(), W_OK) != 0) return DOSERR_ACCESS_DENIED;
    return unlink(host.c_str()) == 0 ? 0 : error_of(errno, DOSERR_FILE_NOT_FOUND);
}

int HostDrive::rename(const DosPath& from, const DosPath& to) {
    // The root can be neither source nor target.
    if (from.empty() || to.empty()) return DOSERR_ACCESS_DENIED;
    std::string old_host, new_host;
    if (int error = resolve(from, false, &old_host, nullptr)) return error;
    bool exists = false;
    if (int error = resolve(to, true, &new_host, &exists))
        return error == DOSERR_FILE_NOT_FOUND ? DOSERR_PATH_NOT_FOUND : error;
    // An existing target is refused unless it is the same host entry, as when only the letter case
    // differs: renaming readme.txt to README.TXT finds the same file and succeeds with no change.
    if (exists) return new_host == old_host ? 0 : DOSERR_ACCESS_DENIED;
    // The target was absent a moment ago; link and unlink refuse to replace a
    // file that appears meanwhile, where a plain rename would overwrite it.
    struct stat st;
    if (::stat(old_host.c_str(), &st) != 0) return DOSERR_FILE_NOT_FOUND;
    // Directories cannot be hard-linked, and link can fail on some file systems; either way the
    // code falls back to rename after checking that the target is still absent.
    if (S_ISDIR(st.st_mode) || ::link(old_host.c_str(), new_host.c_str()) != 0) {
        if (::access(new_host.c_str(), F_OK) == 0) return DOSERR_ACCESS_DENIED;
        return ::rename(old_host.c_str(), new_host.c_str()) == 0 ? 0 : error_of(errno, DOSERR_PATH_NOT_FOUND);
    }
    // The link succeeded, so the file now has both names; removing the old one completes the move.
    return unlink(old_host.c_str()) == 0 ? 0 : error_of(errno, DOSERR_ACCESS_DENIED);
}

int HostDrive::stat(const DosPath& path, DosEntry* entry) {
    std::string host;
    if (int error = resolve(path, false, &host, nullptr)) return error;
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return DOSERR_FILE_NOT_FOUND;
    std::string name = path.empty() ? "\\" : "";
    if (!path.empty()) {
        Listing listing;
        // The DOS name is taken from the parent's listing, because the caller may have given the
        // host long name.
        std::string parent = host.substr(0, host.rfind('/'));
        list_host(parent.empty() ? "/" : parent, &listing);
        int found = find_component(listing, host.substr(host.rfind('/') + 1));
        // Falls back to the caller's component, uppercased, if the listing no longer holds the
        // entry.
        name = found >= 0 ? listing.dos[found] : dos_upper(path.back());
    }
    *entry =
        entry_of(name, attributes_of(host, path.empty() ? "" : host.substr(host.rfind('/') + 1), st), st);
    return 0;
}

int HostDrive::list(const DosPath& directory, std::vector<DosEntry>* entries) {
    std::string host;
    if (int error = resolve(directory, false, &host, nullptr))
        return error == DOSERR_FILE_NOT_FOUND ? DOSERR_PATH_NOT_FOUND : error;
    struct stat st;
    if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DOSERR_PATH_NOT_FOUND;
    entries->clear();
    // The root lists the volume label first, when there is one; other directories start with . and
    // .., which list_host leaves out.
    if (directory.empty()) {
        DosEntry volume;
        if (label(&volume) == 0) entries->push_back(volume);
    } else {
        entries->push_back(entry_of(".", DOS_ATTR_DIRECTORY, st));
        struct stat parent;
        std::string up = host.substr(0, host.rfind('/'));
        // When the parent cannot be stat'ed, .. takes the directory's own times.
        if (::stat(up.empty() ? "/" : up.c_str(), &parent) != 0) parent = st;
        entries->push_back(entry_of("..", DOS_ATTR_DIRECTORY, parent));
    }
    Listing listing;
    // The host entries follow those added above, in sorted host-name order.
    if (int error = list_host(host, &listing)) return error;
    for (size_t i = 0; i < listing.host.size(); ++i) {
        std::string member = join(host, listing.host[i]);
        struct stat member_st;
        if (::stat(member.c_str(), &member_st) != 0) continue;  // a dangling link
        entries->push_back(
            entry_of(listing.dos[i], attributes_of(member, listing.host[i], member_st), member_st));
    }
    return 0;
}

int HostDrive::make_directory(const DosPath& path) {
    if (path.empty()) return DOSERR_ACCESS_DENIED;
    std::string host;
    bool exists = false;
    if (int error = resolve(path, true, &host, &exists)) return error;
    // An existing entry of any kind blocks the new directory with DOSERR_ACCESS_DENIED.
    if (exists) return DOSERR_ACCESS_DENIED;
    return ::mkdir(host.c_str(), 0777) == 0 ? 0 : error_of(errno, DOSERR_PATH_NOT_FOUND);
}

int HostDrive::remove_directory(const DosPath& path) {
    if (path.empty()) return DOSERR_ACCESS_DENIED;
    std::string host;
    if (int error = resolve(path, false, &host, nullptr))
        return error == DOSERR_FILE_NOT_FOUND ? DOSERR_PATH_NOT_FOUND : error;
    struct stat st;
    if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DOSERR_PATH_NOT_FOUND;
    // rmdir fails on a directory that is not empty; that and every other failure is
    // DOSERR_ACCESS_DENIED.
    return ::rmdir(host.c_str()) == 0 ? 0 : DOSERR_ACCESS_DENIED;
}

int HostDrive::free_space(DosFreeSpace* space) {
    struct statvfs vfs;
    // Measures the file system that holds the root, not any subdirectory.
    if (statvfs(root_.c_str(), &vfs) != 0) return DOSERR_NOT_READY;
    unsigned long long total = static_cast<unsigned long long>(vfs.f_blocks) * vfs.f_frsize;
    unsigned long long available = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
    // 512-byte sectors in the smallest cluster that counts the disk in 16 bits;
    // beyond 64 sectors a cluster the counts stop at 65535 (about 2 GB).
    uint16_t sectors = 1;
    while (sectors < 64 && total / (512ull * sectors) > 65535) sectors = static_cast<uint16_t>(sectors * 2);
    // A 100 MB disk has 204800 sectors, under 65536 clusters at 4 sectors each, so the cluster is
    // 2048 bytes and the total is 51200. A 1 GB disk reaches the cap of 64 sectors, with 32768
    // clusters.
    unsigned long long cluster = 512ull * sectors;
    space->bytes_per_sector = 512;
    space->sectors_per_cluster = sectors;
    // Past the cap, both counts stop at 65535.
    space->total_clusters = static_cast<uint16_t>(std::min(65535ull, total / cluster));
    space->available_clusters = static_cast<uint16_t>(std::min(65535ull, available / cluster));
    return 0;
}

int HostDrive::label(DosEntry* entry) {
    // An empty label means the drive has none.
    if (label_.empty()) return DOSERR_FILE_NOT_FOUND;
    struct stat st;
    if (::stat(root_.c_str(), &st) != 0) return DOSERR_NOT_READY;
    // A label shows as an 8.3 name: its first eight characters, a dot, the rest.
    std::string name = dos_upper(label_.substr(0, 11));
    // "workdisk01" becomes WORKDISK.01.
    if (name.size() > 8) name = name.substr(0, 8) + "." + name.substr(8);
    *entry = entry_of(name, DOS_ATTR_VOLUME, st);
    // The volume entry keeps the root's times but has no size.
    entry->size = 0;
    return 0;
}

int HostDrive::host_path(const DosPath& path, std::string* host) {
    bool exists = false;
    // The last component may be new, so a file about to be created still gets its host path;
    // whether it exists is not passed back.
    return resolve(path, true, host, &exists);
}

int HostDrive::identity(const DosPath& path, DosFileIdentity* identity) {
    std::string host;
    if (int error = resolve(path, false, &host, nullptr)) return error;
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return DOSERR_FILE_NOT_FOUND;
    // Device and inode together tell whether two DOS paths reach the same host file.
    identity->device = static_cast<uint64_t>(st.st_dev);
    identity->inode = static_cast<uint64_t>(st.st_ino);
    return 0;
}

// Turns a host path under the root into DOS components, each given as its DOS name, so the result
// resolves back through resolve; false when the path lies outside the root or a component is not
// found.
bool HostDrive::dos_path_of(const std::string& host, DosPath* path) {
    std::string rest;
    if (root_ == "/") {
        if (host.empty() || host[0] != '/') return false;
        rest = host.substr(1);
    } else {
        if (host.compare(0, root_.size(), root_) != 0) return false;
        // The prefix must end at a slash: with root /data, /database is refused.
        if (host.size() > root_.size() && host[root_.size()] != '/') return false;
        rest = host.size() > root_.size() ? host.substr(root_.size() + 1) : "";
    }
    path->clear();
    std::string directory = root_;
    size_t start = 0;
    while (start < rest.size()) {
        size_t slash = rest.find('/', start);
        std::string name = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? rest.size() : slash + 1;
        // Empty components, from doubled or trailing slashes, are skipped.
        if (name.empty()) continue;
        Listing listing;
        if (list_host(directory, &listing) != 0) return false;
        int found = find_component(listing, name);
        // A name not in the listing fails the whole conversion, and that includes . and .., which
        // list_host drops.
        if (found < 0) return false;
        path->push_back(listing.dos[found]);
        directory = join(directory, listing.host[found]);
    }
    return true;
}
