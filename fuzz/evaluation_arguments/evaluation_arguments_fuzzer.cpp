// Input: byte 0 picks the handler and row, byte 1 the aiming and image options of the lens (RAIM
// Wrm and Rrr move the stop to surface 2, Rrr with a checked aperture on surface 1);
// then up to 24 argument cells of 10 bytes each (type, array length, 8 value bytes). Arrays get
// the length asked for (at most 64) and their elements from the value bytes.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/command/interpreter.h"
#include "framework/command/preferences.h"
#include "framework/command/invocation.h"
#include "optics/evaluate/diffraction_commands.h"
#include "optics/evaluate/astigmatic_beam.h"
#include "optics/evaluate/evaluation_commands.h"
#include "optics/evaluate/analysis_plots.h"
#include "optics/evaluate/gaussian_beam.h"
#include "optics/files/lens_listings.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/wide_angle_aiming.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/spot.h"
#include "optics/evaluate/energy.h"
#include "optics/evaluate/transfer_function.h"
#include "optics/evaluate/zernike_fit.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "framework/command/conditions.h"
#include "optics/evaluate/energy_curves.h"
#include "optics/evaluate/front_ends.h"
#include "optics/evaluate/report_pages.h"
#include "optics/evaluate/psf_plots.h"
#include "optics/evaluate/spread_plots.h"
#include "optics/evaluate/wavefront_plot.h"
#include "optics/evaluate/wavefront_maps.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"
#include "optics/trace/ray_trace.h"

namespace {

double glass[6], air[6];

void make_lens(int options)
{
    static bool allocated = false;
    if (!allocated) {
        vr::lens_services.max_surfaces = 8;
        vr::lens_services.max_wavelengths = 6;
        vr::lens_services.setup_ray_aiming = vr::setup_ray_aiming;
        vr::trace_hooks.wide_angle_start = vr::start_ray_wide_angle;
        vr::lens_services.default_spot_conditions = vr::default_spot_conditions;
        if (vr::allocate_lens() != 0) __builtin_trap();
        vr::layout_preferences();
        if (vr::alloc_ray_set() != 0) __builtin_trap();
        allocated = true;
    }
    vr::new_lens();
    for (int k = 0; k < 6; ++k) glass[k] = 1.5, air[k] = 1.0;
    const double rows[3][3] = {{0.02, 5, 1.5}, {-0.02, 49.1525423729, 1}, {options & 4 ? 1e-3 : 0, 0, 1}};
    vr::surface_table[0].thickness = options & 1 ? 20 : 1e20;
    vr::surface_table[0].index_table = air;
    for (int s = 1; s <= 3; ++s) {
        vr::surface_table[s].curvature = rows[s - 1][0];
        vr::surface_table[s].thickness = rows[s - 1][1];
        vr::surface_table[s].index_table = rows[s - 1][2] == 1.0 ? air : glass;
    }
    vr::surface_table[1].medium_kind = vr::kMediumCatalogGlass;
    vr::lens.image_surface = 3;
    vr::glass_resolve_needed = 0;
    vr::glass_indices_stale = 0;
    vr::lens.entrance_beam_radius = 10;
    vr::lens.field_angle = 5 * M_PI / 180;
    vr::lens.field_kind = 1;
    vr::lens.evza = options & 4 ? 1 : 0;
    vr::lens.ray_aiming_mode = (options >> 3) % 6;
    if (vr::lens.ray_aiming_mode == vr::kAimWideAngle) {
        // The wide-angle search needs the stop behind surface 1: the singlet's back surface.
        vr::lens.aperture_stop_surface = vr::lens.reference_surface = 2;
    } else if (vr::lens.ray_aiming_mode == vr::kAimRimReferenceRays) {
        // A checked aperture in front of the stop that cuts the oblique beam.
        vr::lens.aperture_stop_surface = vr::lens.reference_surface = 2;
        vr::surface_table[1].aperture_radius = 9;
        vr::surface_table[1].aperture_kind = vr::kApertureGiven;
        vr::surface_table[1].aperture_checked = 1;
    }
    vr::lens.wrsp = std::uint8_t((options >> 6) % 3);
    vr::lens.sasd = options & 2 ? 1 : 0;
    vr::lens_setup();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 || size > 2 + 24 * 10) return 0;
    static const int rows[][2] = {{169, 808}, {169, 809}, {169, 810}, {169, 811}, {170, 812},
                                  {170, 814}, {170, 815}, {171, 816}, {172, 817},
                                  {134, 1160}, {134, 1161}, {134, 583}, {134, 584}, {134, 585},
                                  {134, 586}, {134, 587}, {134, 588}, {134, 589}, {185, 836},
                                  {186, 837}, {187, 838}, {188, 839}, {189, 840}, {190, 841},
                                  {200, 852},
                                  {191, 842}, {191, 843}, {192, 844}, {193, 845}, {194, 846}, {195, 847},
                                  {198, 850}, {199, 851}, {-110, 0},
                                  {201, 853}, {201, 854}, {202, 855}, {203, 856},
                                  {204, 857}, {205, 858}, {116, 2703}, {115, 0}, {117, 2760},
                                  {207, 860}, {207, 861}, {208, 862}, {209, 863}, {210, 864}, {211, 865},
                                  {216, 872},
                                  {212, 866}, {212, 867}, {212, 868}, {218, 874},
                                  {217, 873}, {226, 7100},
                                  {213, 870}, {214, 7200}, {215, 871}, {227, 7201}, {234, 898}, {235, 897},
                                  {236, 899}, {236, 900}, {237, 901}, {237, 902},
                                  {219, 875}, {220, 876}, {221, 877}, {222, 878}, {223, 879},
                                  {238, 903}, {239, 904}, {240, 905}, {241, 906},
                                  {228, 6301}, {229, 6302}, {230, 6303}, {231, 6304}, {231, 892},
                                  {232, 6305}, {233, 6306}, {196, 848}};
    const auto& pick = rows[data[0] % (sizeof rows / sizeof rows[0])];
    vr::clear_state_bits();
    make_lens(data[1]);
    vr::reference_ray = vr::RayRecord{};
    vr::reset_object_point();

