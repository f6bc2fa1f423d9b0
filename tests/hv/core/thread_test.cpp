/*
 * Tests hv::thread, hv::thread_wait and hv::thread_pool. Thread ids are drawn at construction, in
 * order and distinct even across concurrent makers. One run of a thread calls the work, then the
 * finish callbacks, then the stop callbacks, plain ones before those that take the thread. The
 * destructor requests a stop and waits for the work, while thread_wait's destructor waits without
 * requesting one. The pool tests check the worker limit, start order, the idle wait, tasks still
 * queued when the pool is destroyed, thrown exceptions reported on std::cerr, and worker counts of
 * -1 and 0. The last test checks that new threads and each pool task start without upper vector
 * register halves in use.
 */
#include "hv/core/thread.h"
#include "support/register_state.h"
#include "support/stream_capture.h"

#include <QImage>
#include <algorithm>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <iostream>
#include <set>
#include <stdexcept>
#include <string>

namespace {

using namespace std::chrono_literals;

// Lock-free maximum: a failed compare_exchange_weak reloads seen, so the loop ends once the store
// succeeds or value is no longer above the current maximum. For example, with maximum 2 and value
// 3, 3 is stored, but if another thread stores 5 first, seen becomes 5 and the loop stops.
void raise_to(std::atomic<int>& maximum, int value)
{
    int seen = maximum.load();
    while (value > seen && !maximum.compare_exchange_weak(seen, value)) {
    }
}

// Qt fills a QImage with 256-bit stores and leaves the upper register halves
// of the filling thread in use, as the window's thread has them.
void fill_a_qimage()
{
    QImage image(1024, 512, QImage::Format_ARGB32);
    image.fill(0xFF204060u);
}

} // namespace

TEST(thread, ids_follow_creation_order)
{
    // Neither thread is started: ids come from construction, one apart, starting at 1 or above.
    hv::thread a;
    hv::thread b;
    EXPECT_EQ(b.get_id(), a.get_id() + 1);
    EXPECT_GE(a.get_id(), 1);
}

TEST(thread, ids_drawn_concurrently_are_distinct)
{
    std::mutex ids_mutex;
    std::set<int> ids;
    std::vector<std::thread> makers;
    // Six makers each create 200 threads. The mutex guards only the set, so the 1200 distinct ids
    // rest on hv::thread's own counter.
    for (int m = 0; m < 6; ++m) {
        makers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                hv::thread t;
                std::lock_guard<std::mutex> lock(ids_mutex);
                ids.insert(t.get_id());
            }
        });
    }
    for (auto& m : makers)
        m.join();
    EXPECT_EQ(ids.size(), 6u * 200u);
}

TEST(thread, callbacks_run_in_contract_order_and_flags_are_set_before_finish_callbacks)
{
    std::vector<std::string> log;
    bool finished_in_callback = false;
    bool stop_requested_in_callback = false;
    bool work_released_in_callback = false;
    {
        hv::thread t;
        // A thread that has never started counts as finished.
        EXPECT_TRUE(t.is_finished());
        t.finish_callbacks.push_back([&] { log.push_back("finish 1"); });
        t.finish_callbacks.push_back([&] { log.push_back("finish 2"); });
        t.finish_callbacks_with_thread.push_back([&](hv::thread& self) {
            log.push_back("finish with thread");
            finished_in_callback = self.is_finished();
            stop_requested_in_callback = self.is_stop_requested();
            work_released_in_callback = !self.has_work();
        });
        t.stop_callbacks.push_back([&] { log.push_back("stop"); });
        t.stop_callbacks_with_thread.push_back([&](hv::thread&) { log.push_back("stop with thread"); });
        // Inside the work, neither the finished flag nor a stop request is set yet. The log
        // checked after the scope shows both groups of callbacks ran after the work.
        t.start([&](hv::thread& self) {
            log.push_back("work");
            EXPECT_FALSE(self.is_finished());
            EXPECT_FALSE(self.is_stop_requested());
        });
        t.join();
        EXPECT_TRUE(t.is_finished());
        // After join, the thread has been asked to stop and holds no work any more.
        EXPECT_TRUE(t.is_stop_requested());
        EXPECT_FALSE(t.has_work());
    }
    EXPECT_EQ(log, (std::vector<std::string>{"work", "finish 1", "finish 2", "finish with thread", "stop",
                                             "stop with thread"}));
    EXPECT_TRUE(finished_in_callback);
    EXPECT_TRUE(stop_requested_in_callback);
    EXPECT_TRUE(work_released_in_callback);
}

