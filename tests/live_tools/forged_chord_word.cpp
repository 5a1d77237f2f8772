// forged_chord_word: sends every live capture on the library the panic
// chord's word between programs (live/linux/chord_relay.h) with no proof
// that would count: no descriptor, the descriptor of /dev/null, and an
// O_PATH descriptor of an input event node (which anyone may open, with no
// right to read it). None of them may end a capture. Prints how many it
// sent to how many captures.

#include "live/linux/chord_relay_rules.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> captures()
{
    std::vector<std::string> names;
    std::ifstream list("/proc/self/net/unix");
    std::string line, name;
    while (std::getline(list, line)) {
        if (chord_relay_of_line(line.data(), line.size(), name))
            names.push_back(name);
    }
    return names;
}

std::string first_event_node()
{
    std::string found;
    if (DIR *dir = opendir("/dev/input")) {
        while (dirent *entry = readdir(dir)) {
            if (std::strncmp(entry->d_name, "event", 5) == 0)
                found = std::string("/dev/input/") + entry->d_name;
        }
        closedir(dir);
    }
    return found;
}

bool send_word(int sender, const std::string &name, int fd)
{
    ChordWord word;
    make_chord_word(word, name, fd);
    return sendmsg(sender, &word.message, 0) == 1;
}

} // namespace

int main()
{
    int sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    std::string node = first_event_node();
    int path_fd = node.empty() ? -1 : open(node.c_str(), O_PATH | O_CLOEXEC);
    if (sender < 0 || null_fd < 0 || path_fd < 0) {
        std::perror("forged_chord_word: cannot make its socket or descriptors");
        return 1;
    }
    std::vector<std::string> names = captures();
    int sent = 0;
    for (const std::string &name : names) {
        for (int fd : {-1, null_fd, path_fd})
            sent += send_word(sender, name, fd) ? 1 : 0;
    }
    std::printf("sent %d forged words to %zu captures\n", sent, names.size());
    return 0;
}
