// Running host programs on behalf of DOS (shared by exec and the command processor).
#pragma once

#include <string>
#include <vector>

// The host directory of the DOS current directory ("" when it has none, as on an image).
std::string current_host_directory();

// Runs a host program (searched in PATH when it has no slash) with its argument
// vector in the DOS current directory, the terminal handed over. 0 with the
// exit code, or a DOS error when it cannot be started.
int run_host_program(const std::string& program, const std::vector<std::string>& arguments, int* exit_code);
