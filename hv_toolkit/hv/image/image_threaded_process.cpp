#include "hv/image/image_threaded_process.h"

#include "hv/core/global_storage.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace hv::loops {

namespace {

// The pools whose band tasks the current thread is running, innermost
// first; each node lives on the stack of the task that added it, and the
// caller of that task blocks until the task ends.
struct pool_chain {
    thread_pool<void> const* pool;
    pool_chain const* outer;
};

thread_local pool_chain const* running_bands = nullptr;

bool inside_bands_of(thread_pool<void> const& pool)
{
    for (pool_chain const* c = running_bands; c; c = c->outer)
        if (c->pool == &pool)
            return true;
    return false;
}

// Completion of one call's own tasks, independent of other calls that use
// the same pool at the same time.
class call_latch {
public:
    void add()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++pending;
    }

    void done(std::exception_ptr error)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (error && !first_error)
            first_error = error;
        if (--pending == 0)
            condition.notify_all();
    }

    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        condition.wait(lock, [this] { return pending == 0; });
    }

    void rethrow()
    {
        if (first_error)
            std::rethrow_exception(first_error);
    }

    void cancel_one()
    {
        std::lock_guard<std::mutex> lock(mutex);
        --pending;
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    int pending = 0;
    std::exception_ptr first_error;
};

} // namespace

int worker_count()
{
    // Asking the system costs a file read each time; the answer does not change.
    static int const hardware = std::max(1, int(std::thread::hardware_concurrency()));
    return std::max(1, global_storage<std::string, int>::get("custom_core_count", hardware));
}

std::vector<QRect> split_into_bands(QRect const& rect, int n, bool by_columns)
{
    std::vector<QRect> bands;
    int const left = rect.left();
    int const top = rect.top();
    int const right = rect.right();
    int const bottom = rect.bottom();
    if (right < left || bottom < top)
        return bands;
    n = std::max(1, n);
    int const extent = by_columns ? right - left + 1 : bottom - top + 1;
    int const band = extent / n;
    int start = by_columns ? left : top;
    auto const add = [&](int first, int last) {
        if (first > last)
            return;
        bands.push_back(by_columns ? QRect(QPoint(first, top), QPoint(last, bottom))
                                   : QRect(QPoint(left, first), QPoint(right, last)));
    };
    for (int i = 1; i < n; ++i, start += band)
        add(start, start + band - 1);
    add(start, by_columns ? right : bottom);
    return bands;
}

void run_bands(thread_pool<void>& pool, std::vector<std::function<void()>>& bands, int64_t pixels)
{
    if (bands.empty())
        return;
    if (inside_bands_of(pool)) {
        for (auto& band : bands)
            band();
        return;
    }
    // Waking a worker costs more than a small band's work: small areas use
    // fewer tasks, each taking the next band until none is left. Every band
    // still runs once, on a pool worker, with the same rectangle.
    int64_t const wanted = std::max<int64_t>(1, pixels / min_pixels_per_task);
    size_t const task_count = size_t(std::min<int64_t>(wanted, int64_t(bands.size())));
    std::atomic<size_t> next{0};
    call_latch latch;
    pool_chain const* const outer = running_bands;
    auto const work = [&latch, &bands, &next, &pool, outer](thread&) {
        pool_chain const link{&pool, outer};
        pool_chain const* const saved = running_bands;
        running_bands = &link;
        std::exception_ptr error;
        for (size_t i = next++; i < bands.size(); i = next++) {
            try {
                bands[i]();
            } catch (...) {
                if (!error)
                    error = std::current_exception();
            }
        }
        running_bands = saved;
        latch.done(error);
    };
    try {
        for (size_t k = 0; k < task_count; ++k) {
            latch.add();
            try {
                pool.add_task(work);
            } catch (...) {
                latch.cancel_one();
                throw;
            }
        }
    } catch (...) {
        latch.wait();
        throw;
    }
    latch.wait();
    latch.rethrow();
}

bool inside_bands() { return running_bands != nullptr; }

void run_on_threads(std::vector<std::function<void()>>& parts)
{
    std::vector<std::exception_ptr> errors(parts.size());
    {
        std::vector<thread> threads(parts.size());
        for (size_t k = 0; k < parts.size(); ++k) {
            threads[k].start([&parts, &errors, k](thread&) {
                try {
                    parts[k]();
                } catch (...) {
                    errors[k] = std::current_exception();
                }
            });
        }
        for (auto& t : threads)
            t.join();
    }
    for (auto const& error : errors)
        if (error)
            std::rethrow_exception(error);
}

void run_row_bands(int count, int64_t pixels, std::function<void(int first, int end)> const& rows)
{
    // Less than one task's work runs here: a process that handles one small
    // picture need not start the pool for it.
    if (pixels < min_pixels_per_task) {
        if (count > 0)
            rows(0, count);
        return;
    }
    int const workers = worker_count();
    std::vector<std::function<void()>> bands;
    for (QRect const& band : split_into_bands(QRect(0, 0, 1, count), workers, false))
        bands.emplace_back([&rows, band] { rows(band.top(), band.bottom() + 1); });
    run_bands(pool<image_freeimage, 0>(workers), bands, pixels);
}

} // namespace hv::loops
