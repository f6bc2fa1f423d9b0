#pragma once

#include <FreeImage.h>

namespace tw_test {

// A FreeImage bitmap unloaded when the test is done with it.
struct owned_bitmap {
    explicit owned_bitmap(FIBITMAP* d)
        : dib(d)
    {
    }
    ~owned_bitmap()
    {
        if (dib)
            FreeImage_Unload(dib);
    }
    owned_bitmap(owned_bitmap const&) = delete;
    owned_bitmap& operator=(owned_bitmap const&) = delete;
    FIBITMAP* dib;
};

} // namespace tw_test
