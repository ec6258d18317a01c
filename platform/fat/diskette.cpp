// Diskettes: images decoded into their sectors, and the cache of decoded
// images.
//
// Opening (open_diskette):
//   (1) A regular file of at most kMaxImageBytes is read whole, once. A gzip
//       file is unpacked (to at most kMaxImageBytes), a CFI image unpacked
//       into the raw image it stands for (image_format.h). A raw image is its
//       own sectors, kept as they are.
//   (2) Any other format (IMD, Teledisk, CopyQM, ApriDisk, LDBS, CPCEMU) is
//       decoded by the disk-image library (libdsk) in a child process, which
//       hands back every sector it finds: a damaged image that makes the
//       library crash, hang or run out of memory costs the child, never the
//       program; it reads as a diskette that is no image (General failure).
//       The child reads the image from an anonymous in-memory file and says
//       nothing on the terminal (its output goes to /dev/null).
//   (3) A block device, or a larger file, is read where it is at every
//       read_at, never cached: a diskette changed in a real drive is seen at
//       the next call.
//
// What the child decodes (decode_tracks), and how it answers on its pipe:
//   (4) The sector size, data rate and recording mode are those that read
//       sector 1 of cylinder 0, head 0 (the library reads a track only at its
//       own); 512 bytes first. The cylinders are those the image describes
//       (at most kMaxCylinders), the heads 0 and 1, the sector numbers from 1
//       up to four past the last one found (at most kMaxSectorNumber).
//   (5) The answer is a run of records, all numbers little-endian:
//         'S' cylinder(2) head(1) number(1) outcome(1) [sector size bytes]
//             outcome 0: the data follows; 1: recorded with a data error
//             (the data read follows); a sector not found is not sent
//         'E' sector size(4)  the end: the decoding is whole
//       An answer without its end, or a child that does not exit with 0, is
//       no image. The child is given kDecodeSeconds before it is killed.
//
// Cache of decoded images (at most kCachedDiskettes, the least recently used
// goes first):
//   (6) An entry is used again while its file has the same device, inode,
//       size, modification and change times. A file changed less than
//       kRacySeconds before the check may have been rewritten within one tick
//       of the file system's clock, keeping its times: it is read again and
//       its contents' CRC-32 compared too.
//   (7) A changed file is opened anew: to the program, another diskette. A file that is no
//       image is remembered as such too.
#include "platform/fat/diskette.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/dos/dos.h"

// libdsk.h uses size_t without including its header: <cstddef> comes first.
#include <libdsk.h>

// Present when a sanitizer runtime is linked in (tests, fuzzing): what runs when it finds an error.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace fat_internal {

namespace {

constexpr uint64_t kMaxImageBytes = 64u << 20;
constexpr size_t kCachedDiskettes = 4;
constexpr time_t kRacySeconds = 2;
constexpr uint32_t kRawSectorSize = 512;
constexpr unsigned kMaxCylinders = 100;
constexpr unsigned kMaxSectorNumber = 64;
constexpr unsigned kDecodeSeconds = 5;

uint64_t sector_key(uint32_t cylinder, uint32_t head, uint32_t number) {
    return uint64_t{cylinder} << 16 | uint64_t{head} << 8 | number;
}

}  // namespace

// The sectors of an image of tracks, by cylinder, head and sector number.
struct TrackSectors {
    struct Sector {
        int error = 0;  // 0 or DOSERR_CRC
        std::string bytes;
    };
    uint32_t sector_size = 512;
    std::unordered_map<uint64_t, Sector> sectors;
};

