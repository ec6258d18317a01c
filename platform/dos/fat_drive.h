// A DOS drive that is a FAT12/FAT16 volume in an image file or a block
// device, read-only: every change is refused as a write-protected diskette.
#pragma once

#include <string>

#include "platform/dos/drive.h"

class FatDrive : public Drive {
  public:
    explicit FatDrive(std::string image) : image_(std::move(image)) {}

    int open(const DosPath& path, int mode, std::unique_ptr<OpenFile>* file) override;
    int create(const DosPath& path, uint16_t attributes, bool exclusive,
               std::unique_ptr<OpenFile>* file) override;
    int remove(const DosPath& path) override;
    int rename(const DosPath& from, const DosPath& to) override;
    int stat(const DosPath& path, DosEntry* entry) override;
    int list(const DosPath& directory, std::vector<DosEntry>* entries) override;
    int make_directory(const DosPath& path) override;
    int remove_directory(const DosPath& path) override;
    int free_space(DosFreeSpace* space) override;
    int label(DosEntry* entry) override;
    int host_path(const DosPath& path, std::string* host) override;

  private:
    std::string image_;
};
