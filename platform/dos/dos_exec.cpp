// Running host programs for DOS: load and execute (4Bh) gives the child the
// user's terminal, starts it in the DOS current directory and waits for it.
#include "platform/dos/dos_exec.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/bios/backend.h"
#include "platform/bios/cp437.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

std::string current_host_directory() {
    ParsedPath parsed;
    if (parse_path(".", &parsed) != 0) return "";
    int error = 0;
    Drive* drive = drive_of(parsed.drive, &error);
    std::string host;
    if (!drive || drive->host_path(parsed.path, &host) != 0) return "";
    return host;
}

int run_host_program(const std::string& program, const std::vector<std::string>& arguments, int* exit_code) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::string directory = current_host_directory();

    // A pipe that closes on a successful exec tells a start failure from an exit.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return DOSERR_NOT_ENOUGH_MEMORY;
    if (backend().suspend) backend().suspend();
    struct sigaction ignore = {}, saved_int, saved_quit;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &saved_int);  // Ctrl-C belongs to the child while it runs
    sigaction(SIGQUIT, &ignore, &saved_quit);
    pid_t child = fork();
    if (child == 0) {
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        // A directory the host cannot enter leaves the child where the program is.
        if (!directory.empty() && chdir(directory.c_str()) != 0) directory.clear();
        execvp(program.c_str(), argv.data());
        int error = errno;
        ssize_t ignored = write(report[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    close(report[1]);
    int result = DOSERR_NONE;
    if (child < 0) {
        result = DOSERR_NOT_ENOUGH_MEMORY;
    } else {
        int start_error = 0;
        ssize_t got;
        do got = read(report[0], &start_error, sizeof start_error);
        while (got < 0 && errno == EINTR);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (got == sizeof start_error)
            result = start_error == ENOENT || start_error == ENOTDIR ? DOSERR_FILE_NOT_FOUND
                                                                     : DOSERR_ACCESS_DENIED;
        else
            *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    close(report[0]);
    sigaction(SIGINT, &saved_int, nullptr);
    sigaction(SIGQUIT, &saved_quit, nullptr);
    if (backend().resume) backend().resume();
    return result;
}

int dos_exec(const char* program, const char* const* argv, int* exit_code) {
    char host[4096];
    if (int error = dos_host_path(program, host, sizeof host)) return error;
    struct stat st;
    if (stat(host, &st) != 0 || S_ISDIR(st.st_mode)) return DOSERR_FILE_NOT_FOUND;
    std::vector<std::string> arguments;
    arguments.push_back(host);
    for (int i = 1; argv && argv[0] && argv[i]; ++i) arguments.push_back(cp437_to_utf8(argv[i]));
    *exit_code = 0;
    return run_host_program(host, arguments, exit_code);
}