namespace {

// --- the child's side ---

void say_nothing(const char*) {}
void say_nothing_more() {}

void end_child_quietly() {
    _exit(4);
}

class Answer {
  public:
    explicit Answer(int fd) : fd_(fd) {}
    void sector(unsigned cylinder, unsigned head, unsigned number, int outcome, const uint8_t* data,
                size_t size) {
        buffer_ += 'S';
        buffer_ += static_cast<char>(cylinder & 0xFF);
        buffer_ += static_cast<char>(cylinder >> 8);
        buffer_ += static_cast<char>(head);
        buffer_ += static_cast<char>(number);
        buffer_ += static_cast<char>(outcome);
        buffer_.append(reinterpret_cast<const char*>(data), size);
        if (buffer_.size() > 65536) flush();
    }
    void end(uint32_t sector_size) {
        buffer_ += 'E';
        for (int i = 0; i < 4; ++i) buffer_ += static_cast<char>(sector_size >> (8 * i));
        flush();
    }

  private:
    void flush() {
        size_t at = 0;
        while (at < buffer_.size()) {
            ssize_t put = write(fd_, buffer_.data() + at, buffer_.size() - at);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) _exit(3);
            at += static_cast<size_t>(put);
        }
        buffer_.clear();
    }
    int fd_;
    std::string buffer_;
};

// Runs in the child: decodes the image at `path` with driver `type` into `answer` (invariants 4, 5).
int decode_tracks(const char* path, const char* type, Answer* answer) {
    dsk_reportfunc_set(say_nothing, say_nothing_more);
    DSK_PDRIVER driver = nullptr;
    if (dsk_open(&driver, path, type, nullptr) != DSK_ERR_OK) return 1;
    DSK_GEOMETRY described{};
    bool has_description = dsk_getgeom(driver, &described) == DSK_ERR_OK;
    DSK_GEOMETRY geometry{};
    geometry.dg_sidedness = SIDES_ALT;
    geometry.dg_cylinders = kMaxCylinders;
    geometry.dg_heads = 2;
    geometry.dg_sectors = kMaxSectorNumber;
    geometry.dg_secbase = 1;
    geometry.dg_rwgap = 0x2A;
    geometry.dg_fmtgap = 0x52;
    geometry.dg_noskip = 1;
    static const dsk_rate_t kRates[] = {RATE_HD, RATE_DD, RATE_SD, RATE_ED};
    static const int kRecordings[] = {RECMODE_MFM, RECMODE_FM};
    static const size_t kSizes[] = {512, 1024, 256, 128, 2048, 4096};
    std::vector<uint8_t> data(4096);
    bool found = false;
    // Sector 1 of cylinder 0, head 0 at each size, rate and recording mode, the described ones first.
    for (size_t size : kSizes) {
        for (int attempt = -1; attempt < 8 && !found; ++attempt) {
            if (attempt < 0 && !has_description) continue;
            geometry.dg_secsize = size;
            geometry.dg_datarate = attempt < 0 ? described.dg_datarate : kRates[attempt % 4];
            geometry.dg_fm = attempt < 0 ? described.dg_fm : kRecordings[attempt / 4];
            dsk_err_t error = dsk_pread(driver, &geometry, data.data(), 0, 0, 1);
            found = error == DSK_ERR_OK || error == DSK_ERR_DATAERR;
        }
        if (found) break;
    }
    if (!found) {
        answer->end(512);  // a diskette without sector 1: nothing of it reads as a PC diskette
        return 0;
    }
    unsigned cylinders = kMaxCylinders;
    if (has_description && described.dg_cylinders > 0 && described.dg_cylinders < kMaxCylinders)
        cylinders = described.dg_cylinders;
    unsigned described_sectors =
        has_description ? std::min<unsigned>(described.dg_sectors, kMaxSectorNumber) : 0;
    unsigned empty_cylinders = 0;
    for (unsigned cylinder = 0; cylinder < cylinders && empty_cylinders < 2; ++cylinder) {
        bool any = false;
        for (unsigned head = 0; head < 2; ++head) {
            unsigned last = 0;
            for (unsigned number = 1;
                 number <= kMaxSectorNumber && number <= std::max(last, described_sectors) + 4; ++number) {
                dsk_err_t error = dsk_pread(driver, &geometry, data.data(), cylinder, head, number);
                if (error != DSK_ERR_OK && error != DSK_ERR_DATAERR) continue;
                answer->sector(cylinder, head, number, error == DSK_ERR_OK ? 0 : 1, data.data(),
                               geometry.dg_secsize);
                last = number;
                any = true;
            }
        }
        empty_cylinders = any ? 0 : empty_cylinders + 1;
    }
    answer->end(static_cast<uint32_t>(geometry.dg_secsize));
    return 0;
}

