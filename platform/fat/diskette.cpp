// Diskettes read through the disk-image library (libdsk), and the cache of
// open diskettes.
//
// Opening (open_diskette):
//   (1) A regular file of at most kMaxImageBytes is read whole, once. A gzip
//       file is unpacked (to at most kMaxImageBytes). Its format is found from
//       the bytes (image_format.h); a CFI image is unpacked here into the raw
//       image it stands for. The bytes go to the library through an
//       anonymous in-memory file: the library never sees the user's file
//       change under it, and no descriptor of that file stays open.
//   (2) A block device, or a larger file, is handed to the library's raw
//       driver by its path, opened afresh by every open_diskette and never
//       cached: a diskette changed in a real drive is seen at the next call.
//
// Cache of open diskettes (at most kCachedDiskettes, the least recently used
// goes first):
//   (3) An entry is used again while its file has the same device, inode,
//       size, modification and change times. A file changed less than
//       kRacySeconds before the check may have been rewritten within one tick
//       of the file system's clock, keeping its times: it is read again and
//       its contents' CRC-32 compared too.
//   (4) A changed file is opened anew: to the program, another diskette.
//
// Reading sectors:
//   (5) A raw image is a row of 512-byte sectors: byte offset n is in sector
//       n / 512, wherever the tracks fall. Other formats hold tracks of
//       numbered sectors; the layout (diskette.h) says where a logical sector
//       lies, and the data rate and recording mode are found by trying each
//       on the first sector read (the library reads a track only at its own).
//   (6) Every sector read is kept with its outcome (a missing or damaged
//       sector stays so), up to kMaxCachedBytes of sectors per diskette;
//       reads beyond that go to the library each time.
#include "platform/fat/diskette.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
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

// libdsk.h uses size_t without including its header.
#include <libdsk.h>

namespace fat_internal {

namespace {

constexpr uint64_t kMaxImageBytes = 64u << 20;
constexpr size_t kCachedDiskettes = 4;
constexpr size_t kMaxCachedBytes = 8u << 20;
constexpr time_t kRacySeconds = 2;
constexpr uint32_t kRawSectorSize = 512;

void say_nothing(const char*) {}
void say_nothing_more() {}

// The library reports progress ("Checking compression") through callbacks
// that print by default; nothing of it may reach the terminal.
void quiet_library() {
    static std::once_flag once;
    std::call_once(once, [] { dsk_reportfunc_set(say_nothing, say_nothing_more); });
}

int dos_error_of(dsk_err_t error) {
    switch (error) {
        case DSK_ERR_OK:
            return 0;
        case DSK_ERR_NOADDR:
        case DSK_ERR_NODATA:
        case DSK_ERR_SEEKFAIL:
        case DSK_ERR_BADPARM:
            return DOSERR_SECTOR_NOT_FOUND;
        case DSK_ERR_DATAERR:
            return DOSERR_CRC;
        case DSK_ERR_NOTRDY:
            return DOSERR_NOT_READY;
        case DSK_ERR_SYSERR:
            return DOSERR_READ_FAULT;
        default:
            return DOSERR_GENERAL_FAILURE;
    }
}

unsigned size_code(uint32_t sector_size) {
    unsigned code = 0;
    while (code < 7 && (128u << code) < sector_size) ++code;
    return code;
}

}  // namespace

// The library's side of a diskette: its driver, the in-memory file it reads,
// what was found about the tracks, and the sectors read so far.
class DisketteDecoder {
  public:
    ~DisketteDecoder() {
        if (driver != nullptr) dsk_close(&driver);
        if (memory_file >= 0) close(memory_file);
    }

    struct Sector {
        int error = 0;
        std::vector<uint8_t> bytes;
    };

