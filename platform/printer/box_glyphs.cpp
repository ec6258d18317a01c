#include "platform/printer/box_glyphs.h"

#include <array>

namespace {

// The arms of a box-drawing character from the cell's centre to its edges:
// 0 none, 1 single line, 2 double line; up, right, down, left.
struct Arms {
    uint8_t up, right, down, left;
};

// B3h-DAh in order.
constexpr std::array<Arms, 0xDA - 0xB3 + 1> kBoxes = {{
    {1, 0, 1, 0},  // B3 │
    {1, 0, 1, 1},  // B4 ┤
    {1, 0, 1, 2},  // B5 ╡
    {2, 0, 2, 1},  // B6 ╢
    {0, 0, 2, 1},  // B7 ╖
    {0, 0, 1, 2},  // B8 ╕
    {2, 0, 2, 2},  // B9 ╣
    {2, 0, 2, 0},  // BA ║
    {0, 0, 2, 2},  // BB ╗
    {2, 0, 0, 2},  // BC ╝
    {2, 0, 0, 1},  // BD ╜
    {1, 0, 0, 2},  // BE ╛
    {0, 0, 1, 1},  // BF ┐
    {1, 1, 0, 0},  // C0 └
    {1, 1, 0, 1},  // C1 ┴
    {0, 1, 1, 1},  // C2 ┬
    {1, 1, 1, 0},  // C3 ├
    {0, 1, 0, 1},  // C4 ─
    {1, 1, 1, 1},  // C5 ┼
    {1, 2, 1, 0},  // C6 ╞
    {2, 1, 2, 0},  // C7 ╟
    {2, 2, 0, 0},  // C8 ╚
    {0, 2, 2, 0},  // C9 ╔
    {2, 2, 0, 2},  // CA ╩
    {0, 2, 2, 2},  // CB ╦
    {2, 2, 2, 0},  // CC ╠
    {0, 2, 0, 2},  // CD ═
    {2, 2, 2, 2},  // CE ╬
    {1, 2, 0, 2},  // CF ╧
    {2, 1, 0, 1},  // D0 ╨
    {0, 2, 1, 2},  // D1 ╤
    {0, 1, 2, 1},  // D2 ╥
    {2, 1, 0, 0},  // D3 ╙
    {1, 2, 0, 0},  // D4 ╘
    {0, 2, 1, 0},  // D5 ╒
    {0, 1, 2, 0},  // D6 ╓
    {2, 1, 2, 1},  // D7 ╫
    {1, 2, 1, 2},  // D8 ╪
    {1, 0, 0, 1},  // D9 ┘
    {0, 1, 1, 0},  // DA ┌
}};

void draw_arms(cairo_t* cr, Arms arms, double x, double top, double width, double height, bool bold) {
    double cx = x + width / 2, cy = top + height / 2;
    double gap = height / 10;  // half the distance between the strokes of a double line
    cairo_set_line_width(cr, bold ? 1.1 : 0.7);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    auto vertical = [&](uint8_t kind, double from, double to) {
        if (kind == 1) {
            cairo_move_to(cr, cx, from);
            cairo_line_to(cr, cx, to);
        } else if (kind == 2) {
            for (double dx : {-gap, gap}) {
                cairo_move_to(cr, cx + dx, from);
                cairo_line_to(cr, cx + dx, to);
            }
        }
    };
    auto horizontal = [&](uint8_t kind, double from, double to) {
        if (kind == 1) {
            cairo_move_to(cr, from, cy);
            cairo_line_to(cr, to, cy);
        } else if (kind == 2) {
            for (double dy : {-gap, gap}) {
                cairo_move_to(cr, from, cy + dy);
                cairo_line_to(cr, to, cy + dy);
            }
        }
    };
    vertical(arms.up, top, cy);
    vertical(arms.down, cy, top + height);
    horizontal(arms.left, x, cx);
    horizontal(arms.right, cx, x + width);
    cairo_stroke(cr);
}

}  // namespace

bool lpt_draw_box_glyph(cairo_t* cr, uint8_t byte, double x, double top, double width, double height,
                        bool bold) {
    if (byte >= 0xB3 && byte <= 0xDA) {
        draw_arms(cr, kBoxes[byte - 0xB3u], x, top, width, height, bold);
        return true;
    }
    double half_w = width / 2, half_h = height / 2;
    switch (byte) {
        case 0xB0:  // ░ ▒ ▓: shades as grey
        case 0xB1:
        case 0xB2: {
            cairo_save(cr);
            cairo_rectangle(cr, x, top, width, height);
            cairo_clip(cr);
            cairo_paint_with_alpha(cr, (byte - 0xB0 + 1) * 0.25);
            cairo_restore(cr);
            return true;
        }
        case 0xDB:  // █
            cairo_rectangle(cr, x, top, width, height);
            break;
        case 0xDC:  // ▄
            cairo_rectangle(cr, x, top + half_h, width, half_h);
            break;
        case 0xDD:  // ▌
            cairo_rectangle(cr, x, top, half_w, height);
            break;
        case 0xDE:  // ▐
            cairo_rectangle(cr, x + half_w, top, half_w, height);
            break;
        case 0xDF:  // ▀
            cairo_rectangle(cr, x, top, width, half_h);
            break;
        default:
            return false;
    }
    cairo_fill(cr);
    return true;
}
