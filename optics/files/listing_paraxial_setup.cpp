// The paraxial set-up listing: the values of the paraxial setup sheet as text, with the
// specified aperture and field quantity marked, and the spot-diagram apodization settings.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/command/conditions.h"
#include "optics/files/lens_listings.h"
#include "optics/files/listing_support.h"
#include "optics/lens/lens_echo.h"
#include "optics/lens/lens_setup.h"
#include "optics/trace/paraxial_constants.h"
#include "optics/trace/paraxial_output.h"
#include "optics/trace/paraxial_setup.h"
#include "optics/trace/system_matrix.h"

namespace vr {

// Holds the optional callback that supplies the apodization settings. It may be unset, so the
// listing tests it before the call.
ListingHooks listing_hooks;

namespace {

constexpr int kMsgMark = -2131;

// Prints the mark beside a specified quantity, or one blank in its place beside the others.
void mark(bool on)
{
    if (on) lmsg(kMsgMark);
    else lt(" ");
}

// The validity note goes through the paraxial listings' own sink.
void note_text(void*, const char* text) { lt(text); }
void note_real(void*, double v) { lreal(v); }
// The numeric arguments are dropped, so only the fixed text of the message is printed.
void note_message(void*, int n, const double*, int) { lmsg(n); }
void note_end(void*) { lnl(); }

}  // namespace

// Computes the setup values first and returns a nonzero code before anything is printed. The rows
// then follow in a fixed order, usually two quantities to a line, with lput for the left one and
// lput_line for the right one, which ends the row.
int paraxial_setup_listing_command()
{
    if (int rc = compute_paraxial_setup()) return rc;
    const ParaxialSetupValues& v = paraxial_setup_values;
    const int image = lens.image_surface;
    char surface_text[32];
    std::snprintf(surface_text, sizeof surface_text, "    Srf %d", image - 1);
    // The label grows with the surface number, so rows 7, 9 and 11 take its length off their
    // padding to hold the right column. With image surface 10 the label is 9 characters long and
    // row 7 adds 2 blanks; with image surface 11 it is 10 long and 1 blank is added.
    const int L = static_cast<int>(std::strlen(surface_text));
    const int aperture = lens.aperture_spec_kind;
    const int field = lens.field_kind;

    lmsg(-2041);
    // The wavelength index counts from zero and is shown counting from one: index 1 prints
    // WAVELENGTH 2. Index 0 adds nothing to the title.
    if (lens.current_wavelength != 0) lf(" (WAVELENGTH %d)", {fmt_int(lens.current_wavelength + 1)});
    lnl();
    note_current_configuration();

    const double epr = std::fabs(setup_entrance_pupil_radius());
    // Row 1: the aperture.
    lmsg(-2042);
    lmsg(-2043);
    // Five quantities in rows 1 to 3 are tested against the codes 0 to 4, so at most one aperture
    // mark appears. The field codes 0 to 2 work the same way in rows 4 and 5.
    mark(aperture == 0);
    lput(v.entrance_beam_radius);
    lmsg(-2067);
    mark(aperture == 2);
    lput_line(v.image_slope);
    // Row 2.
    lmsg(-2044);
    mark(aperture == 1);
    lput(v.na_object);
    lmsg(-2068);
    // Focal length over the pupil diameter: 100 with a pupil radius of 10 gives 5. A pupil radius
    // of practically zero prints 0 instead of being divided by.
    lput_line(epr <= 1e-40 ? 0.0 : v.focal_length / (2.0 * epr));
    // Row 3.
    lmsg(-2046);
    mark(aperture == 3);
    lput(v.na_image);
    lmsg(-2047);
    mark(aperture == 4);
    lput_line(v.f_number);
    // Row 4: the field.
    lmsg(-2048);
    lmsg(-2077);
    mark(field == 1);
    lput(v.field_angle);
    lmsg(-2050);
    mark(field == 0);
    lput_line(v.object_height);
    // Row 5.
    lmsg(-2112);
    mark(field == 2);
    lput(v.image_height);
    lmsg(-2051);
    lput_line(setup_chief_height);
    // Row 6: the conjugates.
    lmsg(-2052);
    lmsg(-2053);
    lput(v.object_distance);
    lmsg(-2108);
    lput_line(v.front_principal);
    // Row 7.
    lmsg(-2113);
    lput(v.image_distance);
    lt(surface_text);
    lmsg(-2118);
    lspaces(11 - L);
    lput_line(v.rear_principal);
    // Row 8.
    lmsg(-2058);
    lput(v.lens_length);
    lmsg(-2059);
    lput_line(v.total_track);
    // Row 9.
    lmsg(-2057);
    lput(v.magnification);
    lt(surface_text);
    lmsg(-2055);
    lspaces(13 - L);
    // The distance between the last two vertices plus the thickness stored on the image surface:
    // vertices at 40 and 50 with a thickness of 0.5 give 10.5. Image surface 0 has no surface
    // before it, so the value is then 0.
    const double to_image = image >= 1 ? surface_table[image].vertex_z - surface_table[image - 1].vertex_z +
                                             surface_table[image].thickness
                                       : 0.0;
    lput_line(to_image);
    // Row 10: the pupils.
    lmsg(-2114);
    lmsg(-2060);
    lput(epr);
    lmsg(-2061);
    lput_line(lens.entrance_pupil_distance);
    // Row 11.
    lmsg(-2062);
    lput(std::fabs(exit_pupil_radius));
    lt(surface_text);
    lmsg(-2063);
    lspaces(12 - L);
    lput_line(exit_pupil_distance);
    // Row 12.
    lmsg(-2111);
    lput(v.invariant);
    lmsg(-1995);
    lput_line(v.petzval_radius);
    // Row 13.
    lmsg(-2065);
    lput_line(v.focal_length);

    ApodizationSettings a{};
    // The block appears only if the callback is set and reports success. Kind 2 changes the labels
    // of both sizes as well as the name of the type.
    if (listing_hooks.ray_set_apodization && listing_hooks.ray_set_apodization(&a)) {
        lmsg(-2150);
        lmsg(-2141);
        lput(a.divisions);
        lmsg(-2142);
        lmsg(a.kind == 1 ? -2143 : a.kind == 2 ? -2144 : -2145);
        lnl();
        lmsg(a.kind == 2 ? -2146 : -2148);
        lput(a.size_1);
        lmsg(a.kind == 2 ? -2147 : -2149);
        lput_line(a.size_2);
    }

    // Routes the warnings into this listing's own output. The callbacks ignore their first
    // argument, so no context object is needed.
    ParaxialOutput note{nullptr, note_text, note_real, note_message, nullptr, note_end};
    warn_special_surfaces(&note);

    // The sheets read the arrays while they are open; otherwise they go now, and the next
    // user computes them again.
    if (!flag_test(kBitParaxialSheetOpen) && !flag_test(kBitBeamSheetOpen)) free_paraxial_arrays();
    return 0;
}

}  // namespace vr