TEST(thread, destructor_runs_stop_callbacks_before_stopping_the_work)
{
    std::atomic<bool> work_ended{false};
    bool running_when_stop_callback_ran = false;
    {
        hv::thread t;
        // Records whether the work was still looping when the destructor ran this callback.
        t.stop_callbacks.push_back([&] { running_when_stop_callback_ran = !work_ended; });
        std::promise<void> started;
        t.start([&](hv::thread& self) {
            started.set_value();
            while (!self.is_stop_requested())
                std::this_thread::yield();
            work_ended = true;
        });
        // Waits until the work is running, so the destructor meets a live loop and not a thread
        // that has yet to start.
        started.get_future().wait();
    }
    EXPECT_TRUE(running_when_stop_callback_ran);
    EXPECT_TRUE(work_ended);
}

TEST(thread, never_started_thread_runs_stop_callbacks_and_returns)
{
    int stops = 0;
    {
        hv::thread t;
        t.stop_callbacks.push_back([&] { ++stops; });
        // Each stop callback runs exactly once and the thread counts as finished: 1 + 10 = 11. A
        // second run, a skipped callback or an unfinished thread would give another total.
        t.stop_callbacks_with_thread.push_back([&](hv::thread& self) { stops += self.is_finished() ? 10 : 100; });
    }
    EXPECT_EQ(stops, 11);
}

TEST(thread_wait, destructor_lets_the_work_end_by_itself)
{
    bool stop_seen = true;
    {
        // stop_seen starts true and is overwritten only after 20 ms, so false shows the destructor
        // waited for the work without requesting a stop.
        hv::thread_wait t([&](hv::thread& self) {
            std::this_thread::sleep_for(20ms);
            stop_seen = self.is_stop_requested();
        });
    }
    EXPECT_FALSE(stop_seen);
}

TEST(thread_pool, three_workers_run_ten_tasks_at_most_three_at_once)
{
    std::atomic<int> running{0};
    std::atomic<int> most_running{0};
    std::atomic<int> done{0};
    std::atomic<std::uint64_t> most_active{0};
    hv::thread_pool<void> pool(3);
    EXPECT_EQ(pool.worker_count(), 3);
    // Ten sleeping tasks on three workers: the most running at once, and the pool's own active
    // count read inside a task, must never exceed 3.
    for (int i = 0; i < 10; ++i) {
        pool.add_task([&](hv::thread&) {
            raise_to(most_running, ++running);
            std::uint64_t a = pool.active_count();
            // The same compare-exchange maximum as raise_to, for the 64-bit active count.
            std::uint64_t seen = most_active;
            while (a > seen && !most_active.compare_exchange_weak(seen, a)) {
            }
            std::this_thread::sleep_for(2ms);
            --running;
            ++done;
        });
    }
    pool.wait_until_idle();
    EXPECT_EQ(done, 10);
    EXPECT_LE(most_running, 3);
    EXPECT_GE(most_running, 1);
    EXPECT_LE(most_active, 3u);
    EXPECT_EQ(pool.active_count(), 0u);
    EXPECT_EQ(pool.queue_length(), 0u);
}

