// The program's own texts: written in the sources as UTF-8 ("┤ ERROR ERROR ├"),
// put into cells, files and printer bytes as code page 437.
#pragma once

// The CP437 form of a UTF-8 text, converted at its first use and kept for the
// rest of the run: the pointer stays valid until the program ends. Any thread.
const char* cp437(const char* utf8);
