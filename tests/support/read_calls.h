// The read calls this process has made so far, as the kernel counts them
// (/proc/self/io "syscr"); -1 when it cannot be read. Tests compare two
// counts to show how many reads an operation takes.
#pragma once

#include <fstream>
#include <string>

inline long long read_calls() {
    std::ifstream io("/proc/self/io");
    std::string name;
    long long number = 0;
    while (io >> name >> number)
        if (name == "syscr:") return number;
    return -1;
}
