#pragma once
// The toolkit's worker threads: hv::thread (one OS thread with its work
// function, status flags and callback lists), hv::thread_wait (waits for its
// work to end when destroyed) and hv::thread_pool<void> (fixed workers fed
// from one FIFO queue), on which the parallel image loops are built.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace hv {

class thread {
public:
    using work_function = std::function<void(thread&)>;

    // Draws the next process-wide id; nothing runs until start().
    thread();
    // Draws the next id and starts the work at once.
    explicit thread(work_function const& work);
    thread(thread const&) = delete;
    thread& operator=(thread const&) = delete;
    // Runs the stop callbacks, requests a stop and joins.
    ~thread();

    // Precondition: no earlier thread of this object is still joinable.
    void start(work_function const& work);
    // Waits for the work to return; a thread not started, or already joined,
    // returns at once.
    void join();

    int get_id() const { return id; }
    bool is_finished() const { return finished; }
    // Long-running work polls this; set by the destructor and once the work
    // has returned.
    bool is_stop_requested() const { return stop_requested; }
    bool has_work() const { return static_cast<bool>(work); }

    // Not locked: fill them before start(). Stop callbacks run on the
    // destroying thread before the join; finish callbacks run on the thread
    // itself once the work has returned, plain list before the list that
    // takes the thread.
    std::vector<std::function<void()>> stop_callbacks;
    std::vector<std::function<void(thread&)>> stop_callbacks_with_thread;
    std::vector<std::function<void()>> finish_callbacks;
    std::vector<std::function<void(thread&)>> finish_callbacks_with_thread;

private:
    void do_work();

    std::shared_ptr<std::thread> handle;
    int id;
    std::atomic<bool> finished{true};
    std::atomic<bool> stop_requested{false};
    work_function work;
};

// A thread whose destruction first waits for its work to end by itself,
// before the stop is requested.
class thread_wait : public thread {
public:
    explicit thread_wait(work_function const& work);
    virtual ~thread_wait();
};

template <typename T>
class thread_pool;

// Fixed-size pool; tasks run in the order they were added, on whichever
// worker is free, and get that worker's hv::thread. A task that throws is
// reported on standard error and does not end its worker.
template <>
class thread_pool<void> {
public:
    using task_function = std::function<void(thread&)>;

    // Starts count workers at once. A negative count throws std::length_error;
    // a pool of 0 workers never runs a task.
    explicit thread_pool(int count);
    thread_pool(thread_pool const&) = delete;
    thread_pool& operator=(thread_pool const&) = delete;
    // Runs every task still queued, then joins the workers.
    ~thread_pool();

    void add_task(task_function const& task);

    // Blocks until no task is queued and none is running. Must not be called
    // from a task of this pool: that task would wait for itself.
    void wait_until_idle();

    std::size_t queue_length() const;
    std::uint64_t active_count() const { return active; }
    int worker_count() const { return static_cast<int>(workers.size()); }

private:
    void worker_loop(thread& t);
    void run_task(task_function const& task, thread& t);
    void shut_down();

    std::vector<std::unique_ptr<thread_wait>> workers;
    std::deque<task_function> tasks;
    mutable std::mutex mutex;
    std::atomic<bool> stop{false};
    std::condition_variable condition;
    std::atomic<std::uint64_t> active{0};
    // Notified, under the mutex, whenever the queue is empty and the last
    // running task has ended.
    std::condition_variable idle_condition;
};

} // namespace hv
