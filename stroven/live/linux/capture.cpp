#include "live/linux/capture.h"

#include "stroke_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/epoll.h>

void report_capture_problem(const char *format, ...)
{
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "stroven: %s\n", line);
    std::fflush(stderr);
}

void tell_write_failure(LinuxCapture &capture, const char *device)
{
    if (capture.write_failure_told)
        return;
    capture.write_failure_told = true;
    report_capture_problem("cannot write to %s: %s; what was to reach the system through it is lost "
                           "(told once)", device, std::strerror(errno));
}

std::string shown_device(const Node &node)
{
    return shown_path(node.path) + " (" + shown_word(node.identity.name) + ")";
}

void add_to_epoll(int epoll_fd, int fd, uint64_t tag)
{
    epoll_event event;
    std::memset(&event, 0, sizeof event);
    event.events = EPOLLIN;
    event.data.u64 = tag;
    epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &event);
}

void remove_from_epoll(int epoll_fd, int fd)
{
    epoll_ctl(epoll_fd, EPOLL_CTL_DEL, fd, nullptr);
}
