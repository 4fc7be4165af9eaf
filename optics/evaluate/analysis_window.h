// The regenerate record of an analysis window: a graphics window showing one evaluation picture
// remembers the command that drew it, framed by the object point it was drawn for, so that it
// redraws itself for its own point and then hands the point current before the redraw back.
// Also the aiming of the evaluation's own chief rays.
#pragma once
#include <string>

#include "framework/command/command_model.h"
#include "optics/trace/ray_record.h"

namespace vr {

constexpr int kBitWindowRedraw = 7;        // set while a window redraws itself from its text
constexpr int kBitSuppressWindowRecord = 87;
constexpr int kRowRayAnalysis = 875;       // the ray-analysis front end
constexpr int kMsgRecordTooLong = -2233;   // values: int

// 1 when the current graphics window shows one picture on its whole area (full viewport and
// Graphics_autoclear on), else 0.
int window_is_full_default();

// Builds "ref_ray_trace <point>;" + command + [";stp gsca <scale>;"] + ";ref_ray_trace Trr_...;"
// and records it with the row and the argument cells in the window of the running command.
// A text longer than the record holds makes no record (a note says so): a cut text would
// redraw something else. The result of record_window_command, or 0.
int record_analysis_window(const std::string& command_text, int row, int count, ArgumentCell* const* cells);
// The record text alone ("" when it would be too long).
std::string analysis_record_text(const std::string& command_text);

// What a graphics worker decides at its start: whether it records, and the text of the command.
struct AnalysisRecord {
    bool wanted = false;
    std::string command;
    // Decides (bits 7 and 87 clear and a full default window) and keeps the command text.
    void begin();
    // Records the row with the cells (index, type 1 int or 2 real, value) and sets the label.
    void finish(int row, int cell_count, std::initializer_list<std::pair<int, double>> int_cells,
                std::initializer_list<std::pair<int, double>> real_cells, const char* label);
};

// Copies the stored object point into the command-language variables Trr_fby ... Trr_fxrf, so
// that the closing statement of a record gives the point current before the redraw back.
void store_object_point_in_trr_variables();

// Aims an evaluation ray (the caller filled its object point, wavelength and trace mode) at the
// centre of the stop (aim_at_stop) or at the reference point of the reference surface, and
// traces it to the image. Failures in the record: the trace's, or -3137 after 31 passes.
void aim_evaluation_ray(RayRecord& ray, bool aim_at_stop, bool zero_pupil);
// For the wavefront plot's shortcuts (the transfer function has its own, wider test,
// lens_has_special_surfaces): 1 when a surface from 1 to the image has a lettered aperture that
// is not a clear one, or a
// diffractive record of kind 4 or 5 without its flag; else 0.
int lens_has_special_wavefront_surfaces();

}  // namespace vr
