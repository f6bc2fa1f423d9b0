/*
 * Tests image_threaded_process and its hv::loops helpers. split_into_bands cuts an inclusive
 * rectangle into row or column bands, and worker_count reads the count that tw_test::core_count
 * stores. The band form hands each non-empty band to a callback on pool threads. The tests cover
 * band shapes, single-thread runs at level 1, and calls that overlap or nest. They also cover
 * exceptions reaching the caller after the other bands end, the pixel-run form with its byte
 * offsets, and writes to a shared QImage copy leaving the original untouched.
 */
#include "hv/image/image_threaded_process.h"

#include "support/core_count.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Lets googletest print a QRect in failure messages as its two inclusive corners.
void PrintTo(QRect const& r, std::ostream* out)
{
    *out << "(" << r.left() << "," << r.top() << ")-(" << r.right() << "," << r.bottom() << ")";
}

namespace {

// A QRect built from two corners includes both ends, so rows(0, 9) is ten rows, over columns 0 to
// 9 by default.
QRect rows(int top, int bottom, int left = 0, int right = 9)
{
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

template <typename Impl, int Level = 0>
std::vector<QRect> bands_called(hv::image_unified<Impl>& img, QRect rect, bool by_columns)
{
    // Bands can run on several threads, so the list is guarded by a mutex and then sorted by top
    // and left, because finishing order varies.
    std::mutex mutex;
    std::vector<QRect> seen;
    hv::image_threaded_process<Impl, Level>(
        img, rect,
        [&](hv::image_unified<Impl>&, QRect band) {
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back(band);
        },
        by_columns);
    std::sort(seen.begin(), seen.end(), [](QRect a, QRect b) { return std::pair(a.top(), a.left()) < std::pair(b.top(), b.left()); });
    return seen;
}

} // namespace

// Ten rows into four bands give 2, 2, 2 and 4 rows, with the remainder going to the last band.
// Three rows asked for eight bands stay one band, while three columns into three bands give one
// column each. Inverted rectangles give no bands.
TEST(image_threaded_process, splits_into_bands)
{
    struct {
        QRect rect;
        int n;
        bool by_columns;
        std::vector<QRect> expected;
    } const cases[] = {
        {rows(0, 9), 4, false, {rows(0, 1), rows(2, 3), rows(4, 5), rows(6, 9)}},
        {rows(0, 2), 8, false, {rows(0, 2)}},
        {rows(3, 7), 1, false, {rows(3, 7)}},
        {rows(2, 4, 5, 14), 2, true, {rows(2, 4, 5, 9), rows(2, 4, 10, 14)}},
        {rows(0, 0, 0, 2), 3, true, {rows(0, 0, 0, 0), rows(0, 0, 1, 1), rows(0, 0, 2, 2)}},
        {rows(5, 4), 4, false, {}},
        {rows(0, 9, 3, 2), 4, true, {}},
    };
    for (auto const& c : cases)
        EXPECT_EQ(hv::loops::split_into_bands(c.rect, c.n, c.by_columns), c.expected)
            << c.n << (c.by_columns ? " columns" : " rows");
}

TEST(image_threaded_process, worker_count_never_drops_below_one)
{
    // Without a stored count this is the hardware count but never below 1, and a stored 0 or −2
    // also gives 1.
    EXPECT_EQ(hv::loops::worker_count(), std::max(1, int(std::thread::hardware_concurrency())));
    for (auto [stored, expected] : {std::pair{3, 3}, {0, 1}, {-2, 1}}) {
        tw_test::core_count set(stored);
        EXPECT_EQ(hv::loops::worker_count(), expected);
    }
}

TEST(image_threaded_process, band_form_calls_each_non_empty_band_once)
{
    tw_test::core_count set(4);
    hv::image_unified<hv::image_simple<1>> img(20, 10, true);
    // With four workers the bands called are exactly those split_into_bands returns; for example,
    // ten columns 5 to 14 split into 2, 2, 2 and 4.
    EXPECT_EQ(bands_called(img, rows(0, 9), false), (std::vector<QRect>{rows(0, 1), rows(2, 3), rows(4, 5), rows(6, 9)}));
    EXPECT_EQ(bands_called(img, rows(0, 2), false), std::vector<QRect>{rows(0, 2)});
    // An empty rectangle calls nothing.
    EXPECT_TRUE(bands_called(img, rows(4, 3), false).empty());
    EXPECT_EQ(bands_called(img, rows(0, 9, 5, 14), true), (std::vector<QRect>{rows(0, 9, 5, 6), rows(0, 9, 7, 8),
                                                                              rows(0, 9, 9, 10), rows(0, 9, 11, 14)}));
}

TEST(image_threaded_process, level_one_runs_the_whole_rectangle_on_its_single_worker)
{
    hv::image_unified<hv::image_freeimage> img(8, 8, true);
    std::set<std::thread::id> threads;
    for (int i = 0; i < 3; ++i) {
        int calls = 0;
        hv::image_threaded_process<hv::image_freeimage, 1>(
            img, rows(1, 6, 2, 5),
            [&](hv::image_unified<hv::image_freeimage>&, QRect band) {
                ++calls;
                EXPECT_EQ(band, rows(1, 6, 2, 5));
                threads.insert(std::this_thread::get_id());
            },
            false);
        // Level 1 makes a single call with the whole rectangle.
        EXPECT_EQ(calls, 1);
    }
    // All three calls ran on one thread, and that thread is not the caller's.
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

// Two threads call the same instantiation at once, one with slow bands and
// one with quick ones: each call must return after its own bands, and only
// then. At 512 x 512 every call is cut into several pool tasks.
TEST(image_threaded_process, overlapping_calls_each_wait_for_their_own_bands)
{
    tw_test::core_count set(4);
    for (int size : {64, 512}) {
        hv::image_unified<hv::image_simple<1>> img(size, size, true);
        if (size == 512) {
            ASSERT_GE(int64_t(size) * size / hv::loops::min_pixels_per_task, 4);
        }
        std::atomic<bool> failed{false};
        auto caller = [&](int sleep_ms, int rounds) {
            for (int round = 0; round < rounds; ++round) {
                std::atomic<int> ended{0};
                hv::image_threaded_process<hv::image_simple<1>, 0>(
                    img, rows(0, size - 1, 0, size - 1),
                    [&, sleep_ms](hv::image_unified<hv::image_simple<1>>&, QRect) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms));
                        ++ended;
                    },
                    false);
                // Only this round's callbacks count into ended, so any value other than 4 after
                // the call returns means it did not wait for exactly its own bands.
                if (ended != 4)
                    failed = true;
            }
        };
        // The slow caller's bands take 20 ms and the quick caller's take 1 ms, so quick rounds run
        // while slow bands are still in progress.
        std::thread slow(caller, 20, 5);
        std::thread quick(caller, 1, 40);
        slow.join();
        quick.join();
        EXPECT_FALSE(failed) << size;
    }
}

