#include "programs.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

const int READY_LIMIT_MS = 60000;
const int END_LIMIT_MS = 30000;
const int POLL_MS = 5;

// The test machine has no user database: an unprivileged run's numbers.
const uid_t UNPRIVILEGED_UID = 1000;
const gid_t INPUT_GID = 101, UINPUT_GID = 102;

bool exists(const std::string &path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

const char STALL_SHIM[] = "stall_wait.so";
const char STALL_FILE_VARIABLE[] = "INPUT_DRIVER_STALL_FILE";

// The environment of a program under test: the driver's, without settings
// of the stand-in library (it captures live unless given a script), with
// its ready file; a stallable one's with the shim and its stall file.
std::vector<std::string> program_environment(const std::string &ready, const std::string &script,
                                             const std::string &shim, const std::string &stall_file)
{
    std::vector<std::string> variables;
    for (char **variable = environ; *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, "STROVEN_", 8) != 0)
            variables.push_back(*variable);
    }
    variables.push_back("STROVEN_READY=" + ready);
    if (!script.empty())
        variables.push_back("STROVEN_SCRIPT=" + script);
    if (!shim.empty()) {
        variables.push_back("LD_PRELOAD=" + shim);
        variables.push_back(std::string(STALL_FILE_VARIABLE) + "=" + stall_file);
    }
    return variables;
}

// In the child: the signals as a program started from a terminal has them,
// whatever the driver was started with (a shell leaves SIGINT ignored in a
// background job), so that a case's SIGINT is the Ctrl+C of a terminal.
void reset_signals()
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        std::signal(signal_number, SIG_DFL);
}

// What the udev rules do on a real system: the event nodes to the input
// group, /dev/uinput to the uinput group, each readable and writable by its
// group alone.
void give_devices_to_groups()
{
    if (chown("/dev/uinput", 0, UINPUT_GID) == 0)
        chmod("/dev/uinput", 0660);
    DIR *folder = opendir("/dev/input");
    if (folder == nullptr)
        return;
    while (dirent *entry = readdir(folder)) {
        std::string node = std::string("/dev/input/") + entry->d_name;
        if (std::strncmp(entry->d_name, "event", 5) == 0 && chown(node.c_str(), 0, INPUT_GID) == 0)
            chmod(node.c_str(), 0660);
    }
    closedir(folder);
}

// In the child: the service's user, groups and (no) capabilities.
bool drop_privileges()
{
    const gid_t groups[] = {INPUT_GID, UINPUT_GID};
    for (int capability = 0; capability <= CAP_LAST_CAP; ++capability)
        prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
    // setuid from root to another user clears every capability set.
    return setgroups(2, groups) == 0 && setgid(UNPRIVILEGED_UID) == 0 && setuid(UNPRIVILEGED_UID) == 0 &&
           prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && setuid(0) != 0;
}

} // namespace

