// lpt-render: a raw LPT1 capture (KESTLE_PRINTER=LPT1.PRN, or any file of
// printer bytes) as a PDF, PNG pages or text, through the same interpreter
// and renderers as the emulated printer.
//
//   lpt-render [--type TYPE] INPUT OUTPUT
//
// TYPE is the printer type whose control strings the capture holds: 0 or
// epson (the default), 1 or brother, 2 or tandy, 3 or toshiba. INPUT "-" is
// standard input. OUTPUT's extension picks the format: .pdf, .txt, or .png
// (one file a page: NAME-001.png, NAME-002.png, ...). The whole capture is
// one document. Exit status 0, or 1 with a message on stderr.
#pragma once

int lpt_render_main(int argc, char** argv);
