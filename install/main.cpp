// install, the hard-disk installer, on the user's terminal.
#include "install/install.h"
#include "platform/dos/dos.h"
#include "platform/terminal/terminal.h"

int main() {
    terminal_start_console();
    dos_boot();
    return install_main();
}
