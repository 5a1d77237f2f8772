// count_input_devices (Linux): prints how many input devices the kernel has
// (the /dev/input/event* nodes), once a second, four times, the first after
// a second (devices come and go in the moment after a program starts); the
// test machine's cases see from it that no device multiplies or stays behind.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <thread>

namespace {

const int TIMES = 4;

int count_event_nodes()
{
    DIR *folder = opendir("/dev/input");
    if (folder == nullptr)
        return 0;
    int count = 0;
    while (dirent *entry = readdir(folder))
        count += std::strncmp(entry->d_name, "event", 5) == 0 ? 1 : 0;
    closedir(folder);
    return count;
}

} // namespace

int main()
{
    for (int i = 0; i < TIMES; ++i) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::printf("%d\n", count_event_nodes());
        std::fflush(stdout);
    }
    return 0;
}
