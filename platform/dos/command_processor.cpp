// The command processor behind the library's system(): COMSPEC with "/c"
// when it is set and can be started, otherwise a small built-in one:
//   copy SOURCE [DESTINATION]   DOS paths, wildcards in the source's name,
//                               a directory or drive as destination
//   command                     an interactive host shell ($SHELL or /bin/sh)
//   NAME [ARGS]                 NAME.COM, NAME.EXE or NAME.BAT of the current
//                               directory (a batch file runs line by line)
//   anything else               handed to /bin/sh -c
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/bios/cp437.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/short_names.h"

namespace {

// Nesting limit for batch files: dos_system starts at depth 0 and each batch line runs one deeper,
// so batch_file refuses (status 1) from depth 8 on, which also ends a batch file that calls
// itself.
constexpr int kBatchDepth = 8;

// Splits on runs of spaces and tabs only, with no quoting; leading, trailing and repeated blanks
// give no empty words, so every word has at least one character, e.g. "  copy a  b" gives "copy",
// "a", "b".
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

void say(const std::string& text) {
    dos_console_write(text.c_str());
}

// False both for a path that does not exist and for one that is a file.
bool is_directory(const std::string& path) {
    uint16_t attributes = 0;
    return dos_get_attributes(path.c_str(), &attributes) == 0 && (attributes & DOS_ATTR_DIRECTORY);
}

// The directory part of a path, ending in "\" or ":" (or empty).
std::string directory_part(const std::string& path) {
    // Backslash, slash and the drive colon all count, e.g. "A:*.*" gives "A:" and "DIR\*.*" gives
    // "DIR\".
    size_t end = path.find_last_of("\\/:");
    return end == std::string::npos ? "" : path.substr(0, end + 1);
}

// With `append` the data goes to the end of an existing target instead of a new or truncated one.
// Returns 0 or the first DOS error; once the source is open, both handles are closed on every path
// out.
int copy_one(const std::string& source, const std::string& target, bool append) {
    int16_t in, out;
    if (int error = dos_open(source.c_str(), DOS_OPEN_READ, &in)) return error;
    int error =
        append ? dos_open(target.c_str(), DOS_OPEN_READ_WRITE, &out) : dos_create(target.c_str(), 0, &out);
    if (error) {
        dos_close(in);
        return error;
    }
    if (append) dos_seek(out, 0, DOS_SEEK_END, nullptr);
    std::vector<char> buffer(32768);
    for (;;) {
        uint16_t got = 0, put = 0;
        if ((error = dos_read(in, buffer.data(), static_cast<uint16_t>(buffer.size()), &got)) != 0 ||
            got == 0)
            break;
        if ((error = dos_write(out, buffer.data(), got, &put)) != 0) break;
        if (put < got) {
            error = DOSERR_WRITE_FAULT;  // the disk is full
            break;
        }
    }
    uint16_t date, time;
    // The source's date and time go only to a complete copy that was created fresh, not to a
    // joined target.
    if (!error && !append && dos_get_file_time(in, &date, &time) == 0) dos_set_file_time(out, date, time);
    dos_close(in);
    dos_close(out);
    return error;
}

// words[0] is the verb itself; returns 0 when at least one file was copied, else 1.
int copy_command(const std::vector<std::string>& words) {
    std::vector<std::string> paths;
    for (size_t i = 1; i < words.size(); ++i)
        if (words[i][0] != '/') paths.push_back(words[i]);  // switches such as /b or /v change nothing here
    if (paths.empty() || paths.size() > 2) {
        say("Invalid number of parameters\r\n");
        return 1;
    }
    std::string source = paths[0];
    // A bare drive or a directory as source means all its files: "B:" becomes "B:*.*", "GAMES"
    // becomes "GAMES\*.*".
    if (source.size() == 2 && source[1] == ':') source += "*.*";
    if (is_directory(source)) source += "\\*.*";
    // Without a destination files go into the current directory: "." becomes ".\" and a found
    // FOO.TXT is copied to ".\FOO.TXT".
    std::string target = paths.size() == 2 ? paths[1] : ".";
    bool into_directory = (target.size() == 2 && target[1] == ':') || target.back() == '\\' ||
                          target == "." || is_directory(target);
    // A drive or a path ending in "\" already works as a prefix, so only other directory names get
    // the backslash.
    if (into_directory && target.back() != '\\' && target.back() != ':') target += '\\';

    // Only a wildcard source has each copied name echoed.
    bool wildcard = source.find_first_of("*?") != std::string::npos;
    DosFindRecord found;
    int copied = 0;
    // Attributes 0 match normal files only, so hidden and system files and directories are not
    // copied.
    int error = dos_find_first(source.c_str(), 0, &found);
    if (error) {
        say("File not found - " + source + "\r\n");
        say("        0 file(s) copied\r\n");
        return 1;
    }
    // Found names carry no directory, so the pattern's own directory is put back in front of each.
    std::string from_directory = directory_part(source);
    do {
        std::string from = from_directory + found.name;
        std::string to = into_directory ? target + found.name : target;
        if (wildcard) say(dos_upper(from) + "\r\n");
        // Compares the two paths as written, with case folded.
        if (dos_upper(from) == dos_upper(to)) {
            say("File cannot be copied onto itself\r\n");
            break;
        }
        // Several sources onto one file are joined, as DOS does.
        if (int failure = copy_one(from, to, !into_directory && copied > 0)) {
            say("Error copying " + from + " (DOS error " + std::to_string(failure) + ")\r\n");
            break;
        }
        ++copied;
    } while (dos_find_next(&found) == 0);
    say("        " + std::to_string(copied) + " file(s) copied\r\n");
    return copied > 0 ? 0 : 1;
}

// An empty command starts the user's interactive shell; any other runs through /bin/sh -c whatever
// $SHELL says. Returns -1 when the host program cannot be started, else its exit code.
int host_shell(const std::string& command) {
    const char* shell = std::getenv("SHELL");
    std::string program = shell && *shell ? shell : "/bin/sh";
    std::vector<std::string> arguments{program};
    if (!command.empty()) arguments = {"/bin/sh", "-c", command};
    int exit_code = 0;
    int error = run_host_program(arguments[0], arguments, &exit_code);
    return error ? -1 : exit_code;
}

int run_line(const std::string& line, int depth);

// The whole file is read and closed before any line runs. Returns the status of the last line run
// (0 when none ran), or 1 at the depth limit or when the file cannot be opened.
int batch_file(const std::string& path, int depth) {
    int16_t handle;
    if (depth >= kBatchDepth || dos_open(path.c_str(), DOS_OPEN_READ, &handle) != 0) return 1;
    std::string text;
    char buffer[4096];
    uint16_t got;
    while (dos_read(handle, buffer, sizeof buffer, &got) == 0 && got > 0) text.append(buffer, got);
    dos_close(handle);
    int status = 0;
    size_t start = 0;
    while (start < text.size()) {
        // A CRLF ends the line at the CR; the LF then gives an empty line that the words check
        // passes over.
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // No batch line is echoed here, so a leading @ is simply dropped.
        if (!line.empty() && line[0] == '@') line.erase(0, 1);
        std::vector<std::string> words = words_of(line);
        if (words.empty()) continue;
        std::string verb = dos_upper(words[0]);
        if (verb == "REM" || (verb == "ECHO" && words.size() == 2 && dos_upper(words[1]) == "OFF")) continue;
        if (verb == "ECHO") {
            // The text after the first run of blanks, e.g. "ECHO Hello  world" prints "Hello
            // world" with its inner spacing; a bare ECHO prints an empty line.
            size_t text = line.find_first_not_of(" \t", line.find_first_of(" \t"));
            say((text == std::string::npos ? "" : line.substr(text)) + "\r\n");
            continue;
        }
        status = run_line(line, depth + 1);
    }
    return status;
}

// A program of the current directory by name: NAME.COM, NAME.EXE, NAME.BAT.
int run_by_name(const std::vector<std::string>& words, int depth, bool* found) {
    // A name ending in .COM, .EXE or .BAT is tried as it is, a name without extension as NAME.COM,
    // NAME.EXE, NAME.BAT in that order; any other extension gives no candidates, so *found ends
    // false and the line goes to the host shell.
    std::string name = words[0];
    std::string upper = dos_upper(name);
    std::vector<std::string> candidates;
    size_t dot = upper.rfind('.');
    std::string extension = dot == std::string::npos ? "" : upper.substr(dot);
    if (extension == ".COM" || extension == ".EXE" || extension == ".BAT")
        candidates.push_back(name);
    else if (extension.empty())
        candidates = {name + ".COM", name + ".EXE", name + ".BAT"};
    for (const std::string& candidate : candidates) {
        uint16_t attributes;
        if (dos_get_attributes(candidate.c_str(), &attributes) != 0 || (attributes & DOS_ATTR_DIRECTORY))
            continue;
        *found = true;
        if (dos_upper(candidate).ends_with(".BAT")) return batch_file(candidate, depth);
        std::vector<const char*> argv{candidate.c_str()};
        for (size_t i = 1; i < words.size(); ++i) argv.push_back(words[i].c_str());
        argv.push_back(nullptr);
        int exit_code = 0;
        return dos_exec(candidate.c_str(), argv.data(), &exit_code) == 0 ? exit_code : 1;
    }
    *found = false;
    return 0;
}

// COPY and a bare COMMAND are built in ("COMMAND /c x" is not), then a program of the current
// directory is tried, and only then the host shell, which gets the whole line converted from code
// page 437 to UTF-8.
int run_line(const std::string& line, int depth) {
    std::vector<std::string> words = words_of(line);
    if (words.empty()) return 0;
    std::string verb = dos_upper(words[0]);
    if (verb == "COPY") return copy_command(words);
    if (verb == "COMMAND" && words.size() == 1) return host_shell("");
    bool found = false;
    int status = run_by_name(words, depth, &found);
    if (found) return status;
    return host_shell(cp437_to_utf8(line));
}

}  // namespace

// A null command is an empty line; without COMSPEC it runs nothing and returns 0.
int dos_system(const char* command) {
    std::string line = command ? command : "";
    const char* comspec = std::getenv("COMSPEC");
    if (comspec && *comspec) {
        // COMSPEC names the interpreter by a DOS path or a host path.
        char host[4096];
        std::string program = comspec;
        // A value holding ':' or '\' is taken as a DOS path; when it cannot be converted, the
        // value is used unchanged as a host path.
        if (program.find_first_of(":\\") != std::string::npos &&
            dos_host_path(comspec, host, sizeof host) == 0)
            program = host;
        int exit_code = 0;
        if (run_host_program(program, {program, "/c", cp437_to_utf8(line)}, &exit_code) == 0)
            return exit_code;
        // A missing interpreter falls back to the built-in one, as to COMMAND.COM.
    }
    return run_line(line, 0);
}
