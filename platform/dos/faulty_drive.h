// A drive that fails on purpose, for tests of what the programs do when the
// disk fills up or a write, close or rename goes wrong: it passes every call
// to the drive it wraps, counts the writes, closes and renames made through
// it, and refuses those the plan names.
//
//   auto plan = std::make_shared<FaultPlan>();
//   plan->fail_write_from = 12;  // the 12th write and every later one
//   dos_wrap_drive('D', faulty_drive_wrapper(plan));
//
// A refused write is a full disk by default: nothing is written and the call
// reports success with no bytes done, as DOS does; with `write_fault` it is
// DOSERR_WRITE_FAULT instead (the critical-error handler is asked). Setting
// `fail_write_from` back to 0 frees the disk again.
#pragma once

#include <memory>
#include <string>

#include "platform/dos/drive.h"

struct FaultPlan {
    long fail_write_from = 0;  // 1-based number of the first write refused; 0: none
    bool write_fault = false;  // refused writes report a write fault instead of writing nothing
    long fail_close = 0;       // the one close that reports DOSERR_WRITE_FAULT (the file is closed); 0: none
    long fail_rename = 0;      // the one rename refused with DOSERR_ACCESS_DENIED; 0: none
    long crash_at_write = 0;   // the process is killed (SIGKILL) at this write, before it is made; 0: never
    // The file opened for writing or created only to be refused with
    // DOSERR_ACCESS_DENIED, by its name in its directory in any letter case;
    // "*": every file; "": none.
    std::string read_only;
    // What went through the drive so far (truncating a file is not counted, and never refused).
    long writes = 0;
    long closes = 0;
    long renames = 0;
    long refused = 0;  // writes, closes and renames refused
};

// Wraps `inner`, sharing `plan` with the test.
std::unique_ptr<Drive> make_faulty_drive(std::unique_ptr<Drive> inner, std::shared_ptr<FaultPlan> plan);
// The wrapper for dos_wrap_drive.
DriveWrapper faulty_drive_wrapper(std::shared_ptr<FaultPlan> plan);
