#include "hv/core/large_blocks.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

namespace hv::large_blocks {

namespace {

struct block {
    void* memory;
    std::size_t capacity;
    // The memory file behind a shared block; -1 for heap memory.
    int fd = -1;
};

// Capacities are whole multiples of the smallest large block, so that images
// of nearly the same size share blocks; the blocks start on such a boundary,
// where the system can back them with huge pages.
std::size_t capacity_for(std::size_t bytes) { return (bytes + smallest - 1) / smallest * smallest; }

std::size_t page_size()
{
    static std::size_t const size = std::size_t(sysconf(_SC_PAGESIZE));
    return size;
}

// Below the smallest large size a shared block is whole pages and never held.
std::size_t shared_capacity_for(std::size_t bytes)
{
    return bytes < smallest ? (bytes + page_size() - 1) / page_size() * page_size() : capacity_for(bytes);
}

block new_shared(std::size_t capacity)
{
    int const fd = memfd_create("hv-large-block", MFD_CLOEXEC);
    if (fd < 0)
        return { nullptr, 0 };
    void* const memory = ftruncate(fd, off_t(capacity)) == 0
        ? mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
        : MAP_FAILED;
    if (memory == MAP_FAILED) {
        close(fd);
        return { nullptr, 0 };
    }
    return { memory, capacity, fd };
}

void discard(block const& b)
{
    ASAN_UNPOISON_MEMORY_REGION(b.memory, b.capacity);
    if (b.fd < 0) {
        std::free(b.memory);
        return;
    }
    munmap(b.memory, b.capacity);
    close(b.fd);
}

// Held blocks in a fixed array, so that handing one back never allocates;
// the shared blocks alive, held or not, by their first byte.
class keeper {
public:
    // A held block of the capacity: a shared one when shared is set, else
    // one of the heap. A memory file's block serves only as such: taken for
    // heap memory, it would leave the next file's bytes to pages touched
    // fresh.
    bool take(std::size_t capacity, bool shared, block& found)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The smallest held block that fits, unless it would leave more than
        // the request unused.
        std::size_t best = count;
        for (std::size_t i = 0; i < count; ++i)
            if (held_blocks[i].capacity >= capacity && held_blocks[i].capacity / 2 <= capacity
                && shared == (held_blocks[i].fd >= 0)
                && (best == count || held_blocks[i].capacity < held_blocks[best].capacity))
                best = i;
        if (best == count)
            return false;
        found = held_blocks[best];
        remove(best);
        ASAN_UNPOISON_MEMORY_REGION(found.memory, found.capacity);
        return true;
    }

    void keep(block const& b)
    {
        block surplus[held_blocks_limit + 1];
        std::size_t surplus_count = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Whatever touches a held block is a use after release.
            ASAN_POISON_MEMORY_REGION(b.memory, b.capacity);
            held_blocks[count++] = b;
            held_total += b.capacity;
            while (count > held_blocks_limit || held_total > held_bytes_limit) {
                surplus[surplus_count++] = held_blocks[0];
                remove(0);
            }
            for (std::size_t i = 0; i < surplus_count; ++i)
                forget(surplus[i]);
        }
        for (std::size_t i = 0; i < surplus_count; ++i)
            discard(surplus[i]);
    }

    void add_shared(block const& b)
    {
        std::lock_guard<std::mutex> lock(mutex);
        shared.emplace(b.memory, b);
    }

    // The shared block that starts at memory; false for any other memory.
    bool find_shared(void const* memory, block& found)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto const at = shared.find(memory);
        if (at == shared.end())
            return false;
        found = at->second;
        return true;
    }

    void discard_shared(block const& b)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            forget(b);
        }
        discard(b);
    }

    holding amount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return { count, held_total };
    }

    void trim()
    {
        block all[held_blocks_limit];
        std::size_t all_count = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            std::copy_n(held_blocks, count, all);
            all_count = count;
            count = 0;
            held_total = 0;
            for (std::size_t i = 0; i < all_count; ++i)
                forget(all[i]);
        }
        for (std::size_t i = 0; i < all_count; ++i)
            discard(all[i]);
    }

