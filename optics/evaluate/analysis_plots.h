// The ray-analysis pictures: ray-intercept and path-difference fans of the current object point
// (handler entry 207, rows 860 and 861), and the field curves drawn against the field or the
// pupil: astigmatism (208, row 862), distortion (209, row 863), lateral colour (210, row 864)
// and longitudinal aberration (211, row 865).
#pragma once
#include <vector>

namespace vr {

int ray_fans_plot();
int astigmatism_plot();
int distortion_plot();
int lateral_color_plot();
int longitudinal_aberration_plot();
// The spot display (handler entry 216, row 872), and the largest |x| or |y| of the ray set's
// rays at focus shift dz for the running command's position kind.
int spot_display_plot();
void spot_scale_extent(double& extent, double dz);

// The full field of the field curves.
double field_curve_extent();

constexpr int kRowRayIntercepts = 860;
constexpr int kRowOpdFans = 861;
constexpr int kRowAstigmatism = 862;
constexpr int kRowDistortion = 863;
constexpr int kRowLateralColor = 864;
constexpr int kRowLongitudinal = 865;

constexpr int kMaxPlotRays = 10000;   // rays of a fan and points of a field curve

constexpr int kMsgSomeRaysFailed = -2230;
constexpr int kMsgLateralNeedsThree = -2231;
constexpr int kMsgDistortionBeyond90 = -2393;

// What the last plot computed, kept for tests: per drawn wavelength (0-based number) the
// samples of each curve before normalisation, their abscissae (pupil or field coordinates) and
// the ordinate scale used. Failed rays hold 1e20 (APCK on) or 0.
struct PlotCurveSamples {
    int wavelength = 0;
    std::vector<double> abscissa;
    std::vector<double> first, second;          // T and S fans; or the two curves of a field plot
    std::vector<double> first_cross, second_cross;
};
struct AnalysisPlotTrace {
    int row = 0;
    double scale = 0;
    bool half_sagittal = false;
    std::vector<double> sagittal_abscissa;
    std::vector<PlotCurveSamples> curves;
};
AnalysisPlotTrace& analysis_plot_trace();

}  // namespace vr
