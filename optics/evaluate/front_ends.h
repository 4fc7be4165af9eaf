// The evaluation front ends: one command each for the evaluation workers, with a mode argument
// that picks a text report or a graphics worker. A front end rewrites the running command into
// the worker's own row and arguments, records that command in the history and calls the worker.
#pragma once

namespace vr {

int ray_analysis_command();     // 219: row 875
int spot_output_command();      // 220: row 876
int spread_function_command();  // 221: row 877
int mtf_command();              // 222: row 878
int wavefront_command();        // 223: row 879
int geo_lsf_ked_command();      // 238: row 903
int diff_lsf_ked_command();     // 239: row 904
int energy_command();           // 240: row 905
int psf_energy_command();       // 241: row 906

// The pending history line becomes the running command with its actual argument values.
void record_rewritten_command();

constexpr int kRowSpotOutput = 876;
constexpr int kRowMtfFront = 878;
constexpr int kMaxFanRaysFront = 10000;

}  // namespace vr
