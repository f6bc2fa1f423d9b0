/*
 * Tests hv::global_storage, a static key/value store. An absent key returns the caller's default
 * unchanged. Each template instantiation has its own map and its own mutex. The second test writes
 * straight into data() while holding lock(), then erases its key so the store is left as it was
 * found.
 */
#include "hv/core/global_storage.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>

TEST(global_storage, absent_keys_yield_the_default_unchanged)
{
    EXPECT_EQ((hv::global_storage<std::string, int>::get("custom_core_count", int(std::thread::hardware_concurrency()))),
              int(std::thread::hardware_concurrency()));
    EXPECT_EQ((hv::global_storage<std::string, int>::get("custom_core_count", 0)), 0);
    EXPECT_EQ((hv::global_storage<std::string, std::string>::get("image_logo", ":/images/logo.png")),
              ":/images/logo.png");
}

TEST(global_storage, stored_values_are_returned_and_instantiations_stay_apart)
{
    using ints = hv::global_storage<std::string, int>;
    using texts = hv::global_storage<std::string, std::string>;
    {
        std::lock_guard<std::mutex> lock(ints::lock());
        ints::data()["shared key"] = 3;
    }
    EXPECT_EQ(ints::get("shared key", 8), 3);
    EXPECT_EQ(texts::get("shared key", "default"), "default");
    EXPECT_NE(static_cast<void*>(&ints::lock()), static_cast<void*>(&texts::lock()));
    std::lock_guard<std::mutex> lock(ints::lock());
    ints::data().erase("shared key");
}