    DSK_PDRIVER driver = nullptr;
    int memory_file = -1;
    bool recording_found = false;  // the data rate and recording mode below read the tracks
    dsk_rate_t rate = RATE_HD;
    int recording = RECMODE_MFM;
    std::unordered_map<uint64_t, Sector> sectors;
    size_t cached_bytes = 0;
    Sector spare;  // the last sector read once the cache is full
    std::mutex mutex;

    int read(bool raw, const DisketteLayout& layout, uint64_t sector, uint8_t* out) {
        if (driver == nullptr) return DOSERR_SECTOR_NOT_FOUND;  // an empty file: a diskette without sectors
        DSK_GEOMETRY geometry{};
        geometry.dg_sidedness = SIDES_ALT;
        geometry.dg_secbase = 1;
        geometry.dg_rwgap = 0x2A;
        geometry.dg_fmtgap = 0x52;
        geometry.dg_noskip = 1;
        dsk_pcyl_t cylinder;
        dsk_phead_t head;
        dsk_psect_t number;
        if (raw) {
            if (sector > UINT32_MAX - 1) return DOSERR_SECTOR_NOT_FOUND;
            geometry.dg_cylinders = static_cast<dsk_pcyl_t>(sector + 1);
            geometry.dg_heads = 1;
            geometry.dg_sectors = 1;
            geometry.dg_secsize = kRawSectorSize;
            cylinder = static_cast<dsk_pcyl_t>(sector);
            head = 0;
            number = 1;
        } else {
            uint32_t per_track = layout.sectors_per_track, heads = layout.heads;
            if (per_track == 0 || heads == 0) {
                if (sector != 0) return DOSERR_SECTOR_NOT_FOUND;
                per_track = heads = 1;
            }
            uint64_t track = sector / per_track;
            if (track / heads >= 0xFFFF) return DOSERR_SECTOR_NOT_FOUND;
            cylinder = static_cast<dsk_pcyl_t>(track / heads);
            head = static_cast<dsk_phead_t>(track % heads);
            number = static_cast<dsk_psect_t>(sector % per_track + 1);
            geometry.dg_cylinders = cylinder + 1;
            geometry.dg_heads = heads;
            geometry.dg_sectors = per_track;
            geometry.dg_secsize = layout.sector_size;
        }
        if (raw || recording_found) {
            geometry.dg_datarate = rate;
            geometry.dg_fm = recording;
            return dos_error_of(dsk_pread(driver, &geometry, out, cylinder, head, number));
        }
        // Each data rate and recording mode in turn, the ones the image suggests first.
        static const dsk_rate_t kRates[] = {RATE_HD, RATE_DD, RATE_SD, RATE_ED};
        static const int kRecordings[] = {RECMODE_MFM, RECMODE_FM};
        int first_error = 0;
        for (int attempt = -1; attempt < 8; ++attempt) {
            geometry.dg_datarate = attempt < 0 ? rate : kRates[attempt % 4];
            geometry.dg_fm = attempt < 0 ? recording : kRecordings[attempt / 4];
            dsk_err_t error = dsk_pread(driver, &geometry, out, cylinder, head, number);
            if (error == DSK_ERR_OK) {
                recording_found = true;
                rate = geometry.dg_datarate;
                recording = geometry.dg_fm;
                return 0;
            }
            if (first_error == 0) first_error = dos_error_of(error);
        }
        return first_error;
    }
};

Diskette::~Diskette() = default;

int Diskette::read_sector(const DisketteLayout& layout, uint64_t sector, const uint8_t** data) {
    uint32_t size = is_raw() ? kRawSectorSize : layout.sector_size;
    uint64_t key;
    if (is_raw()) {
        key = sector;
    } else {
        // The layout takes part: the same logical number is another sector under another layout.
        key = (sector << 20) ^ (uint64_t{layout.sectors_per_track} << 8) ^ (uint64_t{layout.heads} << 4) ^
              size_code(size);
        key ^= uint64_t{1} << 63;
    }
    auto found = decoder_->sectors.find(key);
    if (found != decoder_->sectors.end()) {
        *data = found->second.bytes.data();
        return found->second.error;
    }
    DisketteDecoder::Sector read;
    read.bytes.resize(size);
    read.error = decoder_->read(is_raw(), layout, sector, read.bytes.data());
    if (read.error != 0) read.bytes.clear();
    if (decoder_->cached_bytes + size > kMaxCachedBytes) {
        DisketteDecoder::Sector& spare = decoder_->spare;
        spare = std::move(read);
        *data = spare.bytes.data();
        return spare.error;
    }
    decoder_->cached_bytes += read.bytes.size() + 64;
    DisketteDecoder::Sector& kept = decoder_->sectors[key];
    kept = std::move(read);
    *data = kept.bytes.data();
    return kept.error;
}

int Diskette::read_at(const DisketteLayout& layout, uint64_t offset, void* buffer, size_t count) {
    std::lock_guard<std::mutex> hold(decoder_->mutex);
    uint32_t size = is_raw() ? kRawSectorSize : layout.sector_size;
    if (size == 0) return DOSERR_SECTOR_NOT_FOUND;
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        uint64_t sector = offset / size;
        uint32_t within = static_cast<uint32_t>(offset % size);
        size_t piece = std::min<size_t>(size - within, count);
        const uint8_t* data = nullptr;
        if (int error = read_sector(layout, sector, &data)) return error;
        std::memcpy(out, data + within, piece);
        out += piece;
        offset += piece;
        count -= piece;
    }
    return 0;
}

