#ifndef INPUT_DRIVER_RECORDER_H
#define INPUT_DRIVER_RECORDER_H

// Records what reaches the system: the events of every input device, read
// from every /dev/input/event* node without grabbing it (a grabbed device's
// events reach no other reader, so they are not recorded either). Nodes
// that appear later are opened as they come (inotify). One line an event:
//   SOURCE key CODE down|up|repeat      SOURCE button CODE down|up
//   SOURCE move DX DY    SOURCE wheel N    SOURCE hwheel N    SOURCE abs X Y
//   SOURCE dropped       (the reader's buffer overflowed: SYN_DROPPED)
//   devices SOURCE; ...  (the plan's "devices" step)
// where SOURCE is the stand-in's number, or for a device whose phys holds
// the library's mark, the runs that made it, outermost first ("sasblock/
// lockswap": sasblock's device made from one of lockswap's; "library" for a
// process the driver did not start) and then the stand-in whose name and
// ids it carries, or its name in quotes; any other device is
// 'other "NAME"'. In a frame the movement comes before the keys and
// buttons. Lines are in the order of the events' kernel time stamps.

#include "stand_in.h"

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

class Recorder {
public:
    // mark: the library's mark in phys, a regular expression whose first
    // group, when it has one, is the process id.
    bool start(const std::string &mark, std::string &error);
    void stand_in_plugged(const StandIn &device);
    void stand_in_unplugged(const StandIn &device);
    void run_started(long pid, const std::string &run);
    // Opens every event node the kernel lists and the reader lacks.
    void rescan();
    // Records the line "devices SOURCE; SOURCE; ..." of the devices the
    // kernel lists now, sorted.
    void note_devices();
    std::chrono::steady_clock::time_point last_event();
    // Stops reading; the lines recorded, in order.
    std::vector<std::string> finish();

    // The benchmark: while on, key events are matched to the ones expected
    // (oldest first, by code and value) and not recorded.
    void bench(bool on);
    void expect(int code, int value, std::chrono::steady_clock::time_point written);
    // Microseconds from each expected event's writing to its first arrival;
    // the events that never came are counted as lost; how many arrived from
    // each source (as the record names them).
    void bench_results(std::vector<long> &latencies, long &lost, std::map<std::string, long> &sources);

private:
    struct Device;
    struct Line {
        long long time_us;
        long sequence;
        std::string text;
    };
    struct Expected {
        int code, value;
        std::chrono::steady_clock::time_point written;
    };

    std::vector<std::string> listed_nodes();
    void open_node(const std::string &node);
    std::string label(const std::string &node, int fd);
    void read_device(Device &device);
    void drop(Device &device);
    void take(Device &device, const input_event &event);
    void note(const Device &device, const input_event &event, const std::string &text);
    void loop();

    std::mutex lock_;
    std::map<int, Device *> devices_;  // by descriptor
    std::map<std::string, int> stand_in_nodes_;
    std::vector<StandInSetup> stand_ins_;
    std::map<long, std::string> runs_;
    std::regex mark_;
    std::vector<Line> lines_;
    long sequence_ = 0;
    std::chrono::steady_clock::time_point last_event_;
    bool benching_ = false;
    std::deque<Expected> expected_;
    std::vector<long> latencies_;
    std::map<std::string, long> sources_;
    long lost_ = 0;
    int epoll_ = -1, inotify_ = -1, wake_ = -1;
    std::thread thread_;
};

#endif