TEST(thread_pool, tasks_start_in_the_order_they_were_added)
{
    std::vector<int> order;
    // With one worker, tasks run one after another, so order needs no lock and ends up sorted only
    // if tasks start in the order they were added.
    hv::thread_pool<void> pool(1);
    for (int i = 0; i < 50; ++i)
        pool.add_task([&order, i](hv::thread&) { order.push_back(i); });
    pool.wait_until_idle();
    ASSERT_EQ(order.size(), 50u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST(thread_pool, destruction_runs_every_queued_task)
{
    std::atomic<int> done{0};
    // The gate keeps both workers blocked while all 40 tasks are added, so most are still queued
    // when the destructor begins; 40 done shows they ran and were not dropped.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    {
        hv::thread_pool<void> pool(2);
        for (int i = 0; i < 40; ++i) {
            pool.add_task([&, opened](hv::thread&) {
                opened.wait();
                ++done;
            });
        }
        gate.set_value();
    }
    EXPECT_EQ(done, 40);
}

TEST(thread_pool, idle_wait_never_returns_while_a_task_runs)
{
    hv::thread_pool<void> pool(4);
    // Each round adds 1 to 7 tasks, and task 0 adds one more, so count + 1 must be done when the
    // idle wait returns. Every third round sleeps to vary the timing.
    for (int round = 0; round < 300; ++round) {
        std::atomic<int> done{0};
        int const count = 1 + round % 7;
        for (int i = 0; i < count; ++i) {
            pool.add_task([&, i](hv::thread&) {
                if (i == 0) {
                    // Added from inside a task: the queue is refilled before
                    // this task counts as ended.
                    pool.add_task([&](hv::thread&) {
                        std::this_thread::yield();
                        ++done;
                    });
                }
                if (round % 3 == 0)
                    std::this_thread::sleep_for(50us);
                ++done;
            });
        }
        pool.wait_until_idle();
        ASSERT_EQ(done, count + 1) << "round " << round;
    }
}

TEST(thread_pool, idle_wait_on_an_idle_pool_returns_at_once)
{
    hv::thread_pool<void> pool(2);
    pool.wait_until_idle();
    // A pool of zero workers with nothing queued is idle as well, so its wait returns at once.
    hv::thread_pool<void> empty(0);
    empty.wait_until_idle();
}

TEST(thread_pool, a_throwing_task_is_reported_and_its_worker_goes_on)
{
    tw_test::stream_capture capture(std::cerr);
    bool later_task_ran = false;
    int worker_ids[2] = {0, 0};
    {
        // One worker takes a std::exception, a std::string, an int, then a normal task. Equal
        // worker ids show the same worker went on after the throws, and the captured std::cerr
        // holds each report, with "unknown exception" for the int.
        hv::thread_pool<void> pool(1);
        pool.add_task([&](hv::thread& t) {
            worker_ids[0] = t.get_id();
            throw std::runtime_error("bad band");
        });
        pool.add_task([](hv::thread&) { throw std::string("assert \"x\" failed\n"); });
        pool.add_task([](hv::thread&) { throw 7; });
        pool.add_task([&](hv::thread& t) {
            worker_ids[1] = t.get_id();
            later_task_ran = true;
        });
        pool.wait_until_idle();
        EXPECT_EQ(pool.active_count(), 0u);
    }
    EXPECT_TRUE(later_task_ran);
    EXPECT_EQ(worker_ids[0], worker_ids[1]);
    std::string const text = capture.text.str();
    EXPECT_NE(text.find("bad band"), std::string::npos) << text;
    EXPECT_NE(text.find("assert \"x\" failed"), std::string::npos) << text;
    EXPECT_NE(text.find("unknown exception"), std::string::npos) << text;
}

TEST(thread_pool, worker_counts_outside_the_useful_range)
{
    // A negative count throws std::length_error. Zero workers is accepted, but a task then only
    // queues: waiting for it throws a std::string, and the destructor does not run it.
    EXPECT_THROW(hv::thread_pool<void>(-1), std::length_error);

    bool ran = false;
    {
        hv::thread_pool<void> none(0);
        none.add_task([&](hv::thread&) { ran = true; });
        EXPECT_EQ(none.queue_length(), 1u);
        EXPECT_THROW(none.wait_until_idle(), std::string);
    }
    EXPECT_FALSE(ran);
}

TEST(thread_register_state, threads_and_pool_tasks_start_without_upper_register_halves_in_use)
{
    // An empty result means the processor cannot report register state; the reads below
    // dereference it only after this check.
    if (!tw_test::upper_register_halves_in_use())
        GTEST_SKIP() << "this processor does not tell which register state is in use";
    fill_a_qimage();
    bool inherited = false;
    // A plain std::thread shows whether new threads inherit the state here; if they do not, the
    // test could not tell anything apart, so it is skipped.
    std::thread([&] { inherited = *tw_test::upper_register_halves_in_use(); }).join();
    if (!inherited)
        GTEST_SKIP() << "a QImage fill leaves no upper register halves in use for new threads here";

    fill_a_qimage();
    bool thread_started_with = true;
    hv::thread([&](hv::thread&) { thread_started_with = *tw_test::upper_register_halves_in_use(); }).join();
    EXPECT_FALSE(thread_started_with);

    fill_a_qimage();
    hv::thread_pool<void> pool(1);
    bool first_task_with = true;
    bool filled_task_leaves = false;
    bool next_task_with = true;
    // The first task starts clean, the fill leaves the state in use, and the next task on the same
    // worker must start clean again, so the state is expected to be cleared before each task and
    // not only when the worker starts.
    pool.add_task([&](hv::thread&) {
        first_task_with = *tw_test::upper_register_halves_in_use();
        fill_a_qimage();
        filled_task_leaves = *tw_test::upper_register_halves_in_use();
    });
    pool.add_task([&](hv::thread&) { next_task_with = *tw_test::upper_register_halves_in_use(); });
    pool.wait_until_idle();
    EXPECT_FALSE(first_task_with);
    EXPECT_TRUE(filled_task_leaves);
    EXPECT_FALSE(next_task_with);
}
