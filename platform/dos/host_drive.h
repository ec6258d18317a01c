// A DOS drive that is a host directory.
#pragma once

#include <string>

#include "platform/dos/drive.h"

class HostDrive : public Drive {
  public:
    // `root`: the host directory the drive's root is; `label`: the volume
    // label it reports (none when empty).
    HostDrive(std::string root, std::string label);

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
    int identity(const DosPath& path, DosFileIdentity* identity) override;

    // The DOS path of a host path below the root; false when it is not below it.
    bool dos_path_of(const std::string& host, DosPath* path);
    const std::string& root() const { return root_; }

  private:
    // The host path of `path`. With `may_be_new` the last component need not
    // exist: it is then named by its 8.3 form in lower case and *exists is false.
    int resolve(const DosPath& path, bool may_be_new, std::string* host, bool* exists);

    std::string root_;
    std::string label_;
};

// DOS date and time words of a host time stamp (local time, 1980..2107).
void dos_date_time(long seconds, uint16_t* date, uint16_t* time);
