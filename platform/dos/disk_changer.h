// A drive mapping that names several diskette images: the disk changer.
//
// KESTLE_DRIVE_<letter> (or dos_map_drive) may name
//   - one host path: a directory, an image file or a device, as always;
//   - several images separated by ':' ("box/games-01.imd:box/games-02.td0");
//     a value that names an existing path as a whole is that one path, even
//     when it holds a ':';
//   - a playlist: a file whose name ends in ".m3u" or ".m3u8" (either case),
//     or whose first line is "#EXTM3U": one image path a line, relative to
//     the playlist's own directory; blank lines and lines beginning with '#'
//     are passed over, a carriage return before the line feed is dropped.
// The first image is in the drive at first; Ctrl-F4 puts the next one in
// (after the last, the first again), Ctrl-Shift-F4 the previous one.
#pragma once

#include <string>
#include <vector>

// The host paths a mapping value names, in order; empty for an empty value
// or a playlist that cannot be read or lists nothing.
std::vector<std::string> diskette_list(const std::string& value);

// The title that shows which diskette is in a drive: "A: games-07.imd (7/52)"
// (the image's file name without its directories; `place` counts from 0).
std::string diskette_title(char letter, const std::string& image, size_t place, size_t count);
