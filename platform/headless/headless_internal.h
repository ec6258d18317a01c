// Shared by the headless backend's files.
#pragma once

#include "platform/headless/headless.h"

// What runs right before {Ctrl-C} ends a program that has no Ctrl-C trap
// (null: nothing). headless_run's child reports.
void headless_set_interrupted_handler(void (*handler)());

// In a child process: the parent's capture file is the parent's; forget it
// without removing it.
void headless_forget_parent();
