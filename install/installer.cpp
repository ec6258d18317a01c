// The installer's steps, in order: the banner, one key, the directory, the
// copy and the closing lines.
#include "install/install.h"
#include "platform/dos/dos.h"

namespace {

constexpr char INSTALL_DIRECTORY[] = "c:\\kestle";
constexpr char COPY_COMMAND[] = "copy a:\\*.* c:\\kestle";

void print(const char* text) {
    dos_console_write(text);
}

void print_times(const char* text, int times) {
    for (int i = 0; i < times; ++i) print(text);
}

void explain_directory_failure() {
    dos_console_output(7);
    print("\nUnable to create sub-directory ...");
    print("\nPossible causes ...");
    print("\n\tKESTLE sub-directory already exists.");
    print("\n\tKESTLE66 program file already exists.");
    print("\n\tCorrect the problem and try again ...");
    print("\n\n\nAborting Hard Disk Installation ");
}

}  // namespace

int install_main() {
    // 26 line breaks scroll whatever a 25-line screen showed out of sight.
    print_times("\n", 26);
    print("\n-------------------- KESTLE HARD DISK INSTALLATION ------------------");
    print("\n.\n   Insert your Kestle distribution diskette into DRIVE A: ...");
    print("\n.\nPress any key TO DO INSTALLATION or <CTRL-C> to ABORT...");
    dos_console_input();

    print("\n.\nCreating 'KESTLE' sub-directory on DRIVE C: ....");
    if (dos_make_directory(INSTALL_DIRECTORY) != 0) {
        explain_directory_failure();
        return 0;
    }

    print_times("\n.", 11);
    print("\n\nCopying distribution files ... Please wait\n");
    // The copy reports each file and any failure itself; its result changes nothing here.
    dos_system(COPY_COMMAND);

    print("\n.\n.\nKestle Hard Disk Installation completed!");
    print("\n.\nTo start Kestle, change to the 'KESTLE' sub-directory, and ");
    print("\n.\ttype GO and press <ENTER>.");
    print_times("\n.\n", 9);
    print("\n-END-");
    return 0;
}
