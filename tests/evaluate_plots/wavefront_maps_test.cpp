// The wavefront maps of one and of several field points, and the perspective of the wavefront
// plot: written-back values against the wavefront statistics of the same reference, the multi
// map against single maps of its points, the perspective's traced values against the
// defocus of a perfect mirror worked by hand, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/windows/graphics_windows.h"
#include "optics/evaluate/analysis_frame.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/spot.h"
#include "optics/evaluate/wavefront_maps.h"
#include "optics/evaluate/wavefront_plot.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/ray_record.h"
#include "tests/evaluate_plots/curve_plots.h"
#include "tests/evaluate_plots/display_items.h"

namespace vr {
namespace {

using test::DisplayItem;

// The argument cells of one direct call of a handler, as a recorded window hands them over.
struct Cells {
    std::vector<ArgumentCell> c;
    std::vector<ArgumentCell*> p;
    explicit Cells(int n) : c(std::size_t(n)), p(std::size_t(n))
    {
        for (int i = 0; i < n; ++i) {
            p[std::size_t(i)] = &c[std::size_t(i)];
            c[std::size_t(i)].type = 1;
        }
    }
    void integer(int i, int v)
    {
        c[std::size_t(i)].type = 1;
        c[std::size_t(i)].value.i = v;
    }
    void real(int i, double v)
    {
        c[std::size_t(i)].type = 2;
        c[std::size_t(i)].value.r = v;
    }
    void array(int i, std::vector<double>& v, int length = -1)
    {
        ArgumentCell& a = c[std::size_t(i)];
        a.type = 2;
        a.length = std::int16_t(length < 0 ? int(v.size()) : length);
        a.value.p = v.data();
    }
    void bytes(int i, std::vector<char>& v)
    {
        ArgumentCell& a = c[std::size_t(i)];
        a.type = 3;
        a.length = std::int16_t(v.size());
        a.value.p = v.data();
    }
    double r(int i) const { return c[std::size_t(i)].value.r; }
    int run(int row, int (*handler)())
    {
        // A copied set of cells points at its own cells, not at those it was copied from.
        for (std::size_t i = 0; i < c.size(); ++i) p[i] = &c[i];
        arg_vector = p.data();
        arg_count = int(p.size());
        current_command = row;
        const int result = handler();
        arg_vector = nullptr;
        arg_count = 0;
        return result;
    }
};

class WavefrontMaps : public test::CurvePlots {
protected:
    // The f/5 paraboloid one degree off axis: coma and astigmatism.
    void comatic(int divisions)
    {
        run_all({"len new", "ebr 10", "ang 1", "wv 0.5", "nxt", "rd -200", "cc -1", "rfl", "th -100", "nxt", "end 2"});
        ASSERT_EQ(run("sdad " + std::to_string(divisions)), 0) << take_output();
        ASSERT_EQ(run("ref_ray_trace 1 0 0 0 0"), 0) << take_output();
        take_output();
        ASSERT_EQ(require_ray_set(), 0);
    }
    // A Cooke triplet of 10 mm pupil and 14 degrees field at one wavelength.
    void triplet(int divisions)
    {
        run_all({"len new", "ebr 5", "ang 14", "wv 0.5876", "nxt", "rd 22.01359", "th 3.795568",
                 "gla tab 1.620408 1.620408 1.620408", "nxt", "rd -435.7602", "th 6.0", "nxt", "rd -22.21328",
                 "th 2.0", "gla tab 1.620041 1.620041 1.620041", "nxt", "rd 20.29192", "th 4.750246", "nxt",
                 "rd 79.68360", "th 2.720573", "gla tab 1.620408 1.620408 1.620408", "nxt", "rd -18.39533",
                 "th 42.20170", "nxt", "end 7"});
        ASSERT_EQ(run("sdad " + std::to_string(divisions)), 0) << take_output();
        ASSERT_EQ(run("ref_ray_trace 0 0 0 0 0"), 0) << take_output();
        take_output();
        ASSERT_EQ(require_ray_set(), 0);
    }
    // The single map's cells: form, reference, wavelength, grid, scale, the shifts given.
    static Cells map_cells(int form, int reference, int n, double y_shift, double x_shift, double focus)
    {
        Cells c(17);
        c.integer(0, form);
        c.integer(1, reference);
        c.integer(4, n);
        for (int i : {5, 6, 7, 8, 9, 10, 11}) c.real(i, 0);
        c.real(6, 0.5);
        c.real(12, y_shift);
        c.real(13, x_shift);
        c.real(14, focus);
        return c;
    }
    // The multi map's cells: the ray set's wavelength, m points at (ys, xs) with the form flags,
    // automatic viewports (zeros), grid n, automatic scale, the results into pv and rms.
    static Cells multi_cells(int m, int n, std::vector<double>& ys, std::vector<double>& xs, std::vector<double>& zeros,
                             std::vector<char>& flags, std::vector<double>& pv, std::vector<double>& rms)
    {
        Cells c(15);
        c.integer(0, 0);
        c.integer(1, m);
        c.array(2, ys);
        c.array(3, xs);
        c.bytes(4, flags);
        for (int i = 5; i <= 8; ++i) c.array(i, zeros);
        c.integer(9, n);
        for (int i : {10, 11, 12}) c.real(i, 0);
        c.array(13, pv);
        c.array(14, rms);
        return c;
    }
    static std::string buffer() { return std::string(message_buffer()); }
};

// The written-back RMS and range are the wavefront statistics of the reference the map used
// (the fitted or the given shifts), for every form. With OPDW on (the default) all are in waves;
// with it off the level map in waves still gives its extremes in waves of the wavelength
// (1000 / 0.5 per millimetre) and keeps the RMS in millimetres.
TEST_F(WavefrontMaps, SingleMapWritesBackTheStatisticsOfItsReference)
{
    comatic(16);
    set_pref_flag(kPrefGraphicsLabels, 0);
    struct Case {
        int form, reference;
        double y_shift, x_shift, focus;
        bool opdw;
        double q;
    } cases[] = {
        {0, 0, 0, 0, 0.01, true, 1},         {1, 1, 0, 0, 0, true, 1},         {2, 2, -0.002, 0.001, 0.02, true, 1},
        {0, 2, 0.003, 0, -0.01, true, 1},    {2, 0, 0, 0, 0.01, false, 2000},  {1, 2, 0.001, 0.002, 0, false, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("form " + std::to_string(k.form) + " reference " + std::to_string(k.reference) +
                     (k.opdw ? " OPDW" : ""));
        lens.opd_wavefront = k.opdw ? 1 : 0;
        double a0 = k.y_shift, b0 = k.x_shift, c0 = k.focus;
        if (k.reference == 0) fit_reference_tilt(0, a0, b0, c0);
        if (k.reference == 1) fit_reference_tilt_focus(0, a0, b0, c0, false);
        const WavefrontStatistics st = ray_set_wavefront_statistics(c0, a0, b0, 0);
        Cells c = map_cells(k.form, k.reference, 16, k.y_shift, k.x_shift, k.focus);
        ASSERT_EQ(c.run(kRowWavefrontMap, wavefront_map_plot), 0) << buffer();
        EXPECT_NEAR(c.r(11), st.rms, 1e-9 * std::max(1.0, st.rms));
        EXPECT_NEAR(c.r(10) - c.r(9), k.q * st.pv, 1e-9 * std::max(1.0, k.q * st.pv));
        EXPECT_LT(c.r(9), c.r(10));
        EXPECT_NEAR(c.r(14), c0, 1e-12);
        EXPECT_GT(st.rms, 0);
        // The scale is the P-V when none is given, and the picture is recorded as the map.
        EXPECT_NEAR(pref_real(kPrefGraphicsCurrentScale), st.pv, 1e-9);
        EXPECT_EQ(gfx.ctx->recorded_row, kRowWavefrontMap);
        EXPECT_EQ(gfx.ctx->title_suffix, "Wavefront Map");
        EXPECT_GT(gfx.ctx->dl_end, 100);
    }
    lens.opd_wavefront = 1;
    set_pref_flag(kPrefGraphicsLabels, 1);
    Cells c = map_cells(0, 0, 32, 0, 0, 0);
    ASSERT_EQ(c.run(kRowWavefrontMap, wavefront_map_plot), 0) << buffer();
    snapshot("evaluate_wavefront_level_map");
    c = map_cells(1, 0, 32, 0, 0, 0);
    ASSERT_EQ(c.run(kRowWavefrontMap, wavefront_map_plot), 0) << buffer();
    snapshot("evaluate_wavefront_map_perspective");
}

// At a wavelength other than the ray set's, the chief ray of that wavelength is traced for the
// reference without the optimization's aperture check, which is back as it was afterwards; on
// a mirror (no dispersion) that chief ray is the reference ray itself, so the map in lens units
// is the same at both wavelengths.
TEST_F(WavefrontMaps, OtherWavelengthKeepsTheApertureCheckAndTheChiefRay)
{
    run_all({"len new", "ebr 10", "ang 1", "wv 0.5 0.6", "nxt", "rd -200", "cc -1", "rfl", "th -100", "nxt", "end 2"});
    ASSERT_EQ(run("sdpc on"), 0) << take_output();
    ASSERT_EQ(run("sdad 16"), 0) << take_output();
    ASSERT_EQ(run("ref_ray_trace 1 0 0 0 0"), 0) << take_output();
    take_output();
    ASSERT_EQ(require_ray_set(), 0);
    ASSERT_GT(wavelength_ray_counts.at(1), 0);
    lens.opd_wavefront = 0;
    const std::uint8_t kept = optimization_aperture_check;
    double cells[2][3];
    for (int w : {1, 2}) {
        optimization_aperture_check = 1;
        Cells c = map_cells(0, 2, 16, 0, 0, 0);
        c.integer(3, w);
        ASSERT_EQ(c.run(kRowWavefrontMap, wavefront_map_plot), 0) << buffer();
        EXPECT_EQ(optimization_aperture_check, 1);
        for (int i = 0; i < 3; ++i) cells[w - 1][i] = c.r(9 + i);
    }
    lens.opd_wavefront = 1;
    optimization_aperture_check = kept;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(cells[1][i], cells[0][i], 1e-12) << "cell " << 9 + i;
    EXPECT_GT(cells[0][2], 0);
}

// An odd grid is used as the next even one, and the ray set's divisions come back afterwards
// with the set made again for them.
// A given x shift tilts the two halves of a mirror-symmetric set oppositely: each mirrored
// cell holds its own ray's value, so a cell and its mirror add up to twice the value without
// the shift, and the grid's RMS and P-V stay those of the statistics, which count both halves.
TEST_F(WavefrontMaps, MirroredCellsTakeTheirOwnValueUnderAnXShift)
{
    comatic(16);
    ASSERT_TRUE(ray_set_mirror);
    const int n = 16;
    auto grid_for = [&](double a, double b, double c, double& pv, double& rms) {
        std::vector<std::vector<double>> g(std::size_t(n), std::vector<double>(std::size_t(n), 1e20));
        double lo, hi, ratio;
        build_wavefront_grid(0, n, 2, 0, g, lo, hi, b, a, c, pv, ratio, rms);
        return g;
    };
    double pv0, rms0;
    const auto plain = grid_for(-0.002, 0, 0.02, pv0, rms0);
    for (double b : {0.001, -0.003}) {
        double pv, rms;
        const auto shifted = grid_for(-0.002, b, 0.02, pv, rms);
        const WavefrontStatistics st = ray_set_wavefront_statistics(0.02, -0.002, b, 0);
        EXPECT_NEAR(rms, st.rms, 1e-9 * std::max(1.0, st.rms)) << b;
        EXPECT_NEAR(pv, st.pv, 1e-9 * std::max(1.0, st.pv)) << b;
        int pairs = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n / 2; ++j) {
                const double v = shifted[std::size_t(i)][std::size_t(j)], m = shifted[std::size_t(i)][std::size_t(n - 1 - j)];
                if (!(v < 1e20) || !(m < 1e20)) continue;
                EXPECT_NEAR(v + m, 2 * plain[std::size_t(i)][std::size_t(j)], 1e-9) << i << " " << j;
                EXPECT_GT(std::fabs(v - m), 1e-6);
                ++pairs;
            }
        EXPECT_GT(pairs, 50);
    }
}

TEST_F(WavefrontMaps, OddGridIsRaisedAndDivisionsComeBack)
{
    comatic(16);
    Cells even = map_cells(0, 0, 16, 0, 0, 0);
    ASSERT_EQ(even.run(kRowWavefrontMap, wavefront_map_plot), 0) << buffer();
    ASSERT_EQ(run("sdad 20"), 0) << take_output();
    ASSERT_EQ(require_ray_set(), 0);
    Cells odd = map_cells(0, 0, 15, 0, 0, 0);
    ASSERT_EQ(odd.run(kRowWavefrontMap, wavefront_map_plot), 0) << buffer();
    for (int i = 9; i <= 14; ++i) EXPECT_DOUBLE_EQ(odd.r(i), even.r(i)) << "cell " << i;
    EXPECT_EQ(current_spot_conditions().aperture_divisions, 20);
    EXPECT_EQ(flag_test(kBitRaySetValid), 0);
    ASSERT_EQ(require_ray_set(), 0);
    EXPECT_EQ(ray_set_divisions, 20);
}

// Three field points of the triplet side by side: each point's written-back range and RMS are
// those of a single map of the same point; the overall extremes bound them all; the object
// point, the preferences and the text output are as before.
TEST_F(WavefrontMaps, MultiMapEqualsSingleMapsOfItsPoints)
{
    triplet(16);
    const std::vector<double> fy = {0, 0.7, 1.0};
    std::vector<double> single_pv, single_rms;
    double lo = 1e20, hi = -1e20;
    for (double y : fy) {
        ASSERT_EQ(run("ref_ray_trace " + std::to_string(y) + " 0 0 0 0"), 0) << take_output();
        take_output();
        Cells c = map_cells(0, 0, 16, 0, 0, 0);
        ASSERT_EQ(c.run(kRowWavefrontMap, wavefront_map_plot), 0) << buffer();
        single_pv.push_back(c.r(10) - c.r(9));
        single_rms.push_back(c.r(11));
        lo = std::min(lo, c.r(9));
        hi = std::max(hi, c.r(10));
    }
    ASSERT_EQ(run("ref_ray_trace 0.3 0 0 0 0"), 0) << take_output();
    take_output();
    set_text_output_enabled(false);
    std::vector<double> ys = fy, xs(3, 0.0), zeros(3, 0.0), pv(3, -1.0), rms(3, -1.0);
    std::vector<char> flags = {0, 1, 0};  // read from the end: the middle point is a perspective
    Cells c = multi_cells(3, 16, ys, xs, zeros, flags, pv, rms);
    ASSERT_EQ(c.run(kRowWavefrontMulti, wavefront_multi_plot), 0) << buffer();
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(pv[std::size_t(i)], single_pv[std::size_t(i)], 1e-9) << "point " << i;
        EXPECT_NEAR(rms[std::size_t(i)], single_rms[std::size_t(i)], 1e-9) << "point " << i;
    }
    EXPECT_GT(single_pv[2], single_pv[0]);
    EXPECT_NEAR(c.r(11), lo, 1e-12);
    EXPECT_NEAR(c.r(12), hi, 1e-12);
    // The automatic scale is half the largest P-V.
    EXPECT_NEAR(c.r(10), 0.5 * *std::max_element(single_pv.begin(), single_pv.end()), 1e-12);
    EXPECT_NEAR(object_point.fby, 0.3, 1e-15);
    EXPECT_NEAR(reference_ray.fby, 0.3, 1e-15);
    EXPECT_TRUE(text_output_enabled());
    EXPECT_EQ(pref_flag(kPrefGraphicsLabels), 1);
    EXPECT_EQ(pref_flag(kPrefGraphicsAutoclear), 1);
    EXPECT_EQ(current_spot_conditions().aperture_divisions, 16);
    // Three viewports side by side in the upper half, each drawn into.
    const auto draws = test::items_of(test::display_items(*gfx.ctx), DisplayItem::Draw);
    ASSERT_FALSE(draws.empty());
    snapshot("evaluate_wavefront_multi_map");
}

// A point whose reference ray cannot be traced shows "N/A"; the others are drawn and written.
TEST_F(WavefrontMaps, FailedPointShowsNotAvailable)
{
    triplet(8);
    std::vector<double> ys = {0, 40}, xs(2, 0.0), zeros(2, 0.0), pv(2, -1.0), rms(2, -1.0);
    std::vector<char> flags = {0, 0};
    Cells c = multi_cells(2, 8, ys, xs, zeros, flags, pv, rms);
    ASSERT_EQ(c.run(kRowWavefrontMulti, wavefront_multi_plot), 0) << buffer();
    const auto texts = test::items_of(test::display_items(*gfx.ctx), DisplayItem::Text);
    int na = 0;
    for (const DisplayItem& t : texts) na += t.text == "N/A";
    EXPECT_EQ(na, 1);
    EXPECT_GT(pv[0], 0);
    EXPECT_LT(pv[0], 1e20);
    EXPECT_EQ(pv[1], 1e20);
    EXPECT_EQ(rms[1], 1e20);
    EXPECT_NEAR(object_point.fby, 0, 1e-15);
}

// Arrays shorter than the count, of another type or missing, counts and sizes beyond their
// limits: refused with the argument named, before a ray is traced or a stroke drawn.
TEST_F(WavefrontMaps, MultiMapRefusesShortArraysAndSizesBeforeTracing)
{
    triplet(8);
    clear_graphics(1);
    const int drawn = gfx.ctx->dl_end;
    struct Case {
        const char* what;
        int short_array;  // argument whose array has one value too few; -1 none
        int m, n;
        double scale;
        const char* named;
    } cases[] = {
        {"fractional y", 2, 3, 8, 0, "fractional y"},     {"fractional x", 3, 3, 8, 0, "fractional x"},
        {"form flags", 4, 3, 8, 0, "form flags"},         {"viewport x0", 5, 3, 8, 0, "viewport x0"},
        {"viewport y1", 8, 3, 8, 0, "viewport y1"},       {"P-V", 13, 3, 8, 0, "P-V"},
        {"RMS", 14, 3, 8, 0, "RMS"},                      {"no points", -1, 0, 8, 0, "number of field points"},
        {"too many points", -1, 101, 8, 0, "number of field points"},
        {"grid too large", -1, 3, 513, 0, "grid size"},   {"patches too large", -1, 100, 256, 0, "204"},
        {"scale not finite", -1, 3, 8, std::numeric_limits<double>::infinity(), "scale"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const int m = k.m;
        const std::size_t full = std::size_t(std::max(m, 1));
        std::vector<std::vector<double>> arrays(15, std::vector<double>(full, 0.0));
        std::vector<char> flags(full, 0);
        Cells c(15);
        c.integer(1, m);
        for (int i : {2, 3, 5, 6, 7, 8, 13, 14}) c.array(i, arrays[std::size_t(i)], i == k.short_array ? m - 1 : m);
        c.bytes(4, flags);
        if (k.short_array == 4) c.c[4].length = std::int16_t(m - 1);
        c.integer(9, k.n);
        c.real(10, k.scale);
        const ObjectPoint before = object_point;
        ASSERT_EQ(c.run(kRowWavefrontMulti, wavefront_multi_plot), kShownMessage);
        EXPECT_NE(buffer().find(k.named), std::string::npos) << buffer();
        EXPECT_EQ(gfx.ctx->dl_end, drawn);
        EXPECT_EQ(flag_test(kBitRaySetValid), 1);
        EXPECT_EQ(std::memcmp(&before, &object_point, sizeof before), 0);
    }
    // An array of the wrong type counts as missing.
    std::vector<double> v(2, 0.0);
    std::vector<std::int32_t> ints(2, 0);
    Cells c(15);
    c.integer(1, 2);
    for (int i : {2, 3, 4, 5, 6, 7, 8, 13, 14}) c.array(i, v);
    c.c[3].type = 1;
    c.c[3].value.p = ints.data();
    c.integer(9, 8);
    EXPECT_EQ(c.run(kRowWavefrontMulti, wavefront_multi_plot), kShownMessage);
    EXPECT_NE(buffer().find("fractional x"), std::string::npos) << buffer();
    EXPECT_EQ(gfx.ctx->dl_end, drawn);
}

TEST_F(WavefrontMaps, SingleMapRefusesBadArgumentsAndALockedWindow)
{
    comatic(8);
    clear_graphics(1);
    const int drawn = gfx.ctx->dl_end;
    struct Case {
        const char* what;
        int index;
        double value;
        bool integer;
        const char* named;
    } cases[] = {
        {"form", 0, 3, true, "form"},
        {"reference", 1, -1, true, "reference"},
        {"grid", 4, 513, true, "grid size"},
        {"grid zero", 4, 0, true, "grid size"},
        {"wavelength", 3, 2, true, "wavelength"},
        {"scale", 5, std::numeric_limits<double>::quiet_NaN(), false, "scale"},
        {"focus", 14, std::numeric_limits<double>::infinity(), false, "focus shift"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Cells c = map_cells(0, 0, 16, 0, 0, 0);
        if (k.integer) c.integer(k.index, int(k.value));
        else c.real(k.index, k.value);
        EXPECT_EQ(c.run(kRowWavefrontMap, wavefront_map_plot), kShownMessage);
        EXPECT_NE(buffer().find(k.named), std::string::npos) << buffer();
        EXPECT_EQ(gfx.ctx->dl_end, drawn);
        EXPECT_EQ(current_spot_conditions().aperture_divisions, 8);
    }
    set_graphics_window_lock(1, gfx.current);
    Cells c = map_cells(0, 0, 16, 0, 0, 0);
    EXPECT_EQ(c.run(kRowWavefrontMap, wavefront_map_plot), -220);
    set_graphics_window_lock(0, gfx.current);
    EXPECT_EQ(gfx.ctx->dl_end, drawn);
    // Typed, the rows take their words and defaults.
    EXPECT_EQ(run("plot_wavefront_map per tlt 0 0 16"), 0) << take_output();
    EXPECT_EQ(gfx.ctx->recorded_row, kRowWavefrontMap);
}

// The perspective traces (n + 1) x (n + 1) rays of the grid: on the perfect paraboloid with the
// reference fixed (no tilt, focus shift c) each traced value is the defocus
// c n' (cos theta - 1) (in waves) of the ray's angle theta to the axis after the mirror, worked from the
// paraboloid's geometry; the horizon stays within 16 bits.
TEST_F(WavefrontMaps, PerspectiveTracesTheGridAgainstTheDefocusWorkedByHand)
{
    paraboloid(16);
    lens.wrsp = 0;
    ASSERT_EQ(require_ray_set(), 0);
    const double c = 0.2, f = 100, h_max = 10;
    ASSERT_EQ(run("plot_wavefront con none py 0 0 0.2 31"), 0) << take_output();
    const WavefrontPerspectiveTrace& t = last_wavefront_perspective();
    ASSERT_EQ(t.n, 32);
    ASSERT_EQ(t.values.size(), 33u * 33u);
    const double n_img = image_space_index(0);
    const double q = lens.opd_wavefront ? 1000 / 0.5 : 1;  // waves per millimetre at 0.5 um
    int inside = 0;
    double worst = 0;
    for (int i = 0; i <= 32; ++i)
        for (int j = 0; j <= 32; ++j) {
            const double px = 1 - 2.0 * i / 32, py = -1 + 2.0 * j / 32;
            const double v = t.values[std::size_t(i * 33 + j)];
            if (px * px + py * py >= 1) {
                EXPECT_EQ(v, 1e20);
                continue;
            }
            ++inside;
            const double h = h_max * std::sqrt(px * px + py * py);
            const double tan_theta = h / (f - h * h / (4 * f));
            const double cos_theta = 1 / std::sqrt(1 + tan_theta * tan_theta);
            worst = std::max(worst, std::fabs(v - q * c * n_img * (cos_theta - 1)));
        }
    EXPECT_LT(worst, 1e-9);
    EXPECT_GT(inside, 700);
    for (short h : t.horizon) EXPECT_LE(int(h), 32767);
    EXPECT_EQ(gfx.ctx->recorded_row, 879);
    EXPECT_EQ(gfx.ctx->title_suffix, "Wavefront");
    snapshot("evaluate_wavefront_perspective");
}

// The nearest row in view is drawn without hidden parts: its points rise by 5000 units per
// scale above its base, at the screen columns 4 w apart; a flat wavefront stays at the bases.
TEST_F(WavefrontMaps, PerspectiveRowsRiseByTheirValuesOverTheScale)
{
    paraboloid(16);
    lens.wrsp = 0;
    ASSERT_EQ(require_ray_set(), 0);
    set_pref_flag(kPrefGraphicsAxes, 0);
    // Row 1 (pupil x = 0.875) is the first with rays; it lies in front of everything behind it.
    ASSERT_EQ(run("plot_wavefront con none py 0 20 0.2 16"), 0) << take_output();
    const WavefrontPerspectiveTrace& t = last_wavefront_perspective();
    // The first point after the gap at the pupil's edge is a move, the others are drawn to.
    std::vector<DisplayItem> draws;
    for (const DisplayItem& d : test::display_items(*gfx.ctx))
        if (d.kind == DisplayItem::Draw || d.kind == DisplayItem::Move) draws.push_back(d);
    const double w = 5120.0 / 16, y0 = 14000.0 / 16;
    int checked = 0;
    for (int j = 0; j <= 16; ++j) {
        const double v = t.values[std::size_t(1 * 17 + j)];
        if (!(v < 1e20)) continue;
        const DevicePoint expected = world_to_device((2 * 1 + 4 * j) * w, y0 + 5000 * v / 20);
        bool found = false;
        for (const DisplayItem& d : draws)
            if (std::abs(d.x - expected.x) <= 1 && std::abs(d.y - expected.y) <= 1) found = true;
        EXPECT_TRUE(found) << "column " << j << " value " << v;
        ++checked;
    }
    EXPECT_GE(checked, 5);
}

TEST_F(WavefrontMaps, PerspectiveRefusals)
{
    paraboloid(8);
    clear_graphics(1);
    const int drawn = gfx.ctx->dl_end;
    struct Case {
        const char* line;
        const char* named;
    } cases[] = {
        {"plot_wavefront con none py 0 0 0 513", "grid size"},
        {"plot_wavefront con none py 0 0 0 0", "grid size"},
        {"plot_wavefront con none py 3 0 0 16", "Wavelength 3 has no rays"},
    };
    for (const Case& k : cases) {
        EXPECT_NE(run(k.line), 0) << k.line;
        const std::string o = take_output();
        EXPECT_NE(o.find(k.named), std::string::npos) << o;
        EXPECT_EQ(gfx.ctx->dl_end, drawn) << k.line;
    }
    lens.afocal = 1;
    EXPECT_NE(run("plot_wavefront con tfc py 0 0 0 16"), 0);
    EXPECT_NE(take_output().find("afocal"), std::string::npos);
    lens.afocal = 0;
}

}  // namespace
}  // namespace vr
