// The recorder's lines: a device's events, a frame at a time, as the record
// writes them, and the benchmark's matching of key events to the ones
// expected.

#include "recorder.h"
#include "recorder_device.h"

#include <algorithm>
#include <cstdio>
#include <linux/input.h>
#include <time.h>

void Recorder::take(Device &device, const input_event &event)
{
    if (benching_) {
        if (event.type == EV_KEY) {
            for (auto pending = expected_.begin(); pending != expected_.end(); ++pending) {
                if (pending->code == event.code && pending->value == event.value) {
                    auto taken = std::chrono::duration_cast<std::chrono::microseconds>(
                        last_event_ - pending->written);
                    latencies_.push_back(static_cast<long>(taken.count()));
                    ++sources_[device.label];
                    expected_.erase(pending);
                    break;
                }
            }
        }
        return;
    }
    if (event.type == EV_SYN && event.code == SYN_DROPPED) {
        note(device, event, "dropped");
        device.dropping = true;
        return;
    }
    if (device.dropping) {  // the rest of the damaged frame means nothing
        device.dropping = !(event.type == EV_SYN && event.code == SYN_REPORT);
        return;
    }
    if (event.type == EV_KEY) {
        bool button = event.code >= BTN_MISC && event.code < KEY_OK;
        const char *state = event.value == 0 ? "up" : event.value == 1 ? "down" : "repeat";
        device.keys.push_back(std::string(button ? "button " : "key ") + std::to_string(event.code) +
                              " " + state);
    } else if (event.type == EV_REL) {
        int &axis = event.code == REL_X ? device.rel_x : event.code == REL_Y ? device.rel_y
                  : event.code == REL_WHEEL ? device.wheel : device.hwheel;
        if (event.code == REL_X || event.code == REL_Y || event.code == REL_WHEEL ||
            event.code == REL_HWHEEL) {
            axis += event.value;
            device.moved = true;
        }
    } else if (event.type == EV_ABS && (event.code == ABS_X || event.code == ABS_Y)) {
        (event.code == ABS_X ? device.abs_x : device.abs_y) = event.value;
        device.abs_moved = true;
    } else if (event.type == EV_SYN && event.code == SYN_REPORT) {
        if (device.moved && (device.rel_x != 0 || device.rel_y != 0))
            note(device, event, "move " + std::to_string(device.rel_x) + " " + std::to_string(device.rel_y));
        if (device.moved && device.wheel != 0)
            note(device, event, "wheel " + std::to_string(device.wheel));
        if (device.moved && device.hwheel != 0)
            note(device, event, "hwheel " + std::to_string(device.hwheel));
        if (device.abs_moved)
            note(device, event, "abs " + std::to_string(device.abs_x) + " " + std::to_string(device.abs_y));
        for (const std::string &key : device.keys)
            note(device, event, key);
        device.keys.clear();
        device.rel_x = device.rel_y = device.wheel = device.hwheel = 0;
        device.moved = device.abs_moved = false;
    }
}

void Recorder::note(const Device &device, const input_event &event, const std::string &text)
{
    long long time_us = static_cast<long long>(event.input_event_sec) * 1000000 + event.input_event_usec;
    lines_.push_back({time_us, sequence_++, device.label + " " + text});
}


void Recorder::bench(bool on)
{
    std::lock_guard<std::mutex> hold(lock_);
    benching_ = on;
    if (on) {
        expected_.clear();
        latencies_.clear();
        sources_.clear();
        lost_ = 0;
    } else {
        lost_ += static_cast<long>(expected_.size());
        expected_.clear();
    }
}

void Recorder::expect(int code, int value, std::chrono::steady_clock::time_point written)
{
    std::lock_guard<std::mutex> hold(lock_);
    expected_.push_back({code, value, written});
}

void Recorder::bench_results(std::vector<long> &latencies, long &lost,
                             std::map<std::string, long> &sources)
{
    std::lock_guard<std::mutex> hold(lock_);
    latencies = latencies_;
    lost = lost_;
    sources = sources_;
}
