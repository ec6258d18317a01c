// F10 of the disk browser: the entry under the bar run as a program (COM,
// EXE) with typed arguments, or as a batch file (BAT) through the command
// processor, in front of the child screen and in the listing's directory.
//
// The listing's drive and directory are made current for the run (the drive
// too: the command processor finds a batch file by name on the current
// drive), and both are put back afterwards, so the catalogue's data path
// still names the same place.
//
// A batch file's base name goes into a command line. Names come from a
// diskette and may hold any byte, so only a name of letters, digits, "_",
// "-" and characters beyond ASCII is run: nothing in it can end the command,
// start another one or be expanded by the interpreter.
#include <cstdio>
#include <string>

#include "app/common/disk_filter.h"
#include "app/common/prompts.h"
#include "app/diskbrowser/disk_browser.h"
#include "app/diskbrowser/file_operations.h"
#include "app/diskbrowser/path_parts.h"
#include "platform/dos/dos.h"
#include "screen/display.h"
#include "screen/keys.h"

namespace {

constexpr int ARGUMENTS_WIDTH = 36;

// Makes the listing's drive and directory current and puts back the drive
// and that drive's directory as they were when it goes out of scope.
class WorkingDirectory {
  public:
    WorkingDirectory() = default;
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;
    ~WorkingDirectory() {
        if (!entered_) return;
        std::string back = std::string(1, static_cast<char>('A' + drive_)) + ":\\" + saved_directory_;
        dos_set_directory(back.c_str());
        dos_set_drive(saved_drive_);
    }

    // False when the drive or the directory cannot be made current.
    bool enter() {
        PathParts filter = split_path(disk_filter);
        saved_drive_ = dos_get_drive();
        drive_ = saved_drive_;
        if (!filter.drive.empty()) {
            char letter = filter.drive[0];
            if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
            drive_ = letter - 'A';
        }
        if (drive_ < 0 || drive_ >= 26 || dos_get_directory(drive_ + 1, saved_directory_) != 0) return false;
        // The directory without its trailing "\" (the root keeps it).
        std::string directory = filter.directory;
        if (directory.size() > 1 && directory.back() == '\\') directory.pop_back();
        if (!directory.empty() && dos_set_directory((filter.drive + directory).c_str()) != 0) return false;
        entered_ = true;
        dos_set_drive(drive_);
        return true;
    }

  private:
    bool entered_ = false;
    int saved_drive_ = 0;
    int drive_ = 0;
    char saved_directory_[64] = "";
};

bool safe_command_word(const char* name) {
    if (*name == '\0') return false;
    for (const char* c = name; *c; ++c) {
        unsigned char byte = static_cast<unsigned char>(*c);
        bool letter_or_digit =
            (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9');
        if (!letter_or_digit && byte < 0x80 && byte != '_' && byte != '-') return false;
    }
    return true;
}

bool extension_is(const dir_entry* entry, const char* wanted) {
    const char* have = entry->extension;
    for (; *have && *wanted; ++have, ++wanted) {
        char c = *have >= 'a' && *have <= 'z' ? static_cast<char>(*have - 'a' + 'A') : *have;
        if (c != *wanted) return false;
    }
    return *have == '\0' && *wanted == '\0';
}

void not_executable() {
    beep();
    show_status_message("Not an EXECUTABLE file ... Press any key");
    get_key();
    show_status_message("");
}

bool entered(WorkingDirectory& directory) {
    if (directory.enter()) return true;
    show_status_message("Problem in changing to directory ... Press any key");
    get_key();
    return false;
}

bool run_program(const dir_entry* entry) {
    std::string program = entry_path(entry);
    show_status_message("Command line arguments/<ENTER> = None: ");
    beep();
    screen_put_text(40, 23, clr_white, clr_blue, "[____________________________________]");
    char typed[ARGUMENTS_WIDTH + 1] = "";
    edit_line(42, 24, ARGUMENTS_WIDTH, typed, EDIT_ANY);
    show_status_message(" ");
    char arguments[ARGUMENTS_WIDTH + 1];
    std::snprintf(arguments, sizeof arguments, "%-36.36s", typed);
    if (child_screen_open() != 0) return false;
    const char* argv[] = {program.c_str(), arguments, "", nullptr};
    int exit_code = 0;
    if (dos_exec(program.c_str(), argv, &exit_code) != 0) {
        show_status_message("Error in execution of child process ... Press any key");
        beep();
        get_key();
        show_status_message("");
    }
    return true;
}

bool run_batch(const dir_entry* entry) {
    if (child_screen_open() != 0) return false;
    if (dos_system(entry->base) != 0) {
        beep();
        show_status_message("Unable to execute Command.com... Press any key");
        get_key();
        show_status_message(" ");
    }
    return true;
}

}  // namespace

int run_selected(const dir_entry* entry) {
    if (is_directory_entry(entry)) {
        beep();
        show_status_message("Cannot EXECUTE a sub-directory!  Press any key");
        get_key();
        show_status_message("");
        return BROWSE_STAY;
    }
    bool program = extension_is(entry, "COM") || extension_is(entry, "EXE");
    bool batch = extension_is(entry, "BAT") && safe_command_word(entry->base);
    if (!program && !batch) {
        not_executable();
        return BROWSE_STAY;
    }
    WorkingDirectory directory;
    if (!entered(directory)) return BROWSE_STAY;
    if (!(program ? run_program(entry) : run_batch(entry))) return BROWSE_STAY;
    cursor_show(0);
    dos_console_write("\nPress any key ...");
    get_key();
    child_screen_close();
    return BROWSE_STAY;
}
