#include "hv/core/large_blocks.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace hv::large_blocks {

namespace {

struct block {
    void* memory;
    std::size_t capacity;
};

// Capacities are whole multiples of the smallest large block, so that images
// of nearly the same size share blocks; the blocks start on such a boundary,
// where the system can back them with huge pages.
std::size_t capacity_for(std::size_t bytes) { return (bytes + smallest - 1) / smallest * smallest; }

// Held blocks in a fixed array, so that handing one back never allocates.
class keeper {
public:
    void* take(std::size_t capacity)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The smallest held block that fits, unless it would leave more than
        // the request unused.
        std::size_t best = count;
        for (std::size_t i = 0; i < count; ++i)
            if (held_blocks[i].capacity >= capacity && held_blocks[i].capacity / 2 <= capacity
                && (best == count || held_blocks[i].capacity < held_blocks[best].capacity))
                best = i;
        if (best == count)
            return nullptr;
        block const found = held_blocks[best];
        remove(best);
        ASAN_UNPOISON_MEMORY_REGION(found.memory, found.capacity);
        return found.memory;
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
        }
        for (std::size_t i = 0; i < surplus_count; ++i)
            discard(surplus[i]);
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

    static void discard(block const& b)
    {
        ASAN_UNPOISON_MEMORY_REGION(b.memory, b.capacity);
        std::free(b.memory);
    }

    std::mutex mutex;
    block held_blocks[held_blocks_limit + 1] = {};
    std::size_t count = 0;
    std::size_t held_total = 0;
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
    void* memory = the_keeper().take(capacity);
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

void release(void* memory, std::size_t bytes) noexcept
{
    if (!memory)
        return;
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

holding held() { return the_keeper().amount(); }

void trim() { the_keeper().trim(); }

} // namespace hv::large_blocks
