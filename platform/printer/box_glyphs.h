// The box-drawing, block and shade characters of code page 437 (B0h-DFh)
// drawn as lines and areas that meet their neighbours, whatever the font.
#pragma once

#include <cairo.h>

#include <cstdint>

// Draws `byte` in the cell at (x, top), `width` x `height` points, in the
// current source colour (bold lines when `bold`); false, drawing nothing,
// for a byte that is not one of them.
bool lpt_draw_box_glyph(cairo_t* cr, uint8_t byte, double x, double top, double width, double height,
                        bool bold);
