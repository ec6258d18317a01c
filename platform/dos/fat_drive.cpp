/*
 * Serves a DOS drive from a FAT image, read-only, by handing each request to the fat library.
 * Every query mounts the image afresh from the stored path, so the drive keeps no state between
 * calls apart from that path. Reads go through FatOpenFile, which owns the FatFile that open
 * produced. Every call that would change the volume answers DOSERR_WRITE_PROTECT and never touches
 * the image.
 */
#include "platform/dos/fat_drive.h"

#include <algorithm>

#include "platform/dos/dos.h"
#include "platform/fat/fat.h"

namespace {

// Copies the five fields one to one; the FAT library's name is used unchanged as the DOS name.
DosEntry entry_of(const FatEntry& fat) {
    return DosEntry{fat.name, fat.attributes, fat.time, fat.date, fat.size};
}

class FatOpenFile : public OpenFile {
  public:
    explicit FatOpenFile(FatFile file) : file_(std::move(file)) {}

    int read(int32_t offset, void* buffer, uint16_t count, uint16_t* done) override {
        *done = 0;
        // An offset at or past the end, or a negative one, reads nothing and still succeeds, as at
        // end of file: a 100-byte file read at offset 100 gives done 0 and error 0.
        if (offset < 0 || static_cast<uint32_t>(offset) >= file_.entry.size) return 0;
        uint32_t got = 0;
        int error = fat_read(&file_, static_cast<uint32_t>(offset), buffer, count, &got);
        *done = static_cast<uint16_t>(got);
        return error;
    }
    int write(int32_t, const void*, uint16_t, uint16_t* done) override {
        *done = 0;
        return DOSERR_WRITE_PROTECT;
    }
    int truncate(int32_t) override { return DOSERR_WRITE_PROTECT; }
    int size(int32_t* size) override {
        *size = static_cast<int32_t>(std::min<uint32_t>(file_.entry.size, INT32_MAX));
        return 0;
    }
    int get_time(uint16_t* date, uint16_t* time) override {
        *date = file_.entry.date;
        *time = file_.entry.time;
        return 0;
    }
    int set_time(uint16_t, uint16_t) override { return DOSERR_WRITE_PROTECT; }

  private:
    FatFile file_;
};

}  // namespace

// Mounts the image on every call, as each query here does; a mount or lookup error is passed to
// the caller unchanged.
int FatDrive::open(const DosPath& path, int, std::unique_ptr<OpenFile>* file) {
    FatVolume volume;
    if (int error = fat_mount(image_.c_str(), &volume)) return error;
    FatFile fat_file;
    if (int error = fat_open_file(&volume, path, &fat_file)) return error;
    // Opening for writing succeeds on a write-protected diskette; the write is what fails.
    *file = std::make_unique<FatOpenFile>(std::move(fat_file));
    return 0;
}

int FatDrive::create(const DosPath&, uint16_t, bool, std::unique_ptr<OpenFile>*) {
    return DOSERR_WRITE_PROTECT;
}
int FatDrive::remove(const DosPath&) {
    return DOSERR_WRITE_PROTECT;
}
int FatDrive::rename(const DosPath&, const DosPath&) {
    return DOSERR_WRITE_PROTECT;
}
int FatDrive::make_directory(const DosPath&) {
    return DOSERR_WRITE_PROTECT;
}
int FatDrive::remove_directory(const DosPath&) {
    return DOSERR_WRITE_PROTECT;
}

int FatDrive::stat(const DosPath& path, DosEntry* entry) {
    FatVolume volume;
    if (int error = fat_mount(image_.c_str(), &volume)) return error;
    FatEntry fat;
    if (int error = fat_lookup(&volume, path, &fat)) return error;
    *entry = entry_of(fat);
    // The root is the empty path; whatever fat_lookup calls it, it is reported as "\" as
    // Drive::stat requires.
    if (path.empty()) entry->name = "\\";
    return 0;
}

int FatDrive::list(const DosPath& directory, std::vector<DosEntry>* entries) {
    FatVolume volume;
    if (int error = fat_mount(image_.c_str(), &volume)) return error;
    std::vector<FatEntry> found;
    if (int error = fat_list(&volume, directory, &found)) return error;
    // Cleared only after mounting and listing both succeed, so a failure leaves the caller's
    // vector as it was.
    entries->clear();
    for (const FatEntry& fat : found) entries->push_back(entry_of(fat));
    return 0;
}

int FatDrive::free_space(DosFreeSpace* space) {
    FatVolume volume;
    if (int error = fat_mount(image_.c_str(), &volume)) return error;
    FatSpace fat;
    if (int error = fat_free_space(&volume, &fat)) return error;
    space->sectors_per_cluster = fat.sectors_per_cluster;
    space->bytes_per_sector = fat.bytes_per_sector;
    space->available_clusters = fat.free_clusters;
    space->total_clusters = fat.total_clusters;
    // The product must stay within 32 bits, as DOS kept it: large volumes report about 2 GB.
    uint64_t cluster = uint64_t{fat.sectors_per_cluster} * fat.bytes_per_sector;
    if (cluster > 0 && uint64_t{space->available_clusters} * cluster > INT32_MAX)
        space->available_clusters = static_cast<uint16_t>(INT32_MAX / cluster);
    if (cluster > 0 && uint64_t{space->total_clusters} * cluster > INT32_MAX)
        space->total_clusters = static_cast<uint16_t>(INT32_MAX / cluster);
    return 0;
}

int FatDrive::label(DosEntry* entry) {
    FatVolume volume;
    if (int error = fat_mount(image_.c_str(), &volume)) return error;
    FatEntry fat;
    if (int error = fat_label(&volume, &fat)) return error;
    *entry = entry_of(fat);
    return 0;
}

// A file inside an image has no host path, so callers that need one get DOSERR_ACCESS_DENIED.
int FatDrive::host_path(const DosPath&, std::string*) {
    return DOSERR_ACCESS_DENIED;
}
