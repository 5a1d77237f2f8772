#ifndef INPUT_DRIVER_PROGRAMS_H
#define INPUT_DRIVER_PROGRAMS_H

// The programs under test, started by the plan. Each run writes, in the
// case's folder, stdout-RUN.txt and stderr-RUN.txt, starts with
// STROVEN_READY set to ready-RUN, and at the end gets exit-RUN.txt:
// "exit N", "signal N", or "killed" for a run the plan killed.

#include <functional>
#include <string>
#include <vector>

struct ProgramRun {
    std::string name;
    long pid;
    bool ended;
    bool killed;  // by the plan's kill, or because it outlived its stop
    bool stallable;
    int status;
};

class Programs {
public:
    Programs(const std::string &folder, const std::string &search_path);
    // Starts PROGRAM, found in the search path, with the arguments (and
    // STROVEN_SCRIPT=script unless that is empty), tells started its process
    // id at once, and waits until the library is ready or the run has ended.
    // False with an error when it cannot start. Unprivileged: run as the
    // system's service runs it, a user of its own (UNPRIVILEGED_UID) in the
    // input and uinput groups alone, with no capabilities and no way to
    // gain any (PR_SET_NO_NEW_PRIVS); the devices there are now get those
    // groups first, as the udev rules give them. Stallable: with the shim
    // stall_wait.so (found beside the programs) preloaded, which holds the
    // program after each wait that returns a stroke while the run's stall
    // file (FOLDER/stall-RUN) exists.
    bool start(const std::string &program, const std::string &run, const std::vector<std::string> &arguments,
               const std::string &script, bool unprivileged, bool stallable,
               const std::function<void(long)> &started, std::string &error);
    // Makes or removes the stall file of a stallable run.
    bool stall(const std::string &run, bool on, std::string &error);
    // Waits until the run has taken every stroke the library queued for it
    // (caught_up.cpp); false after the limit.
    bool caught_up(const std::string &run, std::string &error);
    // Signals the run (SIGTERM, SIGINT, SIGHUP or SIGKILL) and waits for its end; false when it
    // does not end within the limit (it is then killed).
    bool stop(const std::string &run, int signal_number, std::string &error);
    // Waits until the run ends by itself; false after the limit.
    bool wait(const std::string &run, std::string &error);
    // Stops every run still going, in the order they started.
    bool stop_all(std::string &error);
    void write_exits() const;
    const ProgramRun *find(const std::string &run) const;

private:
    ProgramRun *running(const std::string &run, std::string &error);
    bool await_end(ProgramRun &run, int limit_ms);
    std::string found(const std::string &file) const;
    std::string stall_file(const std::string &run) const;

    std::string folder_;
    std::vector<std::string> search_;
    std::vector<ProgramRun> runs_;
};

#endif