// --- the parent's side ---

// Decodes `bytes` (an image of `format`) in a child process into *tracks: 0 or DOSERR_GENERAL_FAILURE.
int decode_in_child(const std::string& bytes, ImageFormat format, TrackSectors* tracks) {
    int memory = memfd_create("kestle-diskette", MFD_CLOEXEC);
    if (memory < 0) return DOSERR_NOT_READY;
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t put = write(memory, bytes.data() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            close(memory);
            return DOSERR_NOT_READY;
        }
        written += static_cast<size_t>(put);
    }
    std::string path = "/proc/self/fd/" + std::to_string(memory);
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        close(memory);
        return DOSERR_NOT_READY;
    }
    pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        int quiet = open("/dev/null", O_RDWR);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        // A fault in the library ends the child quietly: no handler of the parent's (a sanitizer's,
        // a fuzzer's) reports it or leaves files behind.
        for (int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGPIPE, SIGALRM}) signal(fault, SIG_DFL);
        if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(end_child_quietly);
        alarm(kDecodeSeconds);
        Answer answer(pipe_ends[1]);
        _exit(decode_tracks(path.c_str(), image_format_driver(format), &answer));
    }
    close(pipe_ends[1]);
    close(memory);
    if (child < 0) {
        close(pipe_ends[0]);
        return DOSERR_NOT_READY;
    }
    std::string answer;
    char chunk[65536];
    for (;;) {
        ssize_t got = read(pipe_ends[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        answer.append(chunk, static_cast<size_t>(got));
    }
    close(pipe_ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return DOSERR_GENERAL_FAILURE;

    // Records as the child wrote them; their sizes are known only at the end.
    size_t end = answer.size() >= 5 ? answer.size() - 5 : 0;
    if (answer.size() < 5 || answer[end] != 'E') return DOSERR_GENERAL_FAILURE;
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i)
        size |= static_cast<uint32_t>(static_cast<uint8_t>(answer[end + 1 + i])) << (8 * i);
    if (size == 0 || size > 4096) return DOSERR_GENERAL_FAILURE;
    tracks->sector_size = size;
    size_t at = 0;
    while (at < end) {
        if (answer[at] != 'S' || end - at < 6 + size) return DOSERR_GENERAL_FAILURE;
        auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(answer[at + i])); };
        TrackSectors::Sector& sector = tracks->sectors[sector_key(byte(1) | byte(2) << 8, byte(3), byte(4))];
        sector.error = byte(5) == 0 ? 0 : DOSERR_CRC;
        sector.bytes = answer.substr(at + 6, size);
        at += 6 + size;
    }
    return 0;
}

}  // namespace

Diskette::~Diskette() = default;

