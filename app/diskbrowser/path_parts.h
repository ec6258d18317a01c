// DOS paths taken apart and put together again, as the disk browser builds
// the paths of its listing, its file operations and its programs.
//
//   "A:\UTIL\TOOL.COM"  drive "A:", directory "\UTIL\", name "TOOL", extension ".COM"
//
// The directory keeps its trailing backslash and the extension its dot; the
// extension begins at the last dot of the last component.
#pragma once

#include <string>

struct PathParts {
    std::string drive;
    std::string directory;
    std::string name;
    std::string extension;
};

PathParts split_path(const std::string& path);
// The parts joined: a backslash after a directory that lacks one, a dot
// before an extension that lacks one.
std::string make_path(const PathParts& parts);
// Whether two DOS paths name the same place without regard to case or to the
// kind of slash.
bool same_dos_path(const std::string& a, const std::string& b);
