// Notices: a window of a few centred lines over whatever is on the screen,
// for what the program must tell or ask outside any one screen (a catalogue
// in use elsewhere, one that cannot be written, work found interrupted).
// 56 x 7 with a shadow and a double border, black on white, like the
// catalogue's creation dialog.
#pragma once

// A beep, the lines (null ones left out; a line too long shows its end), and
// a key; the window goes again. Without memory for the window the first line
// is shown in the status box instead.
void show_notice(const char* first, const char* second, const char* third = nullptr);
// The same asking a question in the last line: true for Y or y, false for N
// or n; other keys beep.
bool ask_notice(const char* first, const char* second, const char* question);
