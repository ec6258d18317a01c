// The selection prompts asked before a report or a label run: the value is
// typed in the "Report Selection Criteria" window and returned in the
// caller's buffer, which must hold the prompt's width and a NUL. A blank
// value means "all". Each returns 0 when the value was accepted and -1 for
// Esc (the buffer then holds what was typed, possibly nothing).
#pragma once

int prompt_number(char* buffer, const char* text);  // 3 digits
int prompt_disk_number(char* buffer);               // 3 digits
int prompt_filename(char* buffer);                  // 12
int prompt_category(char* buffer);                  // 15
int prompt_subject(char* buffer);                   // 15
int prompt_title(char* buffer);                     // 30
int prompt_label_date(char* buffer);                // 8: blank, or MO/DA/YR in full