    std::vector<vr::ArgumentCell> cells(24);
    std::vector<std::vector<double>> reals(24);
    std::vector<std::vector<std::int32_t>> ints(24);
    const std::size_t count = (size - 2) / 10;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint8_t* p = data + 2 + 10 * k;
        vr::ArgumentCell& c = cells[k];
        const int type = p[0] % 3;  // 0 int, 1 real, 2 array (ints for cell 1 of the arrays command)
        double r;
        std::int32_t i;
        std::memcpy(&r, p + 2, 8);
        std::memcpy(&i, p + 2, 4);
        c.mark = p[0] & 0x80 ? 1 : 0;
        if (type == 0) {
            c.type = 1;
            c.value.i = i;
        } else if (type == 1) {
            c.type = 2;
            c.value.r = r;
        } else {
            const int n = p[1] % 65;
            c.length = std::int16_t(n);
            if (k == 1 || (k == 4 && pick[0] == 226)) {
                c.type = 1;
                ints[k].assign(std::size_t(n), i);
                c.value.p = ints[k].data();
            } else {
                c.type = 2;
                reals[k].assign(std::size_t(n), r);
                c.value.p = reals[k].data();
            }
        }
    }
    // Large division counts are refused above 4096 and take seconds below it; the harness keeps
    // the ones it traces small so that every input finishes within the time limit.
    for (int k : {0, 2}) {
        vr::ArgumentCell& c = cells[std::size_t(k)];
        if (c.type == 2 && c.length == 0 && std::isfinite(c.value.r) && c.value.r > 64 &&
            c.value.r <= vr::kMaxApertureDivisions)
            c.value.r = std::fmod(c.value.r, 64.0);
        if (c.type == 1 && c.length == 0 && c.value.i > 64 && c.value.i <= vr::kMaxApertureDivisions)
            c.value.i %= 64;
    }
    // The sampled encircled energy (-110) costs samples squared times rays: keep its samples
    // small enough for the time limit under the sanitizers (the command refuses beyond 512).
    if (pick[0] == -110) {
        vr::ArgumentCell& c = cells[4];
        if (c.type == 1 && c.length == 0 && c.value.i > 96 && c.value.i <= vr::kMaxPsfSamples) c.value.i %= 96;
        if (c.type == 2 && c.length == 0 && std::isfinite(c.value.r) && c.value.r > 96 && c.value.r <= vr::kMaxPsfSamples)
            c.value.r = std::fmod(c.value.r, 96.0);
    }
    // FFT grids of up to 4096 a side are allowed and take seconds; the harness keeps the grid
    // requests below 64 so that every input finishes within the time limit.
    const int grid_cell = pick[0] == 201 ? 2 : pick[0] == 203 ? 6 : pick[0] == 204 ? 7 : pick[0] == 205 ? 6 : -1;
    if (grid_cell >= 0) {
        vr::ArgumentCell& c = cells[std::size_t(grid_cell)];
        if (c.type == 2 && c.length == 0 && std::isfinite(c.value.r) && c.value.r > 64) c.value.r = std::fmod(c.value.r, 64.0);
        if (c.type == 1 && c.length == 0 && c.value.i > 64) c.value.i %= 64;
    }
    // The wavefront grids trace n x n rays (times the points of a multi map): the harness keeps
    // the accepted sizes small; those beyond the limits are still refused by the handlers.
    auto keep_small = [&](int k, int below) {
        vr::ArgumentCell& c = cells[std::size_t(k)];
        if (c.type == 2 && c.length == 0 && std::isfinite(c.value.r) && c.value.r > below && c.value.r <= 512)
            c.value.r = std::fmod(c.value.r, double(below));
        if (c.type == 1 && c.length == 0 && c.value.i > below && c.value.i <= 512) c.value.i %= below;
    };
    if (pick[0] == 217) keep_small(4, 64);
    if (pick[0] == 218) keep_small(6, 64);
    if (pick[0] == 226) {
        keep_small(1, 8);
        keep_small(9, 16);
    }
    // The point-spread pictures sum every ray at every sample: their grids, sections, points and
    // FFT grids are kept small here (the commands refuse grids beyond 512 and 100 points).
    auto hold = [&](int k, int most) {
        vr::ArgumentCell& c = cells[std::size_t(k)];
        if (c.type == 2 && c.length == 0 && std::isfinite(c.value.r) && c.value.r > most) c.value.r = std::fmod(c.value.r, most);
        if (c.type == 1 && c.length == 0 && c.value.i > most) c.value.i %= most;
    };
    switch (pick[0]) {
    case 213: hold(4, 32); break;
    case 214: hold(5, 32); break;
    case 215: hold(3, 600); break;
    case 227: hold(2, 4), hold(14, 64), hold(17, 24); break;
    case 234: hold(4, 64); break;
    case 235: hold(3, 64); break;
    case 236: hold(2, 64); break;
    case 237: hold(4, pick[1] == 902 ? 64 : 10000); break;
    // The front ends hand their cells to the pictures above: the same sizes, at the front
    // ends' own positions.
    case 219: hold(11, 64); break;
    case 221: hold(10, 32), hold(13, 64), hold(14, 64); break;
    case 222: hold(11, 64), hold(12, 64); break;
    case 223: keep_small(6, 64); break;
    case 239: hold(8, 64), hold(9, 64); break;
    case 241: hold(3, 64), hold(4, 64), hold(11, 10000); break;
    case 232: hold(0, 64), hold(1, 64), hold(2, 64); break;
    default: break;
    }
    // The report command's page name: a text from the input's bytes (quotes, semicolons and
    // control characters among them).
    std::vector<char> name;
    if (pick[0] == 233) {
        name.assign(data + 2, data + size);
        name.resize(std::min<std::size_t>(name.size(), 64));
        const std::size_t n = name.size();
        name.push_back(0);
        name.push_back(0);
        cells[0] = vr::ArgumentCell{};
        cells[0].type = 3;
        cells[0].length = std::int16_t(n);
        cells[0].value.p = name.data();
    }
    std::vector<vr::ArgumentCell*> pointers;
    for (vr::ArgumentCell& c : cells) pointers.push_back(&c);
    vr::arg_vector = pointers.data();
    vr::arg_count = int(count);
    vr::current_command = pick[1];
    switch (pick[0]) {
    case 169: vr::object_point_command(); break;
    case 170: vr::single_ray_command(); break;
    case 171: vr::ray_fan_listing_command(); break;
    case 172: vr::trace_ray_arrays_command(); break;
    case 134: vr::ray_set_conditions_command(); break;
    case 185: vr::adjust_focus_command(); break;
    case 186: vr::spot_diagram_command(); break;
    case 187: vr::spot_size_command(); break;
    case 188: vr::spot_report_command(); break;
    case 189: vr::poly_wavefront_report_command(); break;
    case 190: vr::spot_ray_list_command(); break;
    case 191: vr::geo_energy_dist_command(); break;
    case 192: vr::point_intensity_command(); break;
    case 193: vr::transfer_function_command(); break;
    case 194: vr::zernike_fit_command(); break;
    case 195: vr::zernike_fit_poly_command(); break;
    case 196: vr::geo_spread_profile_command(); break;
    case 198: vr::spot_size_front_command(); break;
    case 199: vr::spot_analysis_front_command(); break;
    case -110: vr::psf_encircled_energy_command(); break;
    case 201: vr::psf_energy_report(); break;
    case 202: vr::geo_lsf_report(); break;
    case 203: vr::diff_lsf_report(); break;
    case 204: vr::fiber_coupling_report(); break;
    case 205: vr::fiber_coupling_alt_command(); break;
    case 116: vr::paraxial_setup_listing_command(); break;
    case 207: vr::ray_fans_plot(); break;
    case 208: vr::astigmatism_plot(); break;
    case 209: vr::distortion_plot(); break;
    case 210: vr::lateral_color_plot(); break;
    case 211: vr::longitudinal_aberration_plot(); break;
    case 216: vr::spot_display_plot(); break;
    case 212: vr::energy_mtf_plot(); break;
    case 218: vr::wavefront_plot_command(); break;
    case 217: vr::wavefront_map_plot(); break;
    case 226: vr::wavefront_multi_plot(); break;
    case 213: vr::summed_spread_plot(); break;
    case 214: vr::summed_psf_plot(); break;
    case 215: vr::summed_psf_profile_plot(); break;
    case 227: vr::psf_multi_plot(); break;
    case 234: vr::diff_psf_plot(); break;
    case 235: vr::diff_spread_plot(); break;
    case 236: vr::diff_energy_plot(); break;
    case 237: vr::lsf_ked_plot(); break;
    case 219: vr::ray_analysis_command(); break;
    case 220: vr::spot_output_command(); break;
    case 221: vr::spread_function_command(); break;
    case 222: vr::mtf_command(); break;
    case 223: vr::wavefront_command(); break;
    case 238: vr::geo_lsf_ked_command(); break;
    case 239: vr::diff_lsf_ked_command(); break;
    case 240: vr::energy_command(); break;
    case 241: vr::psf_energy_command(); break;
    case 228: vr::report_wavefront_page(); break;
    case 229: vr::report_ray_trace_page(); break;
    case 230: vr::report_spot_page(); break;
    case 231: vr::report_mtf_page(); break;
    case 232: vr::report_psf_page(); break;
    case 233: vr::report_graphics_command(); break;
    case 117: vr::astigmatic_beam_command(); break;
    case 115: {
        // The beam sheet's state has no command of its own: the cells become sheet values
        // (a cell code from each int, the value from the next real), then the beam is listed
        // and read out.
        static const int codes[] = {501, 502, 503, 504, 601, 602, 603, 803, 804};
        vr::load_beam_defaults();
        for (std::size_t k = 0; k + 1 < count; k += 2)
            {
            const vr::ArgumentCell& v = cells[k + 1];
            const double value = v.length != 0 ? 0.0 : v.type == 2 ? v.value.r : v.value.i;
            vr::beam_enter_value(codes[std::uint32_t(cells[k].length == 0 ? cells[k].value.i : 0) % 9], value);
        }
        vr::list_beam();
        double r1, r2;
        vr::plot_beam(&r1, &r2);
        vr::beam_radius_at_position(count && cells[0].type == 2 && cells[0].length == 0 ? cells[0].value.r : 0.0, &r1, &r2);
        break;
    }
    default: vr::print_ray_set_command(); break;
    }
    vr::arg_vector = nullptr;
    vr::arg_count = 0;
    return 0;
}