TEST(image_threaded_process, a_throwing_band_reaches_the_caller_after_the_others_end)
{
    tw_test::core_count set(4);
    hv::image_unified<hv::image_simple<4>> img(4, 8, true);
    std::atomic<int> ended{0};
    try {
        hv::image_threaded_process<hv::image_simple<4>, 0>(
            img, rows(0, 7, 0, 3),
            [&](hv::image_unified<hv::image_simple<4>>&, QRect band) {
                // The band starting at row 2 fails its HV_ASSERT, which is thrown as a
                // std::string.
                if (band.top() == 2)
                    HV_ASSERT(band.top() == 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                ++ended;
            },
            false);
        FAIL() << "no exception";
    } catch (std::string const& text) {
        EXPECT_NE(text.find("band.top() == 0"), std::string::npos);
    }
    // The three other bands each slept and counted before the exception reached the caller.
    EXPECT_EQ(ended, 3);
    // The same instantiation still runs all four bands afterwards.
    EXPECT_EQ(bands_called(img, rows(0, 7, 0, 3), false).size(), 4u);

    // The pixel-run form passes a throwing callback's exception through as well.
    EXPECT_THROW(hv::image_threaded_process(img, [](auto&, auto, auto, unsigned) { throw std::runtime_error("x"); }),
                 std::runtime_error);
}

TEST(image_threaded_process, a_loop_started_inside_a_band_of_the_same_pool_runs_inline)
{
    tw_test::core_count set(2);
    hv::image_unified<hv::image_simple<1>> img(16, 16, true);
    std::atomic<int> inner{0};
    hv::image_threaded_process<hv::image_simple<1>, 0>(
        img, rows(0, 15, 0, 15),
        [&](hv::image_unified<hv::image_simple<1>>& im, QRect band) {
            hv::image_threaded_process<hv::image_simple<1>, 0>(
                im, band,
                [&](hv::image_unified<hv::image_simple<1>>& i2, QRect part) {
                    for (int y = part.top(); y <= part.bottom(); ++y)
                        i2.impl.row(y)[0] = 1;
                    ++inner;
                },
                false);
        },
        false);
    // Two workers split the 16 rows into two bands, and each inner call splits its 8 rows in two
    // again. That gives four inner calls, and every row's first pixel gets set.
    EXPECT_EQ(inner, 4);
    for (int y = 0; y < 16; ++y)
        EXPECT_EQ(img.impl.row(y)[0], 1);
}

TEST(image_threaded_process, pixel_runs_follow_the_pitch_of_one_byte_rows)
{
    tw_test::core_count set(8);
    hv::image_unified<hv::image_freeimage> img;
    img.impl = hv::image_freeimage(3, 5, hv::pixel_w(0));
    // Three one-byte pixels per row are padded to a pitch of 4 bytes.
    ASSERT_EQ(img.bytes_per_line(), 4);
    std::mutex mutex;
    std::vector<std::pair<unsigned, std::ptrdiff_t>> runs;
    hv::image_threaded_process(img, [&](hv::image_unified<hv::image_freeimage>&,
                                        hv::unified_pixel_iterator<hv::image_freeimage> begin,
                                        hv::unified_pixel_iterator<hv::image_freeimage> end, unsigned offset) {
        // The walk goes byte by byte, and the column check skips the padding byte at the end of
        // each row.
        for (auto it = begin; it.pixel != end.pixel; it.pixel = static_cast<unsigned char*>(it.pixel) + 1)
            if (it.column() < it.width)
                *static_cast<unsigned char*>(it.pixel) = static_cast<unsigned char>(10 * it.row() + it.column());
        std::lock_guard<std::mutex> lock(mutex);
        runs.emplace_back(offset, end.byte_offset() - begin.byte_offset());
    });
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(img.impl.get8(x, y), 10 * y + x) << x << "," << y;
    std::sort(runs.begin(), runs.end());
    ASSERT_EQ(runs.size(), 8u);
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(runs[size_t(k)], std::make_pair(0u, std::ptrdiff_t(0)));
    // With eight workers, one run covers all 5·4 = 20 bytes and the seven others are empty, all at
    // offset 0.
    EXPECT_EQ(runs[7], std::make_pair(0u, std::ptrdiff_t(20)));
}

TEST(image_threaded_process, pixel_run_offsets_are_byte_distances)
{
    tw_test::core_count set(4);
    hv::image_unified<hv::image_simple<4>> img(7, 10, true);
    std::mutex mutex;
    std::vector<std::pair<unsigned, int>> runs;
    hv::image_threaded_process(img, [&](auto&, auto begin, auto end, unsigned offset) {
        std::lock_guard<std::mutex> lock(mutex);
        // A row of 7 four-byte pixels is 28 bytes, so dividing by 28 counts each run in rows.
        runs.emplace_back(offset, int(end.byte_offset() - begin.byte_offset()) / 28);
        // The offset passed in equals the byte offset of the run's start.
        EXPECT_EQ(begin.byte_offset(), std::ptrdiff_t(offset));
    });
    std::sort(runs.begin(), runs.end());
    // Ten rows over four workers give runs of 2, 2, 2 and 4 rows, each offset by the byte distance
    // to its first row.
    EXPECT_EQ(runs, (std::vector<std::pair<unsigned, int>>{{0, 2}, {2 * 28, 2}, {4 * 28, 2}, {6 * 28, 4}}));
}

TEST(image_threaded_process, a_shared_qimage_copy_written_in_a_loop_leaves_the_original_unchanged)
{
    hv::image_unified<hv::image_crossbreed> original(16, 16, true);
    hv::image_unified<hv::image_crossbreed> banded;
    banded = original;
    // Before the loop, the copy shares the original's pixel buffer.
    ASSERT_EQ(banded.impl.constBits(), original.impl.constBits());
    hv::image_threaded_process<hv::image_crossbreed, 0>(
        banded, rows(0, 15, 0, 15),
        [](hv::image_unified<hv::image_crossbreed>& im, QRect band) {
            for (int y = band.top(); y <= band.bottom(); ++y)
                for (int x = band.left(); x <= band.right(); ++x)
                    im.get(x, y) = 0xFFFFFFFFu;
        },
        false);
    // The band writes land in the copy, and the check at the end shows the original kept its
    // pixels.
    EXPECT_EQ(banded.get(15, 15).value, 0xFFFFFFFFu);

    hv::image_unified<hv::image_crossbreed> walked;
    walked = original;
    hv::image_threaded_process(walked, [](auto&, auto begin, auto end, unsigned) {
        for (auto* p = static_cast<hv::pixel_argb*>(begin.pixel); p != end.pixel; ++p)
            *p = 0xFF00FF00u;
    });
    // The pixel-run form writes the copy through raw pointers, yet the original still reads
    // 0xFF000000 below.
    EXPECT_EQ(walked.get(0, 15).value, 0xFF00FF00u);

    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(original.get(x, y).value, 0xFF000000u);
}