Programs::Programs(const std::string &folder, const std::string &search_path) : folder_(folder)
{
    std::size_t start = 0;
    for (;;) {
        std::size_t colon = search_path.find(':', start);
        search_.push_back(search_path.substr(start, colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
}

std::string Programs::found(const std::string &file) const
{
    for (const std::string &folder : search_) {
        if (!folder.empty() && exists(folder + "/" + file))
            return folder + "/" + file;
    }
    return "";
}

std::string Programs::stall_file(const std::string &run) const
{
    return folder_ + "/stall-" + run;
}

bool Programs::start(const std::string &program, const std::string &run, const std::vector<std::string> &arguments,
                     const std::string &script, bool unprivileged, bool stallable,
                     const std::function<void(long)> &started, std::string &error)
{
    if (find(run) != nullptr) {
        error = "run '" + run + "' started twice";
        return false;
    }
    std::string path = found(program), shim = stallable ? found(STALL_SHIM) : "";
    if (path.empty() || (stallable && shim.empty())) {
        error = "no " + (path.empty() ? "program '" + program + "'" : std::string(STALL_SHIM)) + " in the search path";
        return false;
    }
    unlink(stall_file(run).c_str());
    // An unprivileged run cannot write in the work folder (the host's):
    // its ready file goes into the machine's own /tmp.
    std::string ready = (unprivileged ? std::string("/tmp") : folder_) + "/ready-" + run;
    if (unprivileged)
        give_devices_to_groups();
    std::vector<std::string> words(1, path);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    std::vector<std::string> variables = program_environment(ready, script, shim, stall_file(run));
    std::vector<char *> envp;
    for (std::string &variable : variables)
        envp.push_back(&variable[0]);
    envp.push_back(nullptr);
    std::string out = folder_ + "/stdout-" + run + ".txt", err = folder_ + "/stderr-" + run + ".txt";
    unlink(ready.c_str());
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out_fd < 0 || err_fd < 0 || dup2(in, 0) < 0 || dup2(out_fd, 1) < 0 ||
            dup2(err_fd, 2) < 0 || chdir(folder_.c_str()) != 0 || (unprivileged && !drop_privileges()))
            _exit(126);
        reset_signals();
        execve(path.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    started(static_cast<long>(pid));
    runs_.push_back({run, static_cast<long>(pid), false, false, stallable, 0});
    for (int waited = 0; waited < READY_LIMIT_MS; waited += POLL_MS) {
        if (exists(ready) || await_end(runs_.back(), 0))
            return true;
        usleep(POLL_MS * 1000);
    }
    error = "run '" + run + "' was not ready after " + std::to_string(READY_LIMIT_MS / 1000) + " s";
    return false;
}

bool Programs::await_end(ProgramRun &run, int limit_ms)
{
    for (int waited = 0; !run.ended; waited += POLL_MS) {
        int status = 0;
        if (waitpid(static_cast<pid_t>(run.pid), &status, WNOHANG) == run.pid) {
            run.ended = true;
            run.status = status;
            break;
        }
        if (waited >= limit_ms)
            break;
        usleep(POLL_MS * 1000);
    }
    return run.ended;
}

ProgramRun *Programs::running(const std::string &name, std::string &error)
{
    for (ProgramRun &run : runs_) {
        if (run.name == name) {
            if (!run.ended && !await_end(run, 0))
                return &run;
            error = "run '" + name + "' had ended already";
            return nullptr;
        }
    }
    error = "no run '" + name + "' started";
    return nullptr;
}

bool Programs::stop(const std::string &name, int signal_number, std::string &error)
{
    ProgramRun *run = running(name, error);
    if (run == nullptr)
        return false;
    if (run->stallable)
        unlink(stall_file(name).c_str());  // a stalled program could not take its signal's end
    kill(static_cast<pid_t>(run->pid), signal_number);
    run->killed = signal_number == SIGKILL;
    if (await_end(*run, END_LIMIT_MS))
        return true;
    kill(static_cast<pid_t>(run->pid), SIGKILL);
    await_end(*run, END_LIMIT_MS);
    run->killed = true;
    error = "run '" + name + "' did not end on signal " + std::to_string(signal_number);
    return false;
}

bool Programs::stall(const std::string &name, bool on, std::string &error)
{
    ProgramRun *run = running(name, error);
    if (run == nullptr)
        return false;
    if (!run->stallable) {
        error = "run '" + name + "' was not started stallable";
        return false;
    }
    std::string file = stall_file(name);
    int fd = on ? open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    if (on ? fd < 0 : unlink(file.c_str()) != 0) {
        error = "cannot " + std::string(on ? "make " : "remove ") + file + ": " + std::strerror(errno);
        return false;
    }
    if (fd >= 0)
        close(fd);
    return true;
}

bool Programs::wait(const std::string &name, std::string &error)
{
    ProgramRun *run = running(name, error);
    if (run == nullptr) {
        // One that has ended by itself already (a short playback) is what
        // the wait is for.
        const ProgramRun *known = find(name);
        return known != nullptr && known->ended && !known->killed;
    }
    if (await_end(*run, END_LIMIT_MS))
        return true;
    error = "run '" + name + "' did not end by itself within " + std::to_string(END_LIMIT_MS / 1000) + " s";
    return false;
}

bool Programs::stop_all(std::string &error)
{
    bool all = true;
    for (ProgramRun &run : runs_) {
        std::string problem;
        if (!run.ended && !await_end(run, 0) && !stop(run.name, SIGTERM, problem)) {
            error += (error.empty() ? "" : "; ") + problem;
            all = false;
        }
    }
    return all;
}

void Programs::write_exits() const
{
    for (const ProgramRun &run : runs_) {
        FILE *file = std::fopen((folder_ + "/exit-" + run.name + ".txt").c_str(), "w");
        if (file == nullptr)
            continue;
        if (run.killed)
            std::fprintf(file, "killed\n");
        else if (WIFSIGNALED(run.status))
            std::fprintf(file, "signal %d\n", WTERMSIG(run.status));
        else
            std::fprintf(file, "exit %d\n", WEXITSTATUS(run.status));
        std::fclose(file);
    }
}

const ProgramRun *Programs::find(const std::string &name) const
{
    for (const ProgramRun &run : runs_) {
        if (run.name == name)
            return &run;
    }
    return nullptr;
}
