// A session's threads, started before its filter, are all that its decodes
// run on: a WebP whose reader hands work to a thread of its own, a camera
// RAW file that LibRaw processes in parallel loops and a 16-bit TIFF whose
// rows are converted on the pool decode once no thread can start. Each
// decode runs in a child of its own, which the filter stays with; this
// process starts no pool that a child would inherit without its threads.
#include "hv/io/decoder/sandbox.h"
#include "hv/io/decoder/session_threads.h"
#include "hv/io/image_decode.h"
#include "hv/io/raw_import.h"
#include "support/core_count.h"
#include "support/jpeg_segments.h"
#include "support/synthetic_dng.h"
#include "support/textured_bitmap.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace decoder = hv::decoder;

TEST(decoder_session_threads, decodes_run_on_the_threads_started_before_the_filter)
{
    tw_test::dng_options raw;
    raw.width = 640;
    raw.height = 480;
    struct picture {
        char const* what;
        QByteArray bytes;
        int format;
    };
    picture const pictures[] = {
        { "webp",
            tw_test::saved_and_unloaded(
                FreeImage_ConvertTo24Bits(tw_test::textured_16(FIT_RGB16, 640, 480)), FIF_WEBP, 90),
            FIF_WEBP },
        { "camera raw", tw_test::synthetic_dng(raw), hv::raw_import_format() },
        { "16-bit tiff", tw_test::saved_and_unloaded(tw_test::textured_16(FIT_RGB16, 640, 480), FIF_TIFF, TIFF_LZW),
            FIF_TIFF },
    };
    for (picture const& p : pictures) {
        SCOPED_TRACE(p.what);
        ASSERT_FALSE(p.bytes.isEmpty());
        pid_t const child = fork();
        if (child == 0) {
            // What the readers say goes nowhere: the test's output may be a
            // file, which cannot grow once the child is bounded.
            int const quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            tw_test::core_count const workers(4);
            if (!decoder::start_workers())
                _exit(90);
            if (p.format == hv::raw_import_format())
                decoder::start_openmp_team();
            decoder::limits bounds;
            bounds.cpu_seconds = 30;
            if (!decoder::prepare_sandbox() || !decoder::enter_sandbox(bounds))
                _exit(91);
            auto const* const data = reinterpret_cast<unsigned char const*>(p.bytes.constData());
            hv::decoded_image const decoded = hv::decode_image(data, std::size_t(p.bytes.size()), p.format, 0);
            _exit(decoded.refusal == hv::image_refusal::none && decoded.pixels.width() == 640 ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}
