#pragma once
// The worker count a host program can store for the parallel image loops,
// set for the lifetime of this object. Every test runs in a process of its
// own, so the pools are built with the count the test sets.
#include "hv/core/global_storage.h"

#include <mutex>
#include <string>

namespace tw_test {

struct core_count {
    explicit core_count(int n)
    {
        std::lock_guard<std::mutex> lock(hv::global_storage<std::string, int>::lock());
        hv::global_storage<std::string, int>::data()["custom_core_count"] = n;
    }
    ~core_count()
    {
        std::lock_guard<std::mutex> lock(hv::global_storage<std::string, int>::lock());
        hv::global_storage<std::string, int>::data().erase("custom_core_count");
    }
    core_count(core_count const&) = delete;
    core_count& operator=(core_count const&) = delete;
};

} // namespace tw_test
