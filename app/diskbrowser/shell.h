// The DOS shell: the command interpreter run interactively until the user
// types EXIT.
#pragma once

// The main menu's "    Dos Shell ": the main screens are taken away, the
// shell runs on a cleared screen, and the main screens are rebuilt.
void command_shell();
// The shell run itself: the EXIT hint, the command "command" through the
// command processor, and a message when it could not be run.
void run_command_interpreter();
