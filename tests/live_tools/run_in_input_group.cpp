// run_in_input_group (Linux, the test machine): runs a program beside it as
// an ordinary user (nobody) who is in a group that owns the input devices
// there are now and /dev/uinput, as a desktop user in the input group is.
// Devices made after that keep the kernel's own mode (root's alone), as
// they do on a desktop until udev has given them their group: the library
// must not stumble on its own. The current folder is opened to all, so the
// program can write its ready file there.
//
//     run_in_input_group PROGRAM [ARGUMENT...]

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const gid_t INPUT_GROUP = 4242; // a number of the test's own: the guest has the host's /etc
const uid_t NOBODY = 65534;

bool give_to_group(const std::string &path)
{
    if (chown(path.c_str(), 0, INPUT_GROUP) == 0 && chmod(path.c_str(), 0660) == 0)
        return true;
    std::perror(path.c_str());
    return false;
}

std::string folder_of_this_program()
{
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    std::string text(path, static_cast<std::size_t>(length));
    return text.substr(0, text.rfind('/'));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("usage: run_in_input_group PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    bool given = give_to_group("/dev/uinput");
    if (DIR *folder = opendir("/dev/input")) {
        while (dirent *entry = readdir(folder)) {
            if (std::strncmp(entry->d_name, "event", 5) == 0)
                given = give_to_group(std::string("/dev/input/") + entry->d_name) && given;
        }
        closedir(folder);
    }
    if (!given || chmod(".", 01777) != 0 || setgroups(1, &INPUT_GROUP) != 0 || setgid(NOBODY) != 0 ||
        setuid(NOBODY) != 0) {
        std::perror("run_in_input_group");
        return 126;
    }
    std::string program = folder_of_this_program() + "/" + argv[1];
    std::vector<char *> arguments(argv + 1, argv + argc);
    arguments[0] = &program[0];
    arguments.push_back(nullptr);
    execv(program.c_str(), arguments.data());
    std::perror(program.c_str());
    return 127;
}
