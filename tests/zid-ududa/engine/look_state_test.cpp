/*
 * Checks the global look state and the configuration defaults. The first test dirties several
 * fields of the global analysis_results and then calls new_source() and reset() in that order,
 * because the first call clears only the analysed flags and the second clears the values,
 * including the global saturated mask. The second test pins every default the look building starts
 * from.
 */
#include "engine/look_state.h"
#include "engine/tw_config.h"

#include <gtest/gtest.h>

TEST(look_state, reset_returns_to_the_program_start_state)
{
    // analysis_results is shared by the whole process, so what this test leaves behind is what
    // later tests in the same binary see; reset() at the end returns it to its start state.
    analysis_results.average_chroma[2] = 1234;
    analysis_results.tint_colors[6] = hv::pixel<4, float>(0.1f, 0.2f, 0.3f, 1.0f);
    analysis_results.black_point = 0.25f;
    analysis_results.source_analysed = true;
    analysis_results.black_white_cached = true;

    // new_source() drops only the two flags, so a later analysis measures the points again while
    // the old numbers stay readable.
    analysis_results.new_source();
    EXPECT_FALSE(analysis_results.black_white_cached);
    EXPECT_FALSE(analysis_results.source_analysed);
    EXPECT_EQ(analysis_results.black_point, 0.25f) << "the stale point stays until measured again";

    // reset() zeroes the measured values and also sets every weight of the global
    // mask_select_saturated back to 1.
    analysis_results.reset();
    EXPECT_EQ(analysis_results.average_chroma[2], 0);
    EXPECT_EQ(analysis_results.tint_colors[6], (hv::pixel<4, float>()));
    EXPECT_EQ(analysis_results.black_point, 0.0f);
    for (float w : mask_select_saturated.weights)
        ASSERT_EQ(w, 1.0f);
}

TEST(tw_config, starts_with_the_record_values_and_the_control_defaults)
{
    // The literals compare exactly because the defaults are stored as these same float literals.
    tw_config c;
    EXPECT_TRUE(c.use_skin_tones_for_tint);
    EXPECT_EQ(c.tint_amount, 1.2f);
    EXPECT_EQ(c.protect_skin_tones_amount, 0.5f);
    EXPECT_EQ(c.boost_skin_tones_amount, 0.2f);
    EXPECT_EQ(c.protect_contrasts_amount, 1.0f);
    EXPECT_EQ(c.boost_colors_c_min, 22);
    EXPECT_EQ(c.saturated_c_start, 20);
    EXPECT_EQ(c.saturated_c_stop, 50);
    EXPECT_EQ(c.desaturate_c_dark, 14);
    EXPECT_EQ(c.desaturate_colors_c_max, 14);
    EXPECT_EQ(c.offset_tint_c, 0);
    EXPECT_EQ(c.black_white_offset, 0.0f);
    EXPECT_EQ(c.tint_scale_light, 1.0f);
    EXPECT_FALSE(c.protect_skin_tones || c.boost_skin_tones || c.protect_contrasts || c.protect_saturated_colors
        || c.one_color_look);
}
