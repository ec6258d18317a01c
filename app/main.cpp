// kestle66, the catalogue manager, on the user's terminal.
#include "app/frame/kestle.h"
#include "platform/dos/dos.h"
#include "platform/printer/documents.h"
#include "platform/terminal/terminal.h"

int main() {
    lpt_attach();
    terminal_start();
    dos_boot();
    return kestle_main();
}
