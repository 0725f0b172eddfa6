#pragma once
// A thread that runs jobs one after another in the order they were posted. The Vulkan device has
// two: the submitter, which makes every queue call that may block (submits, presents, waiting for
// the queue before a swapchain goes), and the watcher, which waits for each submitted command
// buffer's fence in turn. So the thread that records command buffers never waits for the GPU.
// Each is a Worker over the state that thread alone owns.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quill::gpu::vk {

class QueueWorker {
public:
    QueueWorker();
    // Runs every job still queued, then ends the thread.
    ~QueueWorker();
    QueueWorker(const QueueWorker&) = delete;
    QueueWorker& operator=(const QueueWorker&) = delete;

    void post(std::function<void()> job);

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

// A worker thread with state of its own: only its jobs reach the state, each given it on the
// worker's thread. Nothing else can touch it:
//     Worker<WatcherState> watcher;
//     watcher.post([](WatcherState& own) { own.lastCompletion = 1; });  // on the watcher
//     watcher.state().lastCompletion = 1;  // does not compile: there is no such way in
template <class State>
class Worker {
public:
    Worker() = default;
    void post(std::function<void(State&)> job) {
        thread_.post([this, job = std::move(job)] { job(state_); });
    }

private:
    State state_;  // outlives the thread, which runs its last jobs and ends first
    QueueWorker thread_;
};

}  // namespace quill::gpu::vk
