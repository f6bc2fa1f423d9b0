#include "hv/io/decoder/session_threads.h"

#include "hv/image/image_threaded_process.h"

#include <dlfcn.h>
#include <unistd.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>

namespace hv::decoder {

namespace {

thread_pool<void>& workers() { return loops::pool<image_freeimage, 0>(loops::worker_count()); }

// libwebp's worker and the functions it is driven through, as libwebp lays
// them out (its utils/thread_utils.h, which is not installed). A decode
// launches a part of its work on the worker, goes on, and syncs with it.
enum webp_status { webp_not_ok = 0, webp_ok, webp_work };

struct webp_worker {
    void* impl;
    webp_status status;
    int (*hook)(void*, void*);
    void* data1;
    void* data2;
    int had_error;
};

struct webp_worker_interface {
    void (*init)(webp_worker*);
    int (*reset)(webp_worker*);
    int (*sync)(webp_worker*);
    void (*launch)(webp_worker*);
    void (*execute)(webp_worker*);
    void (*end)(webp_worker*);
};

// A worker's status and its error change under this lock: launched, then
// done.
struct webp_lent {
    std::mutex lock;
    std::condition_variable done;
};

bool webp_hook_failed(webp_worker* worker) { return worker->hook && !worker->hook(worker->data1, worker->data2); }

void webp_init(webp_worker* worker) { *worker = webp_worker {}; }

void webp_execute(webp_worker* worker) { worker->had_error |= webp_hook_failed(worker); }

int webp_sync(webp_worker* worker)
{
    auto* const lent = static_cast<webp_lent*>(worker->impl);
    if (!lent)
        return !worker->had_error;
    std::unique_lock<std::mutex> held(lent->lock);
    lent->done.wait(held, [worker] { return worker->status != webp_work; });
    return !worker->had_error;
}

int webp_reset(webp_worker* worker)
{
    if (auto* const lent = static_cast<webp_lent*>(worker->impl)) {
        {
            std::lock_guard<std::mutex> held(lent->lock);
            worker->had_error = 0;
        }
        return webp_sync(worker);
    }
    worker->had_error = 0;
    worker->impl = new (std::nothrow) webp_lent;
    if (!worker->impl)
        return 0;
    worker->status = webp_ok;
    return 1;
}

// The work runs on a worker of the pool, which waits while the decode's own
// thread reads the file; where it cannot be queued, it runs here.
void webp_launch(webp_worker* worker)
{
    auto* const lent = static_cast<webp_lent*>(worker->impl);
    if (!lent) {
        webp_execute(worker);
        return;
    }
    {
        std::unique_lock<std::mutex> held(lent->lock);
        lent->done.wait(held, [worker] { return worker->status != webp_work; });
        worker->status = webp_work;
    }
    auto const work = [worker, lent] {
        bool const failed = webp_hook_failed(worker);
        std::lock_guard<std::mutex> held(lent->lock);
        worker->had_error |= failed;
        worker->status = webp_ok;
        lent->done.notify_all();
    };
    try {
        workers().add_task([work](thread&) { work(); });
    } catch (std::exception const&) {
        work();
    }
}

void webp_end(webp_worker* worker)
{
    if (auto* const lent = static_cast<webp_lent*>(worker->impl)) {
        webp_sync(worker);
        delete lent;
        worker->impl = nullptr;
    }
    worker->status = webp_not_ok;
}

// libwebp starts a thread of its own for each decode unless it is given
// others to run on. It comes with FreeImage: the decoder does not link it.
void lend_webp_the_pool()
{
    static webp_worker_interface const lent { webp_init, webp_reset, webp_sync, webp_launch, webp_execute, webp_end };
    using set_interface = int (*)(webp_worker_interface const*);
    if (auto const set = reinterpret_cast<set_interface>(dlsym(RTLD_DEFAULT, "WebPSetWorkerInterface")))
        set(&lent);
}

} // namespace

bool start_workers()
{
    static bool started = false;
    if (started)
        return true;
    try {
        workers();
    } catch (std::exception const&) {
        return false;
    }
    lend_webp_the_pool();
    started = true;
    return true;
}

int fork_with_workers_waiting()
{
    thread_pool<void>& pool = workers();
    int const count = pool.worker_count();
    // Where the workers wait: the child never destroys it, since its copy of
    // the condition counts waiters it does not have.
    struct meeting {
        std::mutex lock;
        std::condition_variable changed;
        int waiting = 0;
        int gone = 0;
        bool forked = false;
    };
    auto* const m = new meeting;
    for (int i = 0; i < count; ++i)
        pool.add_task([m](thread&) {
            std::unique_lock<std::mutex> held(m->lock);
            ++m->waiting;
            m->changed.notify_all();
            m->changed.wait(held, [m] { return m->forked; });
            ++m->gone;
            m->changed.notify_all();
        });
    pid_t child = -1;
    {
        std::unique_lock<std::mutex> held(m->lock);
        m->changed.wait(held, [m, count] { return m->waiting == count; });
        child = fork();
        if (child == 0)
            return 0;
        m->forked = true;
        m->changed.notify_all();
        m->changed.wait(held, [m, count] { return m->gone == count; });
    }
    delete m;
    return child;
}

void start_openmp_team()
{
    // Every parallel loop of LibRaw asks for the default team, whose threads
    // wait for the next loop once one ends: an empty loop now starts all the
    // threads they will run on. libgomp comes with LibRaw: the decoder does
    // not link it.
    using parallel = void (*)(void (*)(void*), void*, unsigned, unsigned);
    if (auto const run = reinterpret_cast<parallel>(dlvsym(RTLD_DEFAULT, "GOMP_parallel", "GOMP_4.0")))
        run([](void*) {}, nullptr, 0, 0);
}

} // namespace hv::decoder
