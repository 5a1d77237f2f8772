// One lockswap per machine on Linux. The machine-wide marker is an abstract
// socket, which any user may take first; so the service first takes a lock
// in the folder its unit makes for it alone (SERVICE_FOLDER), which no other
// user can take, and then runs past a marker held by someone who could not
// capture anyway, leaving a note of that in its folder. A copy started by
// hand ends wherever the marker is held, and while the service runs
// without it (the note is there). Whatever keeps a copy from running is
// said in one line, naming the holder.
#include "service.h"

#include "copy_rules.h"
#include "private_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const char SERVICE_FOLDER[] = "/run/lockswap";
const int ANOTHER_COPY_EXIT = 1;
const int NO_CAPTURE_EXIT = 75;

namespace {

const char LOCK_NAME[] = "/lock";
// There while the service runs without the machine-wide marker.
const char UNMARKED_NAME[] = "/unmarked";
// Supplementary groups looked at; the service has two.
const int MOST_GROUPS = 64;

std::string user_name(unsigned long uid)
{
    passwd entry;
    passwd *found = nullptr;
    char buffer[1024];
    if (getpwuid_r(static_cast<uid_t>(uid), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        return found->pw_name;
    return std::to_string(uid);
}

void say(const std::string &line)
{
    std::fprintf(stderr, "lockswap: %s\n", line.c_str());
    std::fflush(stderr);
}

// Where this process stands to the service's folder: it is the service
// (the folder is its own), or it was started by hand while the service
// runs without the machine-wide marker (the note is there), or neither.
enum class Folder { NONE, OURS, UNMARKED_SERVICE };

Folder service_folder_state(const char *folder, unsigned long &owner)
{
    struct stat status;
    if (folder == nullptr || *folder == '\0' || lstat(folder, &status) != 0)
        return Folder::NONE;
    owner = status.st_uid;
    if (S_ISDIR(status.st_mode) && status.st_uid == geteuid())
        return Folder::OURS;
    std::string note = std::string(folder) + UNMARKED_NAME;
    return lstat(note.c_str(), &status) == 0 ? Folder::UNMARKED_SERVICE : Folder::NONE;
}

// The note that the service runs without the marker, for copies started
// by hand to see.
void leave_unmarked_note(const char *folder)
{
    std::string why;
    intptr_t fd = open_private_file((std::string(folder) + UNMARKED_NAME).c_str(), PrivateWrite::replace, why);
    if (fd >= 0)
        close_private_file(fd);
}

// The lock no other user can take first: false (said why) when another copy
// of the service holds it or it cannot be made.
bool take_service_lock(const char *folder, long &lock)
{
    std::string path = std::string(folder) + LOCK_NAME;
    std::string why;
    intptr_t fd = open_private_file(path.c_str(), PrivateWrite::append, why);
    if (fd < 0) {
        say("cannot take the service's lock " + path + ": " + why);
        return false;
    }
    if (flock(static_cast<int>(fd), LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close_private_file(fd);
        say(error == EWOULDBLOCK ? "another copy runs as the service: it holds " + path
                                 : "cannot lock " + path + ": " + std::strerror(error));
        return false;
    }
    lock = static_cast<long>(fd);
    return true;
}

// The groups this process was given to capture with (the service's input
// and uinput), its own primary group aside.
unsigned int capture_groups(unsigned long (&needed)[MOST_GROUPS])
{
    gid_t groups[MOST_GROUPS];
    int count = getgroups(MOST_GROUPS, groups);
    unsigned int kept = 0;
    for (int i = 0; i < count; ++i) {
        if (groups[i] != getegid())
            needed[kept++] = groups[i];
    }
    return kept;
}

// The marker is taken: true when this copy may go on all the same.
bool run_past_holder(bool as_service, const char *guid)
{
    InstanceHolder holder = find_instance_holder(guid);
    unsigned long needed[MOST_GROUPS];
    unsigned int needed_count = capture_groups(needed);
    bool may_capture = holder_may_capture(holder, needed, needed_count);
    std::string who = holder_text(holder, holder.known ? user_name(holder.uid).c_str() : nullptr);
    if (holder_stops_copy(as_service, may_capture)) {
        say("another copy runs: the single-copy marker is held by " + who);
        return false;
    }
    say("the single-copy marker is held by " + who + ", who cannot capture; running as the service without it");
    return true;
}

} // namespace

bool take_single_copy(SingleCopy &copy, const char *service_folder, const char *guid)
{
    copy.marker = nullptr;
    copy.service_lock = -1;
    unsigned long owner = 0;
    Folder folder = service_folder_state(service_folder, owner);
    if (folder == Folder::UNMARKED_SERVICE) {
        say("another copy runs: the service, as user " + user_name(owner) + ", without the single-copy marker (" +
            service_folder + UNMARKED_NAME + ")");
        return false;
    }
    bool as_service = folder == Folder::OURS;
    if (as_service && !take_service_lock(service_folder, copy.service_lock))
        return false;
    copy.marker = create_instance_mutex(guid);
    if (copy.marker == nullptr) {
        if (!run_past_holder(as_service, guid)) {
            release_single_copy(copy);
            return false;
        }
        leave_unmarked_note(service_folder);
    }
    return true;
}

void release_single_copy(SingleCopy &copy)
{
    close_instance_mutex(copy.marker);
    copy.marker = nullptr;
    if (copy.service_lock >= 0)
        close_private_file(static_cast<intptr_t>(copy.service_lock));
    copy.service_lock = -1;
}
