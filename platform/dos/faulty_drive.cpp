/*
 * Implements the fault-injecting drive: FaultyDrive forwards every Drive call to the drive it
 * wraps and wraps each file it opens or creates in a FaultyFile. Both hold the same FaultPlan
 * through a shared_ptr, so the counters keep running across files and stay readable by the test
 * after the drive is gone. Writes, closes and renames bump their counter before the plan is
 * consulted. The 1-based count is then compared with the plan's numbers, so a zero in the plan
 * never matches.
 */
#include "platform/dos/faulty_drive.h"

#include <strings.h>

#include <csignal>
#include <string>
#include <utility>

#include "platform/dos/dos.h"

namespace {

class FaultyFile : public OpenFile {
  public:
    FaultyFile(std::unique_ptr<OpenFile> inner, std::shared_ptr<FaultPlan> plan)
        : inner_(std::move(inner)), plan_(std::move(plan)) {}

    int read(int32_t offset, void* buffer, uint16_t count, uint16_t* done) override {
        // Reads are neither counted nor refused.
        return inner_->read(offset, buffer, count, done);
    }
    int write(int32_t offset, const void* buffer, uint16_t count, uint16_t* done) override {
        *done = 0;
        // The count rises even for writes that are then refused or that crash the process; with
        // fail_write_from 12, the 12th, 13th and every later write fail.
        long number = ++plan_->writes;
        // The kill comes before the inner write, so the data of that write never reaches the
        // drive.
        if (number == plan_->crash_at_write) raise(SIGKILL);
        if (plan_->fail_write_from > 0 && number >= plan_->fail_write_from) {
            ++plan_->refused;
            // Without write_fault this is the full-disk answer: success with *done still 0.
            return plan_->write_fault ? DOSERR_WRITE_FAULT : 0;
        }
        return inner_->write(offset, buffer, count, done);
    }
    int truncate(int32_t size) override { return inner_->truncate(size); }
    int size(int32_t* size) override { return inner_->size(size); }
    int get_time(uint16_t* date, uint16_t* time) override { return inner_->get_time(date, time); }
    int set_time(uint16_t date, uint16_t time) override { return inner_->set_time(date, time); }
    int commit() override { return inner_->commit(); }
    int lock(int32_t offset, int32_t length, bool unlock) override {
        return inner_->lock(offset, length, unlock);
    }
    int close() override {
        // The inner file is closed before the plan is checked, so even the refused close releases
        // it; in that case the inner error is dropped in favour of the write fault.
        int error = inner_->close();
        if (++plan_->closes == plan_->fail_close) {
            ++plan_->refused;
            return DOSERR_WRITE_FAULT;
        }
        return error;
    }

  private:
    std::unique_ptr<OpenFile> inner_;
    std::shared_ptr<FaultPlan> plan_;
};

class FaultyDrive : public Drive {
  public:
    FaultyDrive(std::unique_ptr<Drive> inner, std::shared_ptr<FaultPlan> plan)
        : inner_(std::move(inner)), plan_(std::move(plan)) {}

    int open(const DosPath& path, int mode, std::unique_ptr<OpenFile>* file) override {
        // Only opens in a mode other than DOS_OPEN_READ are checked against read_only, so a
        // protected file can still be read.
        if (mode != DOS_OPEN_READ && read_only(path)) return DOSERR_ACCESS_DENIED;
        return wrap(inner_->open(path, mode, file), file);
    }
    int create(const DosPath& path, uint16_t attributes, bool exclusive,
               std::unique_ptr<OpenFile>* file) override {
        if (read_only(path)) return DOSERR_ACCESS_DENIED;
        return wrap(inner_->create(path, attributes, exclusive, file), file);
    }
    int remove(const DosPath& path) override { return inner_->remove(path); }
    int rename(const DosPath& from, const DosPath& to) override {
        // Counted before the comparison, so fail_rename 3 refuses exactly the third rename made
        // through this plan.
        if (++plan_->renames == plan_->fail_rename) {
            ++plan_->refused;
            return DOSERR_ACCESS_DENIED;
        }
        return inner_->rename(from, to);
    }
    int stat(const DosPath& path, DosEntry* entry) override { return inner_->stat(path, entry); }
    int list(const DosPath& directory, std::vector<DosEntry>* entries) override {
        return inner_->list(directory, entries);
    }
    int make_directory(const DosPath& path) override { return inner_->make_directory(path); }
    int remove_directory(const DosPath& path) override { return inner_->remove_directory(path); }
    int free_space(DosFreeSpace* space) override { return inner_->free_space(space); }
    int label(DosEntry* entry) override { return inner_->label(entry); }
    int host_path(const DosPath& path, std::string* host) override { return inner_->host_path(path, host); }
    int identity(const DosPath& path, DosFileIdentity* identity) override {
        return inner_->identity(path, identity);
    }

  private:
    bool read_only(const DosPath& path) const {
        const std::string& name = plan_->read_only;
        // "*" matches every path, even the empty root path. A name matches only the last
        // component, compared without case, so "report.txt" protects REPORT.TXT in every
        // directory.
        if (name == "*") return true;
        return !name.empty() && !path.empty() && strcasecmp(path.back().c_str(), name.c_str()) == 0;
    }
    int wrap(int error, std::unique_ptr<OpenFile>* file) {
        // A failed call, or one that left *file empty, is passed back untouched; only real handles
        // get counted.
        if (error == 0 && *file) *file = std::make_unique<FaultyFile>(std::move(*file), plan_);
        return error;
    }

    std::unique_ptr<Drive> inner_;
    std::shared_ptr<FaultPlan> plan_;
};

}  // namespace

std::unique_ptr<Drive> make_faulty_drive(std::unique_ptr<Drive> inner, std::shared_ptr<FaultPlan> plan) {
    return std::make_unique<FaultyDrive>(std::move(inner), std::move(plan));
}

DriveWrapper faulty_drive_wrapper(std::shared_ptr<FaultPlan> plan) {
    // The lambda holds its own copy of the shared_ptr, so every drive it makes for the letter
    // shares one plan.
    return [plan](std::unique_ptr<Drive> inner) { return make_faulty_drive(std::move(inner), plan); };
}