int Diskette::read_sector(const DisketteLayout& layout, uint64_t sector, const uint8_t** data,
                          uint8_t* scratch) const {
    if (!device_path_.empty()) {
        int fd = open(device_path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return DOSERR_NOT_READY;
        size_t done = 0;
        int result = 0;
        while (done < kRawSectorSize) {
            uint64_t offset = sector * kRawSectorSize + done;
            if (offset > static_cast<uint64_t>(INT64_MAX)) break;
            ssize_t got = pread(fd, scratch + done, kRawSectorSize - done, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) result = DOSERR_READ_FAULT;
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        close(fd);
        if (result == 0 && done < kRawSectorSize) result = DOSERR_SECTOR_NOT_FOUND;
        *data = scratch;
        return result;
    }
    if (is_raw()) {
        if (sector >= raw_.size() / kRawSectorSize) return DOSERR_SECTOR_NOT_FOUND;
        *data = reinterpret_cast<const uint8_t*>(raw_.data()) + sector * kRawSectorSize;
        return 0;
    }
    if (tracks_ == nullptr || layout.sector_size != tracks_->sector_size) return DOSERR_SECTOR_NOT_FOUND;
    uint32_t per_track = layout.sectors_per_track, heads = layout.heads;
    if (per_track == 0 || heads == 0) {
        if (sector != 0) return DOSERR_SECTOR_NOT_FOUND;
        per_track = heads = 1;
    }
    uint64_t track = sector / per_track;
    if (track / heads > 0xFFFF) return DOSERR_SECTOR_NOT_FOUND;
    auto found = tracks_->sectors.find(sector_key(static_cast<uint32_t>(track / heads),
                                                  static_cast<uint32_t>(track % heads),
                                                  static_cast<uint32_t>(sector % per_track + 1)));
    if (found == tracks_->sectors.end()) return DOSERR_SECTOR_NOT_FOUND;
    *data = reinterpret_cast<const uint8_t*>(found->second.bytes.data());
    return found->second.error;
}

int Diskette::read_at(const DisketteLayout& layout, uint64_t offset, void* buffer, size_t count) const {
    uint32_t size = is_raw() ? kRawSectorSize : layout.sector_size;
    if (size == 0 || size > 4096) return DOSERR_SECTOR_NOT_FOUND;
    uint8_t scratch[kRawSectorSize];
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        uint64_t sector = offset / size;
        uint32_t within = static_cast<uint32_t>(offset % size);
        size_t piece = std::min<size_t>(size - within, count);
        const uint8_t* data = nullptr;
        if (int error = read_sector(layout, sector, &data, scratch)) return error;
        std::memcpy(out, data + within, piece);
        out += piece;
        offset += piece;
        count -= piece;
    }
    return 0;
}

bool Diskette::suggested_layout(DisketteLayout* layout) const {
    if (tracks_ == nullptr) return false;
    uint32_t per_track = 0;
    while (per_track < kMaxSectorNumber && tracks_->sectors.count(sector_key(0, 0, per_track + 1)) != 0)
        ++per_track;
    if (per_track == 0) return false;
    layout->sectors_per_track = per_track;
    layout->heads = tracks_->sectors.count(sector_key(0, 1, 1)) != 0 ? 2 : 1;
    layout->sector_size = tracks_->sector_size;
    return true;
}

// Builds diskettes; a friend of Diskette.
class DisketteMaker {
  public:
    // From the bytes of an image file (openings 1 and 2).
    static int from_bytes(std::string bytes, std::shared_ptr<Diskette>* diskette);
    // A device or a large file, read where it is (opening 3).
    static void in_place(const std::string& path, uint64_t size, std::shared_ptr<Diskette>* diskette) {
        std::shared_ptr<Diskette> made(new Diskette);
        made->device_path_ = path;
        made->raw_size_ = size;
        *diskette = std::move(made);
    }
};

int DisketteMaker::from_bytes(std::string bytes, std::shared_ptr<Diskette>* diskette) {
    auto data = [&bytes] { return reinterpret_cast<const uint8_t*>(bytes.data()); };
    if (is_gzip(data(), bytes.size())) {
        std::string unpacked;
        if (!gunzip(data(), bytes.size(), kMaxImageBytes, &unpacked)) return DOSERR_GENERAL_FAILURE;
        bytes = std::move(unpacked);
    }
    ImageFormat found = detect_image_format(data(), bytes.size());
    if (found == ImageFormat::Cfi) {
        // Unpacked here and read as raw: the library's CFI driver places sectors by the geometry it
        // guesses from the boot sector, which a DOS 1.x diskette does not give.
        std::string unpacked;
        if (!unpack_cfi(data(), bytes.size(), kMaxImageBytes, &unpacked)) return DOSERR_GENERAL_FAILURE;
        bytes = std::move(unpacked);
        found = ImageFormat::Raw;
    }
    std::shared_ptr<Diskette> made(new Diskette);
    made->format_ = found;
    if (found == ImageFormat::Raw) {
        made->raw_size_ = bytes.size();
        made->raw_ = std::move(bytes);
    } else {
        made->tracks_ = std::make_unique<TrackSectors>();
        if (int error = decode_in_child(bytes, found, made->tracks_.get())) return error;
    }
    *diskette = std::move(made);
    return 0;
}

namespace {

// One image file in the cache, as it was when it was read.
struct CachedFile {
    std::string path;
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified, changed;
    uLong crc;
    int error;  // what opening it gave: 0, or DOSERR_GENERAL_FAILURE for no image
    std::shared_ptr<Diskette> diskette;
};

struct DisketteCache {
    std::mutex mutex;
    std::list<CachedFile> files;  // the most recently used first
};

DisketteCache& cache() {
    static DisketteCache& instance = *new DisketteCache;  // never destroyed: used at exit
    return instance;
}

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool same_file(const CachedFile& file, const struct stat& status) {
    return file.device == status.st_dev && file.inode == status.st_ino && file.size == status.st_size &&
           same_time(file.modified, status.st_mtim) && same_time(file.changed, status.st_ctim);
}

bool recently_changed(const struct stat& status) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    time_t latest = std::max(status.st_mtim.tv_sec, status.st_ctim.tv_sec);
    return now.tv_sec - latest < kRacySeconds;
}

// The whole file: 0 or DOSERR_NOT_READY.
int read_whole(const std::string& path, std::string* bytes) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return DOSERR_NOT_READY;
    bytes->clear();
    char chunk[65536];
    int result = 0;
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) result = errno == EISDIR ? DOSERR_NOT_READY : DOSERR_READ_FAULT;
        if (got <= 0) break;
        if (bytes->size() + static_cast<size_t>(got) > kMaxImageBytes) break;  // grew while read
        bytes->append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    return result;
}

