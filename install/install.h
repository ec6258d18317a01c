// The hard-disk installer: makes the directory C:\KESTLE and copies the
// distribution diskette in drive A: into it with the command processor's
// copy, talking to the user on the DOS console.
//
// Exit statuses: 0 after a completed installation (whatever the copy did)
// and 0 after a failed directory creation, where nothing is copied. Ctrl-C at
// the key prompt ends the program through DOS's own break handling before
// anything is created (the installer sets no Ctrl-C trap).
#pragma once

// The whole program; its exit status.
int install_main();