private:
    // Keeps the order: the longest-held block stays first.
    void remove(std::size_t i)
    {
        held_total -= held_blocks[i].capacity;
        std::copy(held_blocks + i + 1, held_blocks + count, held_blocks + i);
        --count;
    }

    void forget(block const& b)
    {
        if (b.fd >= 0)
            shared.erase(b.memory);
    }

    std::mutex mutex;
    block held_blocks[held_blocks_limit + 1] = {};
    std::size_t count = 0;
    std::size_t held_total = 0;
    std::map<void const*, block> shared;
};

// Never destroyed: images that outlive static destruction still hand their
// blocks back here.
keeper& the_keeper()
{
    static keeper* const k = new keeper;
    return *k;
}

} // namespace

void* acquire(std::size_t bytes)
{
    if (bytes < smallest)
        return std::malloc(bytes);
    std::size_t const capacity = capacity_for(bytes);
    if (capacity < bytes)
        return nullptr;
    block found;
    void* memory = the_keeper().take(capacity, false, found) ? found.memory : nullptr;
    if (!memory) {
        if (posix_memalign(&memory, smallest, capacity) != 0)
            return nullptr;
        // One fault per huge page instead of one per page, where the system
        // leaves that to the program.
        madvise(memory, capacity, MADV_HUGEPAGE);
    }
    // Reads and writes past the bytes asked for stay errors to the address
    // checker, as with a block of exactly that size.
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(memory) + bytes, capacity - bytes);
    return memory;
}

void* acquire_shared(std::size_t bytes)
{
    std::size_t const capacity = shared_capacity_for(std::max<std::size_t>(bytes, 1));
    if (capacity < bytes)
        return nullptr;
    block found;
    if (capacity < smallest || !the_keeper().take(capacity, true, found)) {
        found = new_shared(capacity);
        if (!found.memory)
            return nullptr;
        the_keeper().add_shared(found);
    }
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(found.memory) + bytes, found.capacity - bytes);
    return found.memory;
}

int descriptor(void const* memory)
{
    block found;
    return memory && the_keeper().find_shared(memory, found) ? found.fd : -1;
}

void release(void* memory, std::size_t bytes) noexcept
{
    if (!memory)
        return;
    block shared;
    if (the_keeper().find_shared(memory, shared)) {
        if (shared.capacity < smallest || shared.capacity > held_bytes_limit)
            the_keeper().discard_shared(shared);
        else
            the_keeper().keep(shared);
        return;
    }
    if (bytes < smallest) {
        std::free(memory);
        return;
    }
    std::size_t const capacity = capacity_for(bytes);
    if (capacity > held_bytes_limit) {
        std::free(memory);
        return;
    }
    the_keeper().keep({ memory, capacity });
}

void clear_beyond(void const* memory, std::size_t bytes) noexcept
{
    block shared;
    if (!the_keeper().find_shared(memory, shared) || bytes >= shared.capacity)
        return;
    // Through the file, not the mapping, whose end may be poisoned for the
    // address checker.
    std::size_t const page = page_size();
    std::size_t const whole_pages_from = std::min((bytes + page - 1) / page * page, shared.capacity);
    if (whole_pages_from < shared.capacity
        && fallocate(shared.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(whole_pages_from),
               off_t(shared.capacity - whole_pages_from))
            == 0)
        shared.capacity = whole_pages_from;
    static char const zeros[4096] = {};
    for (std::size_t at = bytes; at < shared.capacity;) {
        ssize_t const n = pwrite(shared.fd, zeros, std::min(sizeof zeros, shared.capacity - at), off_t(at));
        if (n <= 0)
            return;
        at += std::size_t(n);
    }
}

holding held() { return the_keeper().amount(); }

void trim() { the_keeper().trim(); }

} // namespace hv::large_blocks