bool Diskette::suggested_layout(DisketteLayout* layout) {
    std::lock_guard<std::mutex> hold(decoder_->mutex);
    DSK_GEOMETRY geometry{};
    if (decoder_->driver == nullptr || dsk_getgeom(decoder_->driver, &geometry) != DSK_ERR_OK) return false;
    if (geometry.dg_sectors == 0 || geometry.dg_sectors > 255 || geometry.dg_heads == 0 ||
        geometry.dg_heads > 2 || geometry.dg_secbase != 1)
        return false;
    layout->sectors_per_track = geometry.dg_sectors;
    layout->heads = geometry.dg_heads;
    layout->sector_size = static_cast<uint32_t>(geometry.dg_secsize);
    return true;
}

// Builds diskettes; a friend of Diskette.
class DisketteMaker {
  public:
    // From the bytes of an image file (opening 1).
    static int from_bytes(std::string bytes, std::shared_ptr<Diskette>* diskette);
    // From a device or a large file, by its path (opening 2).
    static int from_path(const std::string& path, uint64_t size, std::shared_ptr<Diskette>* diskette);
};

namespace {

// One image file in the cache, as it was when it was read.
struct CachedFile {
    std::string path;
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified, changed;
    uLong crc;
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
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            close(fd);
            return errno == EISDIR ? DOSERR_NOT_READY : DOSERR_READ_FAULT;
        }
        if (got == 0) break;
        if (bytes->size() + static_cast<size_t>(got) > kMaxImageBytes) break;  // grew while read
        bytes->append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    return 0;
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

int DisketteMaker::from_bytes(std::string bytes, std::shared_ptr<Diskette>* diskette) {
    quiet_library();
    if (is_gzip(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) {
        std::string unpacked;
        if (!gunzip(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kMaxImageBytes, &unpacked))
            return DOSERR_GENERAL_FAILURE;
        bytes = std::move(unpacked);
    }
    std::shared_ptr<Diskette> made(new Diskette);
    made->decoder_ = std::make_unique<DisketteDecoder>();
    ImageFormat found = detect_image_format(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (found == ImageFormat::Cfi) {
        // Unpacked here and read as raw: the library's CFI driver places sectors by the geometry it
        // guesses from the boot sector, which a DOS 1.x diskette does not give.
        std::string unpacked;
        if (!unpack_cfi(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kMaxImageBytes,
                        &unpacked))
            return DOSERR_GENERAL_FAILURE;
        bytes = std::move(unpacked);
        found = ImageFormat::Raw;
    }
    made->format_ = found;
    made->raw_size_ = made->is_raw() ? bytes.size() : 0;
    if (bytes.empty()) {
        *diskette = std::move(made);
        return 0;
    }
    int fd = memfd_create("kestle-diskette", MFD_CLOEXEC);
    if (fd < 0) return DOSERR_NOT_READY;
    made->decoder_->memory_file = fd;
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t put = write(fd, bytes.data() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return DOSERR_NOT_READY;
        written += static_cast<size_t>(put);
    }
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (dsk_open(&made->decoder_->driver, path.c_str(), image_format_driver(made->format_), nullptr) !=
        DSK_ERR_OK) {
        made->decoder_->driver = nullptr;
        return DOSERR_GENERAL_FAILURE;
    }
    if (!made->is_raw()) {
        // Start from the data rate and recording mode the image's own description suggests.
        DSK_GEOMETRY geometry{};
        if (dsk_getgeom(made->decoder_->driver, &geometry) == DSK_ERR_OK) {
            made->decoder_->rate = geometry.dg_datarate;
            made->decoder_->recording = geometry.dg_fm;
        }
    }
    *diskette = std::move(made);
    return 0;
}

int DisketteMaker::from_path(const std::string& path, uint64_t size, std::shared_ptr<Diskette>* diskette) {
    quiet_library();
    std::shared_ptr<Diskette> made(new Diskette);
    made->decoder_ = std::make_unique<DisketteDecoder>();
    made->raw_size_ = size;
    if (dsk_open(&made->decoder_->driver, path.c_str(), "raw", nullptr) != DSK_ERR_OK) {
        made->decoder_->driver = nullptr;
        return DOSERR_NOT_READY;
    }
    *diskette = std::move(made);
    return 0;
}

int open_diskette(const std::string& host_path, std::shared_ptr<Diskette>* diskette) {
    diskette->reset();
    struct stat status;
    if (host_path.empty() || stat(host_path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
        return DOSERR_NOT_READY;
    if (!S_ISREG(status.st_mode) || static_cast<uint64_t>(status.st_size) > kMaxImageBytes) {
        uint64_t size = static_cast<uint64_t>(status.st_size);
        if (!S_ISREG(status.st_mode)) {
            int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return DOSERR_NOT_READY;
            off_t end = lseek(fd, 0, SEEK_END);  // block devices report their size this way
            size = end > 0 ? static_cast<uint64_t>(end) : 0;
            close(fd);
        }
        return DisketteMaker::from_path(host_path, size, diskette);
    }

    DisketteCache& files = cache();
    std::lock_guard<std::mutex> hold(files.mutex);
    auto cached = files.files.begin();
    while (cached != files.files.end() && cached->path != host_path) ++cached;
    bool racy = recently_changed(status);
    if (cached != files.files.end() && same_file(*cached, status) && !racy) {
        files.files.splice(files.files.begin(), files.files, cached);
        *diskette = cached->diskette;
        return 0;
    }
    std::string bytes;
    if (int error = read_whole(host_path, &bytes)) return error;
    uLong crc = crc_of(bytes);
    if (cached != files.files.end() && same_file(*cached, status) && cached->crc == crc) {
        files.files.splice(files.files.begin(), files.files, cached);
        *diskette = cached->diskette;
        return 0;
    }
    if (cached != files.files.end()) files.files.erase(cached);
    std::shared_ptr<Diskette> made;
    if (int error = DisketteMaker::from_bytes(std::move(bytes), &made)) return error;
    files.files.push_front(CachedFile{host_path, status.st_dev, status.st_ino, status.st_size, status.st_mtim,
                                      status.st_ctim, crc, made});
    while (files.files.size() > kCachedDiskettes) files.files.pop_back();
    *diskette = std::move(made);
    return 0;
}

}  // namespace fat_internal
