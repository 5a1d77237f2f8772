#include "live/linux/clone_worker.h"

#include "live/linux/evdev_io.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

enum class JobKind { make, remove, close };

struct Job {
    JobKind kind;
    int fd;                                // remove, close
    std::unique_ptr<CloneRequest> request; // make
};

void do_job(Job &job, MadeClone &made)
{
    if (job.kind == JobKind::remove) {
        destroy_uinput_device(job.fd);
    } else if (job.kind == JobKind::close) {
        close(job.fd);
    } else {
        const CloneRequest &r = *job.request;
        made.request = r.request;
        made.fd = create_uinput_device(r.uinput_path, r.capabilities, r.name, r.ids, r.phys);
        made.error = made.fd < 0 ? errno : 0;
    }
}

} // namespace

struct CloneWorker {
    int done_fd;
    std::mutex lock; // guards what follows
    std::condition_variable asked;
    std::deque<Job> jobs;
    std::deque<MadeClone> made;
    bool stopping;
    std::thread thread;
};

namespace {

void run_worker(CloneWorker &worker)
{
    std::unique_lock<std::mutex> guard(worker.lock);
    for (;;) {
        worker.asked.wait(guard, [&] { return worker.stopping || !worker.jobs.empty(); });
        if (worker.jobs.empty())
            return; // stopping, and all done
        Job job = std::move(worker.jobs.front());
        worker.jobs.pop_front();
        guard.unlock();
        MadeClone made = {0, -1, 0};
        do_job(job, made);
        guard.lock();
        if (job.kind == JobKind::make) {
            worker.made.push_back(made);
            uint64_t one = 1;
            ssize_t ignored = write(worker.done_fd, &one, sizeof one);
            (void)ignored;
        }
    }
}

// Hands the job to the worker, or does it at once without one.
void post(CloneWorker *worker, Job job)
{
    if (worker != nullptr) {
        std::lock_guard<std::mutex> guard(worker->lock);
        worker->jobs.push_back(std::move(job));
        worker->asked.notify_one();
        return;
    }
    MadeClone made;
    do_job(job, made);
}

} // namespace

CloneWorker *start_clone_worker(int done_fd)
{
    std::unique_ptr<CloneWorker> worker(new (std::nothrow) CloneWorker);
    if (worker == nullptr)
        return nullptr;
    worker->done_fd = done_fd;
    worker->stopping = false;
    // The thread takes no signal: the program's thread handles them.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    bool started = true;
    try {
        worker->thread = std::thread(run_worker, std::ref(*worker));
    } catch (const std::system_error &) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started ? worker.release() : nullptr;
}

void stop_clone_worker(CloneWorker *worker)
{
    if (worker == nullptr)
        return;
    {
        std::lock_guard<std::mutex> guard(worker->lock);
        worker->stopping = true;
        worker->asked.notify_one();
    }
    worker->thread.join();
    for (const MadeClone &made : worker->made)
        destroy_uinput_device(made.fd);
    delete worker;
}

bool ask_for_clone(CloneWorker *worker, const CloneRequest &request)
{
    Job job = {JobKind::make, -1, std::unique_ptr<CloneRequest>(new (std::nothrow) CloneRequest)};
    if (job.request == nullptr || worker == nullptr)
        return false;
    *job.request = request;
    post(worker, std::move(job));
    return true;
}

void remove_device_later(CloneWorker *worker, int uinput_fd)
{
    if (uinput_fd >= 0)
        post(worker, Job{JobKind::remove, uinput_fd, nullptr});
}

void close_later(CloneWorker *worker, int fd)
{
    if (fd >= 0)
        post(worker, Job{JobKind::close, fd, nullptr});
}

bool take_made_clone(CloneWorker &worker, MadeClone &made)
{
    std::lock_guard<std::mutex> guard(worker.lock);
    if (worker.made.empty())
        return false;
    made = worker.made.front();
    worker.made.pop_front();
    return true;
}
