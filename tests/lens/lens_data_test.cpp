/*
 * Checks the routines that fill, resize, copy and reset lens data, working directly on the shared
 * lens and surface_table and reading the results back from them. Surfaces hold their asphere,
 * diffractive, coordinate, aperture and hologram records through plain pointers, so several tests
 * follow who owns a record after a copy, a reset or a new lens. Tables of cases pin how a kind and
 * an order become a number of coefficients, and the reshape tests build on those counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "framework/command/runtime_basics.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_records.h"
#include "optics/lens/lens_services.h"
#include "tests/lens/lens_fixture.h"

namespace vr {
namespace {

// Nothing is called here: the values are what the set-up of LensFixture leaves behind. The
// comparisons are exact, so a default stored with different rounding fails as well.
TEST_F(LensFixture, NewLensDefaults)
{
    EXPECT_EQ(lens.image_surface, 2);
    EXPECT_EQ(surface_table[0].thickness, 1e20);
    EXPECT_EQ(surface_table[0].aperture_kind, kApertureGiven);
    EXPECT_EQ(surface_table[0].tce, 0.0);
    // Runs to max_surfaces and not to the image at surface 2, so the spare slots behind the image
    // must hold the same defaults as surfaces in use.
    for (int s = 0; s <= max_surfaces; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(surface_table[s].medium_kind, kMediumAir);
        EXPECT_STREQ(surface_table[s].glass_name, "AIR       ");
        EXPECT_STREQ(surface_table[s].group_name, "           ");
        if (s > 0) {
            EXPECT_EQ(surface_table[s].tce, 236.0);
            EXPECT_EQ(surface_table[s].thickness, 0.0);
            EXPECT_EQ(surface_table[s].aperture_kind, kApertureComputed);
        }
        EXPECT_EQ(surface_table[s].asphere, nullptr);
    }
    EXPECT_EQ(lens.lens_units, 1.0);
    // Height over object thickness is 1e14 / 1e20 = 1e-6, which the field angle below matches to
    // about ten digits. Changing one of these three defaults means changing the others with it.
    EXPECT_EQ(lens.object_height, -1e14);
    EXPECT_EQ(lens.field_angle, 9.999999999462034e-7);
    EXPECT_EQ(lens.entrance_beam_radius, 1.0);
    EXPECT_EQ(lens.na_object, 0.05);
    EXPECT_EQ(lens.paraxial_image_slope, -0.05);
    EXPECT_EQ(lens.na_image, 0.05);
    // Agrees with the image aperture above: 1 / (2 * 0.05) = 10.
    EXPECT_EQ(lens.f_number, 10.0);
    EXPECT_EQ(lens.tolerance_wavelength, 0.54607);
    EXPECT_EQ(lens.xaba, 90.0);
    EXPECT_EQ(lens.fan_rays, 21);
    EXPECT_EQ(lens.ray_aiming_mode, kAimCentralReferenceRay);
    EXPECT_EQ(lens.wrsp, 1);
    EXPECT_EQ(lens.opd_wavefront, 1);
    EXPECT_EQ(lens.aperture_check, 1);
    EXPECT_EQ(lens.txyc, 1);
    EXPECT_EQ(lens.field_kind, 1);
    EXPECT_EQ(lens.aperture_stop_surface, 1);
    EXPECT_EQ(lens.reference_surface, 1);
    EXPECT_EQ(lens.global_coordinate_surface, 1);
    EXPECT_STREQ(lens.title, "          ");
    EXPECT_STREQ(lens.title_saved, lens.title);
    EXPECT_STREQ(lens.designer, "J. Doe");
    EXPECT_EQ(lens.notes[9][0], '\0');
    EXPECT_EQ(lens.current_configuration, 1);
    EXPECT_EQ(lens.configuration_count, 1);
    ASSERT_EQ(lens.wavelength_count, 3);
    EXPECT_EQ(lens.wavelength_table[0].wavelength, 0.58756);
    EXPECT_EQ(lens.wavelength_table[1].wavelength, 0.48613);
    EXPECT_EQ(lens.wavelength_table[2].wavelength, 0.65627);
    EXPECT_EQ(lens.wavelength_table[2].weight, 1.0);
    EXPECT_EQ(lens.wavelength_table[3].wavelength, 0.0);
    EXPECT_EQ(glass_resolve_needed, 1);
    EXPECT_EQ(lens.special_data_changed, 1);
}

// w and g are the wavelengths and weights offered as preferences. The other members are what the
// lens must hold afterwards, with weight 0 in the entries behind the count.
struct WavelengthCase {
    double w[3];
    double g[3];
    int count;
    double first;
    double weights[3];
};

TEST_F(LensFixture, WavelengthDefaultsFromPreferences)
{
    // The rows run on one lens in this order, so a one-wavelength row that follows a
    // three-wavelength state also proves that the old entries are cleared. The upper limit shows
    // in two rows: 100.0 is accepted, 101.0 ends the list.
    const WavelengthCase cases[] = {
        {{0.5, 0.0, 0.6}, {1, 1, 1}, 1, 0.5, {1, 0, 0}},      // a failing second ends the list
        {{0.5, 101.0, 0.6}, {4, 1, 1}, 1, 0.5, {4, 0, 0}},
        {{-0.5, -0.6, 0.7}, {-2, 0, 3}, 3, 0.5, {2, 1, 3}},   // signs dropped, weight 0 -> 1
        {{0.0, 0.5, 0.6}, {1, 1, 1}, 1, 0.58756, {1, 0, 0}},  // a failing first falls back
        {{100.0, 0.4, 0.6}, {1, 1, 1}, 3, 100.0, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        fake_wavelengths = c.w;
        fake_weights = c.g;
        set_default_wavelengths();
        EXPECT_EQ(lens.wavelength_count, c.count) << c.w[0] << " " << c.w[1];
        EXPECT_EQ(lens.wavelength_table[0].wavelength, c.first);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(lens.wavelength_table[i].weight, c.weights[i]);
        if (c.count < 3) {
            EXPECT_EQ(lens.wavelength_table[c.count].wavelength, 0.0);
        }
    }
}

TEST_F(LensFixture, ResetAndCopyKeepOneOwner)
{
    SurfaceRecord& s1 = surface_table[1];
    ASSERT_EQ(set_asphere_kind(1, kAsphereStandard, 0), 0);
    AsphereRecord* rec = s1.asphere;
    s1.curvature = 0.1;
    s1.curvature_is_variable = 1;
    s1.global_frame.row[1][3] = 7.0;
    copy_surface_record(1, 2);
    // The copy hands the asphere pointer to surface 2 and the reset clears it on surface 1.
    // Without the reset two surfaces would own one record; a reset that freed it would leave
    // surface 2 with a dangling pointer.
    reset_surface(1);
    // Nothing was freed: the copy owns the record, the source holds no pointer.
    EXPECT_EQ(surface_table[2].asphere, rec);
    EXPECT_EQ(surface_table[2].curvature, 0.1);
    EXPECT_EQ(s1.asphere, nullptr);
    EXPECT_EQ(s1.curvature, 0.0);
    // Fields lens setup owns survive the defaults.
    EXPECT_EQ(s1.curvature_is_variable, 1);
    EXPECT_EQ(s1.global_frame.row[1][3], 7.0);
    // Reads through the pointer taken before the copy, which is valid only while the record is
    // still allocated.
    EXPECT_EQ(rec->count, 6);
}

TEST_F(LensFixture, NewLensFreesOwnedRecordsAndResetsSpareSlots)
{
    set_asphere_kind(1, kAsphereStandard, 0);
    // This slot lies behind the image surface, so new_lens must go through the whole table to
    // release the record.
    set_doe_kind(max_surfaces, 0, 4);
    surface_table[max_surfaces].thickness = 5;
    new_lens();  // the sanitizer build reports a leak if anything owned stays allocated
    EXPECT_EQ(surface_table[1].asphere, nullptr);
    EXPECT_EQ(surface_table[max_surfaces].diffractive, nullptr);
    EXPECT_EQ(surface_table[max_surfaces].thickness, 0.0);
}

// kind and order go in, count and base are expected; a count of -1 stands for a kind that is not
// known.
struct CountCase {
    int kind, order, count, base;
};

TEST_F(LensFixture, AsphereCoefficientCounts)
{
    // For kind 101 the thousands of the order name a base kind and the rest is the order: 1010
    // splits into base 1 and order 10, giving 6 coefficients. 9030 splits into base 9 and order
    // 30, held to 21 just as kind 9 with order 25 is. Base 5 gives a count of 0, whereas the
    // unknown kinds 4 and 50 give -1.
    const CountCase cases[] = {
        {0, 0, 6, 0}, {0, 10, 6, 0}, {0, 4, 3, 0}, {1, 7, 4, 0}, {11, 0, 11, 0}, {11, 5, 6, 0},
        {3, 0, 8, 0}, {3, 2, 8, 0}, {3, 10, 8, 0}, {3, 12, 10, 0}, {7, 0, 1, 0}, {7, 1, 9, 0},
        {7, 2, 9, 0}, {7, 6, 5, 0}, {9, 0, 1, 0}, {9, 20, 21, 0}, {9, 25, 21, 0},
        {101, 0, 0, 0}, {101, 1000, 0, 1}, {101, 8, 6, 0}, {101, 1010, 6, 1}, {101, 3002, 8, 3},
        {101, 3010, 8, 3}, {101, 9030, 21, 9}, {101, 9005, 6, 9}, {101, 11004, 5, 11},
        {101, 5004, 0, 5}, {4, 3, -1, 0}, {50, 3, -1, 0},
    };
    for (const auto& c : cases) {
        // No row expects -1, so a call that fails to write the base is caught.
        int base = -1;
        EXPECT_EQ(asphere_coefficient_count(c.kind, c.order, &base, nullptr), c.count)
            << c.kind << " " << c.order;
        EXPECT_EQ(base, c.base) << c.kind << " " << c.order;
    }
}

TEST_F(LensFixture, AsphereReshapeKeepsLeadingCoefficients)
{
    ASSERT_EQ(set_asphere_kind(1, kAsphereStandard, 0), 0);
    for (int i = 0; i < 6; ++i) surface_table[1].asphere->coefficients[i] = i + 1;
    // A new lens starts with this mark at 1; clearing it makes the check below prove that the
    // reshape raised it.
    lens.special_data_changed = 0;
    ASSERT_EQ(set_asphere_kind(1, kAsphereStandard, 4), 0);  // 3 coefficients
    // The pointer is fetched again after each reshape, so the test does not depend on the record
    // staying at one address.
    AsphereRecord* a = surface_table[1].asphere;
    ASSERT_EQ(a->count, 3);
    EXPECT_EQ(a->capacity, 3);
    EXPECT_EQ(a->coefficients[2], 3.0);
    EXPECT_EQ(a->changed, 1);
    EXPECT_EQ(lens.special_data_changed, 1);
    ASSERT_EQ(set_asphere_kind(1, kAsphereStandard, 10), 0);  // back to 6: three zeros added
    a = surface_table[1].asphere;
    EXPECT_EQ(a->coefficients[0], 1.0);
    EXPECT_EQ(a->coefficients[2], 3.0);
    EXPECT_EQ(a->coefficients[3], 0.0);
    EXPECT_EQ(a->coefficients[5], 0.0);
    // Another kind discards the coefficients.
    ASSERT_EQ(set_asphere_kind(1, kAsphereARA, 3), 0);
    a = surface_table[1].asphere;
    EXPECT_EQ(a->kind, kAsphereARA);
    EXPECT_EQ(a->count, 4);
    EXPECT_EQ(a->coefficients[0], 0.0);
    // An unknown kind removes the record.
    EXPECT_EQ(set_asphere_kind(1, kAsphereTRX, 3), 0);
    EXPECT_EQ(surface_table[1].asphere, nullptr);
}

TEST_F(LensFixture, AsphereSideEffects)
{
    SurfaceRecord& s = surface_table[1];
    s.curvature = 0.1;
    s.conic = -1;
    s.curvature_x = 0.2;
    s.conic_x = 3;
    s.toric_kind = 1;
    ASSERT_EQ(set_asphere_kind(1, kAsphereCNR, 0), 0);
    // The five shape values were set nonzero above, so the zeros below show that choosing this
    // kind wipes the curvatures, conics and toric kind of the surface.
    EXPECT_EQ(s.asphere->count, 1);
    EXPECT_EQ(s.curvature, 0.0);
    EXPECT_EQ(s.conic, 0.0);
    EXPECT_EQ(s.curvature_x, 0.0);
    EXPECT_EQ(s.conic_x, 0.0);
    EXPECT_EQ(s.toric_kind, 0);

    clear_shown();
    // Order 25 is lowered to 20, and orders 0 to 20 make 21 coefficients.
    ASSERT_EQ(set_asphere_kind(2, kAsphereZSR, 25), 0);
    EXPECT_EQ(surface_table[2].asphere->count, 21);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], message_with(kMsgOrderClamped, 20));
    ASSERT_EQ(set_asphere_kind(2, kAsphereGeneral, 9003), 0);
    EXPECT_EQ(surface_table[2].asphere->base_kind, 9);
    EXPECT_EQ(surface_table[2].asphere->count, 4);
}

TEST_F(LensFixture, DiffractiveRecords)
{
    const int counts[][3] = {{0, 0, 6}, {0, 8, 5}, {2, 0, 11}, {2, 4, 5}, {4, 20, 21},
                             {4, 21, 21}, {1, 2, 7}, {3, 0, 2}, {5, 3, 4}};
    for (const auto& c : counts)
        EXPECT_EQ(doe_coefficient_count(c[0], c[1], nullptr), c[2]) << c[0] << " " << c[1];
    // Orders the lens-file writer turns back into the same order for DFX and DXA.
    for (int k = 0; k < 10; ++k) {
        // Order 2 gives 7 coefficients, and (sqrt(8 * 6 + 9) - 3) / 2 = 2.27 is cut to 2 again. A
        // changed count formula has to keep this inverse working.
        const int n = doe_coefficient_count(1, k, nullptr);
        EXPECT_EQ(int((std::sqrt(8.0 * (n - 1) + 9) - 3) / 2), k);
    }

    // Surface 0 takes no diffractive record, yet the result is 0, so success does not promise a
    // record.
    EXPECT_EQ(set_doe_kind(0, 0, 4), 0);
    EXPECT_EQ(surface_table[0].diffractive, nullptr);

    // Differs from the default 0.58756, which shows that a new record takes its design wavelength
    // from the first lens wavelength.
    lens.wavelength_table[0].wavelength = 0.6;
    ASSERT_EQ(set_doe_kind(1, 0, 4), 0);
    DiffractiveRecord* d = surface_table[1].diffractive;
    EXPECT_EQ(d->count, 3);
    EXPECT_EQ(d->design_wavelength, 0.6);
    EXPECT_EQ(surface_table[1].diffraction_order, 1);
    EXPECT_EQ(surface_table[1].diffractive_mark, 1);
    // These fields get values a fresh record would not have, so finding them after the change from
    // 3 to 5 coefficients proves they were carried over.
    d->coefficients[1] = 2.5;
    d->zrt = 1;
    d->pickup_surface = 4;
    d->design_wavelength = 0.7;
    std::strcpy(d->label, "kept");
    surface_table[1].diffraction_order = 3;
    ASSERT_EQ(set_doe_kind(1, 0, 8), 0);
    d = surface_table[1].diffractive;
    EXPECT_EQ(d->count, 5);
    EXPECT_EQ(d->coefficients[1], 2.5);
    EXPECT_EQ(d->coefficients[4], 0.0);
    EXPECT_EQ(d->zrt, 1);
    EXPECT_EQ(d->pickup_surface, 4);
    EXPECT_EQ(d->design_wavelength, 0.7);
    EXPECT_STREQ(d->label, "kept");
    EXPECT_EQ(surface_table[1].diffraction_order, 3);  // a reshape keeps the order
}

TEST_F(LensFixture, RecordResets)
{
    SurfaceRecord& s = surface_table[1];
    s.coordinates = static_cast<CoordinateRecord*>(alloc_array(1, sizeof(CoordinateRecord)));
    // The fill pattern makes sure that the zeros and the identity matrix found later are written
    // by the reset and not left from the allocation. The origin offset is set after it because the
    // reset must keep that value.
    std::memset(static_cast<void*>(s.coordinates), 0x7f, sizeof(CoordinateRecord));
    s.coordinates->origin_offset[2] = 4.0;
    s.bend = 1;
    reset_coordinate_record(1);
    const CoordinateRecord& c = *s.coordinates;
    EXPECT_EQ(c.decenter_x, 0.0);
    EXPECT_EQ(c.tilt_c, 0.0);
    EXPECT_EQ(c.decenter_mode, 1);
    EXPECT_EQ(c.rotation[0][0], 1.0);
    EXPECT_EQ(c.rotation[0][1], 0.0);
    EXPECT_EQ(c.rotation[2][2], 1.0);
    EXPECT_EQ(c.origin_offset[2], 4.0);
    EXPECT_EQ(c.link_surface, 0);
    EXPECT_EQ(s.bend, 0);

    s.special_apertures = static_cast<SpecialApertureEntry*>(alloc_array(3, sizeof(SpecialApertureEntry)));
    s.special_aperture_count = 3;
    reset_aperture_entry(1, 2);
    EXPECT_EQ(s.special_apertures[2].letter, 'C');
    EXPECT_EQ(s.special_apertures[2].type, 1);
    EXPECT_EQ(s.special_apertures[2].action, 4);
    EXPECT_EQ(s.special_apertures[2].pickup_letter, ' ');
    EXPECT_EQ(s.special_apertures[2].values[8], 0.0);

    s.hologram = static_cast<HologramRecord*>(alloc_array(1, sizeof(HologramRecord)));
    init_hologram_record(1);
    EXPECT_EQ(s.hologram->construction_wavelength, 0.58756);
    EXPECT_EQ(s.hologram->construction_order, 0);
}

}  // namespace
}  // namespace vr