uLong crc_of(const std::string& bytes) {
    uLong crc = crc32(0, Z_NULL, 0);
    size_t at = 0;
    while (at < bytes.size()) {
        uInt piece = static_cast<uInt>(std::min<size_t>(bytes.size() - at, 1u << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), piece);
        at += piece;
    }
    return crc;
}

}  // namespace

int open_diskette(const std::string& host_path, std::shared_ptr<Diskette>* diskette) {
    diskette->reset();
    struct stat status;
    if (host_path.empty() || stat(host_path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
        return DOSERR_NOT_READY;
    if (!S_ISREG(status.st_mode) || static_cast<uint64_t>(status.st_size) > kMaxImageBytes) {
        int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return DOSERR_NOT_READY;
        off_t end = lseek(fd, 0, SEEK_END);  // block devices report their size this way
        close(fd);
        DisketteMaker::in_place(host_path, end > 0 ? static_cast<uint64_t>(end) : 0, diskette);
        return 0;
    }

    DisketteCache& files = cache();
    std::lock_guard<std::mutex> hold(files.mutex);
    auto cached = files.files.begin();
    while (cached != files.files.end() && cached->path != host_path) ++cached;
    bool racy = recently_changed(status);
    if (cached != files.files.end() && same_file(*cached, status) && !racy) {
        files.files.splice(files.files.begin(), files.files, cached);
        *diskette = cached->diskette;
        return cached->error;
    }
    std::string bytes;
    if (int error = read_whole(host_path, &bytes)) return error;
    uLong crc = crc_of(bytes);
    if (cached != files.files.end() && same_file(*cached, status) && cached->crc == crc) {
        files.files.splice(files.files.begin(), files.files, cached);
        *diskette = cached->diskette;
        return cached->error;
    }
    if (cached != files.files.end()) files.files.erase(cached);
    std::shared_ptr<Diskette> made;
    int error = DisketteMaker::from_bytes(std::move(bytes), &made);
    if (error != 0 && error != DOSERR_GENERAL_FAILURE) return error;  // out of resources: try again next time
    files.files.push_front(CachedFile{host_path, status.st_dev, status.st_ino, status.st_size, status.st_mtim,
                                      status.st_ctim, crc, error, made});
    while (files.files.size() > kCachedDiskettes) files.files.pop_back();
    *diskette = std::move(made);
    return error;
}

}  // namespace fat_internal
