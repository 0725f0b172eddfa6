#pragma once
// A thread that runs jobs one after another in the order they were posted. The Vulkan device has
// two: the submitter, which makes every queue call that may block (submits, presents, waiting for
// the queue before a swapchain goes), and the watcher, which waits for each submitted command
// buffer's fence in turn. So the thread that records command buffers never waits for the GPU.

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

}  // namespace quill::gpu::vk
