#include "hv/core/thread.h"

#include "hv/core/assert.h"
#include "hv/core/avx_state.h"

#include <chrono>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>

namespace hv {

namespace {

int next_thread_id()
{
    static std::mutex id_mutex;
    static int last_id = 0;
    std::lock_guard<std::mutex> lock(id_mutex);
    return ++last_id;
}

} // namespace

thread::thread()
    : id(next_thread_id())
{
}

thread::thread(work_function const& work_)
    : thread()
{
    start(work_);
}

thread::~thread()
{
    for (auto& callback : stop_callbacks)
        callback();
    for (auto& callback : stop_callbacks_with_thread)
        callback(*this);
    stop_requested = true;
    join();
}

void thread::start(work_function const& work_)
{
    HV_ASSERT(!handle || !handle->joinable());
    finished = false;
    stop_requested = false;
    work = work_;
    handle = std::make_shared<std::thread>(&thread::do_work, this);
}

void thread::join()
{
    if (handle && handle->joinable())
        handle->join();
}

void thread::do_work()
{
    clear_upper_register_state();
    work(*this);
    work = nullptr;
    finished = true;
    stop_requested = true;
    for (auto& callback : finish_callbacks)
        callback();
    for (auto& callback : finish_callbacks_with_thread)
        callback(*this);
}

thread_wait::thread_wait(work_function const& work_)
    : thread(work_)
{
}

thread_wait::~thread_wait()
{
    join();
}

thread_pool<void>::thread_pool(int count)
{
    if (count < 0)
        throw std::length_error("hv::thread_pool: negative worker count");
    workers.reserve(static_cast<std::size_t>(count));
    try {
        for (int i = 0; i < count; ++i)
            workers.push_back(std::make_unique<thread_wait>([this](thread& t) { worker_loop(t); }));
    } catch (...) {
        // Workers already running would otherwise wait for a stop that no
        // destructor will ever set.
        shut_down();
        throw;
    }
}

thread_pool<void>::~thread_pool()
{
    shut_down();
}

void thread_pool<void>::shut_down()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    // Wakes idle workers at once instead of at the end of their timed wait;
    // each still drains the queue before it leaves.
    condition.notify_all();
    while (!workers.empty())
        workers.pop_back();
}

void thread_pool<void>::add_task(task_function const& task)
{
    std::lock_guard<std::mutex> lock(mutex);
    tasks.push_back(task);
    condition.notify_one();
}

void thread_pool<void>::wait_until_idle()
{
    std::unique_lock<std::mutex> lock(mutex);
    HV_ASSERT(!workers.empty() || tasks.empty());
    idle_condition.wait(lock, [this] { return tasks.empty() && active == 0; });
}

std::size_t thread_pool<void>::queue_length() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return tasks.size();
}

// The upper register state is cleared after every task, so that a task
// that leaves it in use slows no later one on the same worker.
void thread_pool<void>::run_task(task_function const& task, thread& t)
{
    try {
        task(t);
    } catch (std::exception const& e) {
        std::cerr << "hv::thread_pool: a task ended with an exception: " << e.what() << std::endl;
    } catch (std::string const& text) {
        std::cerr << "hv::thread_pool: a task ended with an exception: " << text << std::flush;
    } catch (...) {
        std::cerr << "hv::thread_pool: a task ended with an unknown exception" << std::endl;
    }
    clear_upper_register_state();
}

void thread_pool<void>::worker_loop(thread& t)
{
    std::unique_lock<std::mutex> lock(mutex);
    while (!t.is_stop_requested()) {
        if (!tasks.empty()) {
            // Counted as active before it leaves the queue, both under the
            // lock, so a waiter never sees the task in neither place.
            ++active;
            task_function task = std::move(tasks.front());
            tasks.pop_front();
            lock.unlock();
            run_task(task, t);
            // Whatever the task captured is gone before a waiter is released.
            task = nullptr;
            lock.lock();
            if (--active == 0 && tasks.empty())
                idle_condition.notify_all();
            continue;
        }
        if (stop)
            return;
        condition.wait_for(lock, std::chrono::seconds(1), [this] { return !tasks.empty() || stop; });
    }
}

} // namespace hv
