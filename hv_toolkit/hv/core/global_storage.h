#pragma once
// Process-wide key/value maps, one per instantiation, each behind its own
// mutex: toolkit code reads tunables (such as "custom_core_count") with a
// default, so a host program could set them without a settings object.
#include <map>
#include <mutex>

namespace hv {

template <typename Key, typename Value, typename Map = std::map<Key, Value>>
class global_storage {
public:
    static std::mutex& lock()
    {
        static std::mutex d;
        return d;
    }

    static Map& data()
    {
        static Map d;
        return d;
    }

    // A copy of the value stored under key, or the default when it is absent.
    static Value get(Key const& key, Value fallback)
    {
        std::lock_guard<std::mutex> guard(lock());
        auto const found = data().find(key);
        if (found != data().end())
            return found->second;
        return fallback;
    }
};

} // namespace hv
