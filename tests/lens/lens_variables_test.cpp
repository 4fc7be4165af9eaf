/*
 * Checks how a variable number with up to two indexes is turned into the address of a lens value.
 * SetUp gives surfaces 2 and 3 a set of optional records, and the tests then expect a pointer to
 * the real field, null when the record or index is missing, or a scratch cell for a computed
 * value. The last test checks that the variables' dimensions are recalculated when the lens
 * changes. Since most expectations depend on the records made in SetUp, changing it shifts the
 * expected results of several tests.
 */
#include <gtest/gtest.h>

#include "framework/command/runtime_basics.h"
#include "optics/lens/lens_records.h"
#include "optics/lens/lens_variables.h"
#include "tests/lens/lens_fixture.h"

namespace vr {
namespace {

template <class T>
T* make_record()
{
    // The memory is raw until the assignment below gives it T's default member values, so T must
    // be a plain record that can be assigned over unconstructed storage.
    auto* p = static_cast<T*>(alloc_array(1, sizeof(T)));
    *p = T{};
    return p;
}

class LensVariables : public LensFixture {
protected:
    void SetUp() override
    {
        LensFixture::SetUp();
        // Surfaces run from 0 to 4. Surface 2 carries most of the records, surface 3 the
        // diffractive one, and surface 1 stays bare so that it can serve for the missing-record
        // cases.
        lens.image_surface = 4;
        SurfaceRecord& s = surface_table[2];
        s.curvature = 0.25;
        s.curvature_x = -0.5;
        s.coordinates = make_record<CoordinateRecord>();
        reset_coordinate_record(2);
        s.return_link = make_record<CoordinateRecord>();
        s.return_link->link_surface = 1;
        s.hologram = make_record<HologramRecord>();
        s.perfect_lens = make_record<PerfectLensRecord>();
        s.special_apertures =
            static_cast<SpecialApertureEntry*>(alloc_array(2, sizeof(SpecialApertureEntry)));
        s.special_aperture_count = 2;
        reset_aperture_entry(2, 0);
        reset_aperture_entry(2, 1);
        set_asphere_kind(2, kAsphereStandard, 10);  // AD..AG: coefficients 2..5
        set_doe_kind(3, 4, 5);                       // ZRR, 6 coefficients
        index[0] = 1.5;
        index[1] = 1.51;
        index[2] = 1.49;
        // The surface points straight into the fixture's array, so an expected address can be
        // written as &index[n].
        s.index_table = index;
        s.tolerance = make_record<ToleranceRecord>();
        // Only entry 4 is marked as set by the user. The address test pairs it with variable 216,
        // whose entry 2 is found without such a mark.
        s.tolerance->user_set[4] = 1;  // variable 212
    }
    double index[6] = {};
};

TEST_F(LensVariables, AddressesOfSurfaceFields)
{
    SurfaceRecord& s = surface_table[2];
    struct Case {
        int number, i, j;
        void* expected;
    };
    // The second index follows the quantity. Wavelengths and special apertures count from 1, so
    // {157, 2, 3} is index[2] and {231, 2, 2} is special_apertures[1]. Diffractive coefficients
    // count from 0, so {252, 3, 5} is coefficients[5]. Variables 133 and 134 take the wavelength
    // number as their first index.
    const Case cases[] = {
        {135, 2, 0, &s.curvature},
        {137, 2, 0, &s.thickness},
        {138, 2, 0, &s.aperture_radius},
        {139, 2, 0, &s.tce},
        {140, 2, 0, &s.conic},
        {141, 2, 0, &s.curvature_x},
        {132, 2, 0, &s.coordinates->decenter_mode},
        {143, 2, 0, &s.coordinates->decenter_x},
        {148, 2, 0, &s.coordinates->tilt_c},
        {151, 2, 0, &s.coordinates->bcr},
        {154, 2, 0, &s.coordinates->tilt_origin_z},
        {157, 2, 1, &index[0]},
        {157, 2, 3, &index[2]},
        {159, 2, 0, &s.asphere->coefficients[2]},
        {162, 2, 0, &s.asphere->coefficients[5]},
        {190, 2, 0, &s.grating_spacing},
        {188, 2, 0, &s.diffraction_order},
        {194, 2, 0, &s.rod},
        {198, 2, 0, &s.hologram->construction_order},
        {205, 2, 0, &s.hologram->point2_z},
        {231, 2, 2, &s.special_apertures[1].values[0]},
        {242, 2, 2, &s.special_apertures[1].values[0]},
        {245, 2, 1, &s.special_apertures[0].values[3]},
        {235, 2, 1, &s.special_apertures[0].values[8]},
        {246, 2, 2, &s.special_apertures[1].group},
        {252, 3, 5, &surface_table[3].diffractive->coefficients[5]},
        {208, 3, 0, &surface_table[3].diffractive->zrt},
        {195, 3, 0, &surface_table[3].diffractive->design_wavelength},
        {262, 2, 0, &s.aperture_kind},
        {265, 2, 0, &s.medium_kind},
        {267, 2, 0, &s.perfect_lens->focal_length},
        {270, 2, 0, &s.group_position},
        {212, 2, 0, &s.tolerance->values[4]},   // set by the user
        {216, 2, 0, &s.tolerance->values[2]},   // plain: whenever the record exists
        {133, 2, 0, &lens.wavelength_table[1].wavelength},
        {134, 3, 0, &lens.wavelength_table[2].weight},
        {55, 1999, 0, &general_arrays[2][1999]},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lens_item_address(c.number, c.i, c.j), c.expected) << c.number;
}

TEST_F(LensVariables, NullForMissingRecordsAndIndexesOutOfRange)
{
    // The limits come from the lens, not from the size of the storage: index has six entries, but
    // wavelength 4 is refused because the lens has three. In the same way {252, 3, 6} is one past
    // the six coefficients, and {231, 2, 3} one past the two apertures.
    const int cases[][3] = {
        {135, 5, 0},     // beyond the image surface
        {135, -1, 0},
        {135, 100000, 0},
        {157, 2, 0},     // wavelength numbers are 1-based
        {157, 2, 4},     // one beyond the wavelength count
        {157, 1, 1},     // no index table yet
        {158, 2, 4},
        {133, 0, 0},
        {133, 4, 0},
        {143, 1, 0},     // no coordinate record
        {149, 3, 0},
        {163 + 2, 2, 0}, // no gradient-index record
        {196, 1, 0},
        {206, 2, 0},     // asphere of kind 0: not a kind-206 coefficient
        {207, 3, 0},     // ZRR coefficients are variable 252
        {252, 3, 6},
        {231, 2, 0},
        {231, 2, 3},
        {231, 1, 1},
        {250, 2, 0},
        {267, 1, 0},
        {271, 2, 0},
        {213, 4, 0},     // tolerance defaults do not exist on the image surface
        {53, 2000, 0},
        {53, -1, 0},
        {300, 0, 0},     // no optimization conditions
        {340, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lens_item_address(c[0], c[1], c[2]), nullptr) << c[0] << " " << c[1] << " " << c[2];

    // Decenter mode 2 hides the decenter and the mode itself although the record still exists, so
    // a caller must be ready for null even on a surface with coordinates.
    surface_table[2].coordinates->decenter_mode = 2;
    EXPECT_EQ(lens_item_address(143, 2, 0), nullptr);
    EXPECT_EQ(lens_item_address(132, 2, 0), nullptr);
    EXPECT_NE(lens_item_address(152, 2, 0), nullptr);  // tilt origins stay
}

TEST_F(LensVariables, ComputedQuantitiesUseScratchCells)
{
    // These helpers copy the value out at once, so no pointer into a scratch cell is held across a
    // later lookup. The type read must match the variable's own type: double, 32-bit integer or
    // single byte.
    auto real = [](int n, int i, int j) { return *static_cast<double*>(lens_item_address(n, i, j)); };
    auto integer = [](int n, int i, int j) { return *static_cast<std::int32_t*>(lens_item_address(n, i, j)); };
    auto byte = [](int n, int i, int j) { return *static_cast<std::uint8_t*>(lens_item_address(n, i, j)); };

    // Radii are reciprocals of the stored curvatures: 1 / 0.25 = 4 and 1 / -0.5 = -2. A plane,
    // with curvature 0, reads as radius 0 instead of dividing by zero.
    EXPECT_EQ(real(136, 2, 0), 4.0);
    EXPECT_EQ(real(142, 2, 0), -2.0);
    EXPECT_EQ(real(136, 1, 0), 0.0);  // plane
    *static_cast<double*>(lens_item_address(136, 1, 0)) = 50.0;
    EXPECT_EQ(surface_table[1].curvature, 0.0);  // writing a computed value changes nothing

    EXPECT_EQ(integer(116, 0, 0), 3);
    // The stored wavelength index counts from 0, while variable 121 reports it counted from 1,
    // hence 2.
    lens.current_wavelength = 1;
    EXPECT_EQ(integer(121, 0, 0), 2);
    EXPECT_EQ(integer(149, 2, 0), 1);
    EXPECT_EQ(integer(247, 2, 0), 2);
    surface_table[2].drawing_pen = 17;
    EXPECT_EQ(integer(156, 2, 0), 17);

    EXPECT_EQ(real(158, 2, 2), 1.0);  // no transmittance data
    double trans[3] = {0.9, 0.8, 0.7};
    surface_table[2].transmittance_table = trans;
    // Wavelength 2 reads trans[1]. Once the user's table is attached, wavelength 3 reads 0.3 from
    // it and not 0.7.
    EXPECT_EQ(real(158, 2, 2), 0.8);
    double user[3] = {0.5, 0.4, 0.3};
    surface_table[2].user_transmittance = user;  // the user's values take precedence
    EXPECT_EQ(real(158, 2, 3), 0.3);
    surface_table[2].user_transmittance = nullptr;

    // Kind codes stand in when a record is missing.
    EXPECT_EQ(byte(209, 2, 0), kAsphereStandard);
    // 255 means there is neither an asphere nor a spline; a spline alone turns the code into 254.
    EXPECT_EQ(byte(209, 1, 0), 255);
    surface_table[1].spline = make_record<SplineRecord>();
    EXPECT_EQ(byte(209, 1, 0), 254);
    EXPECT_EQ(byte(210, 3, 0), 4);
    EXPECT_EQ(byte(210, 1, 0), 255);
    // For variable 210 the codes without a diffractive record are 253 for a plain grating, 254 for
    // a hologram and 255 for none of these.
    surface_table[1].grating_spacing = 0.01;
    EXPECT_EQ(byte(210, 1, 0), 253);
    EXPECT_EQ(byte(210, 2, 0), 254);  // hologram

    // Values with no storage return the variable table's own field.
    static double own = 3.0;
    lens_services.variable_table_address = [](int n) -> void* { return n == 102 ? &own : nullptr; };
    EXPECT_EQ(lens_item_address(102, 0, 0), &own);
    EXPECT_EQ(lens_item_address(330, 0, 0), nullptr);
    EXPECT_EQ(lens_item_address(400, 0, 0), nullptr);
    EXPECT_EQ(integer(297, 0, 0), 0);
}

TEST_F(LensVariables, AsphereCoefficientsByPower)
{
    struct Case {
        int kind, order, power, element;  // element -1: null
    };
    // ISR coefficients start at power 3, so the element is power - 3 and order 10 ends at element
    // 7. CNR keeps another term in element 0, reached through variable 249 below, so its element
    // is power - 2 and power 2 is refused.
    const Case cases[] = {
        {kAsphereISR, 10, 3, 0}, {kAsphereISR, 10, 10, 7}, {kAsphereISR, 10, 11, -1},
        {kAsphereISR, 10, 2, -1}, {kAsphereCNR, 6, 3, 1}, {kAsphereCNR, 6, 2, -1},
        {kAsphereCNR, 6, 7, -1},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(set_asphere_kind(1, c.kind, c.order), 0);
        void* p = lens_item_address(248, 1, c.power);
        void* want = c.element < 0 ? nullptr : &surface_table[1].asphere->coefficients[c.element];
        EXPECT_EQ(p, want) << c.kind << " power " << c.power;
    }
    EXPECT_EQ(lens_item_address(249, 1, 0), &surface_table[1].asphere->coefficients[0]);
}

TEST_F(LensVariables, GradientIndexRowsFollowTheKind)
{
    SurfaceRecord& s = surface_table[1];
    s.grin = make_record<GrinRecord>();
    // Variables 166 to 173 stand for grid rows 0 to 7, and the second index is the wavelength
    // counted from 1: {173, 1, 3} is row 7, column 2.
    s.grin->coefficient_grid = alloc_matrix_of<double>(8, max_wavelengths);
    s.grin->kind = 1;  // ARG: eight rows
    EXPECT_EQ(lens_item_address(173, 1, 3), &s.grin->coefficient_grid[7][2]);
    EXPECT_EQ(lens_item_address(166, 1, 1), &s.grin->coefficient_grid[0][0]);
    EXPECT_EQ(lens_item_address(166, 1, 4), nullptr);
    // The grid still has eight rows; the kind alone now limits access to the first four.
    s.grin->kind = 4;  // SPH: four rows
    EXPECT_EQ(lens_item_address(169, 1, 1), &s.grin->coefficient_grid[3][0]);
    EXPECT_EQ(lens_item_address(170, 1, 1), nullptr);
    s.grin->kind = 7;  // USR has no row-0 variable
    EXPECT_EQ(lens_item_address(166, 1, 1), nullptr);
    s.grin->kind = 11;
    // The 28 entries are laid out in groups: 177 starts at entry 0 and 178 at entry 4, so 178 with
    // index 2 is 4 + 2 - 1 = 5. Variable 181 starts at entry 17, so index 11 is the last entry,
    // 27. An index past the end of its group is refused, even where the array itself goes on, as
    // for 177 with index 5.
    s.grin->coefficient_count = 28;
    s.grin->coefficient_array = static_cast<double*>(alloc_array(28, sizeof(double)));
    EXPECT_EQ(lens_item_address(178, 1, 2), &s.grin->coefficient_array[5]);
    EXPECT_EQ(lens_item_address(181, 1, 11), &s.grin->coefficient_array[27]);
    EXPECT_EQ(lens_item_address(181, 1, 12), nullptr);
    EXPECT_EQ(lens_item_address(177, 1, 5), nullptr);
    EXPECT_EQ(lens_item_address(174, 1, 0), &s.grin->gwv);
    EXPECT_EQ(lens_item_address(165, 1, 0), &s.grin->dth);
}

TEST_F(LensVariables, DimensionsFollowTheLens)
{
    VariableExtent table[kLensVariableCount];
    // The extent kinds are filled in once; each later refresh works on the same table, so the
    // sizes must also be able to shrink.
    for (int n = 0; n < kLensVariableCount; ++n) table[n] = lens_variable_extent_kinds(n);
    refresh_variable_dims(table, kLensVariableCount);
    // A dimension is one more than the highest index: surfaces 0 to 4 give 5, and three
    // wavelengths counted from 1 give 4.
    EXPECT_EQ(table[135].dims[0], 5);
    EXPECT_EQ(table[133].dims[0], 4);
    EXPECT_EQ(table[157].dims[1], 4);
    EXPECT_EQ(table[206].dims[1], 66);
    EXPECT_EQ(table[231].dims[1], 3);
    EXPECT_EQ(table[250].dims[1], 5);
    EXPECT_EQ(table[181].dims[1], 12);
    EXPECT_EQ(table[102].dims[0], 0);

    lens.image_surface = 5;  // one more surface
    lens.wavelength_count = 2;
    // The order is cut to 20, which makes 21 coefficients, and the dimension of variable 206 does
    // not drop below 66.
    set_asphere_kind(1, kAsphereZSR, 70);  // 21: below the minimum
    refresh_variable_dims(table, kLensVariableCount);
    EXPECT_EQ(table[135].dims[0], 6);
    EXPECT_EQ(table[271].dims[0], 6);
    EXPECT_EQ(table[157].dims[1], 3);
    EXPECT_EQ(table[206].dims[1], 66);
    set_asphere_kind(1, kAsphereGeneral, 11099);  // 100 coefficients
    refresh_variable_dims(table, kLensVariableCount);
    EXPECT_EQ(table[248].dims[1], 100);
}

}  // namespace
}  // namespace vr
