// The DOS shell: the command interpreter run interactively until the user
// types EXIT.
//
// No file of this name: the header gathers app/diskbrowser/child_screen.cpp
// (the browser's F8, around the screen it covers) and
// app/diskbrowser/command_shell.cpp (running the interpreter).
#pragma once

// The browser's F8: the shell in front of a blank full-screen window; the
// listing is there again afterwards.
void browser_command_shell();
// The shell run itself: the EXIT hint, the command "command" through the
// command processor, and a message when it could not be run.
void run_command_interpreter();
