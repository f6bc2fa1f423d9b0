/*
 * Storage for the process-wide analysis results and saturated-colour mask.
 */
#include "engine/look_state.h"

look_analysis_results analysis_results;
hv::lut_mask<17> mask_select_saturated;
