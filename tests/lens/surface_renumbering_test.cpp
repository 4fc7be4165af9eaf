// Inserting and deleting surfaces renumbers every surface number the lens holds; the setters of
// the basic items keep solves and pickups consistent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/command/interpreter.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/lens_records.h"
#include "optics/lens/surface_editing.h"
#include "optics/lens/surface_renumbering.h"
#include "tests/lens/lens_fixture.h"

namespace vr {
namespace {

using SurfaceRenumbering = LensFixture;

// calloc fills the block with zero bytes and runs no constructors, so T has to be a plain record.
// Fields a test leaves alone then read as no kind, no source surface and a null pointer.
template <class T>
T* zeroed(int n = 1)
{
    return static_cast<T*>(std::calloc(std::size_t(n), sizeof(T)));
}

// Coordinates, return link and global link all hold a CoordinateRecord, so one builder serves all
// three. Each call allocates a separate record, which keeps two holders from sharing one.
CoordinateRecord* link_to(int target)
{
    auto* r = zeroed<CoordinateRecord>();
    r->link_surface = std::int16_t(target);
    r->decenter_mode = 1;
    return r;
}

// A lens of six surfaces where every kind of holder names another surface.
void build_cross_referenced_lens()
{
    lens.image_surface = 6;
    // Surface 4 names sources 1, 2 and 3, which lie on both sides of the later insert at 2: number
    // 1 has to stay, while 2 and 3 have to move up.
    SurfaceRecord& s4 = surface_table[4];
    s4.medium_kind = kMediumGlassPickup;
    s4.glass_pickup_surface = 1;
    s4.curvature_solve_kind = kCurvaturePickup;
    s4.curvature_pickup_surface = 2;
    s4.thickness_solve_kind = kThicknessLN;
    s4.thickness_pickup_surface = 1;
    s4.thickness_pickup_surface2 = 3;
    s4.aperture_kind = kAperturePickup;
    s4.aperture_pickup_surface = 3;
    s4.coordinates = link_to(2);
    s4.coordinates->pickup_sign = 1;
    s4.return_link = link_to(2);
    s4.global_link = link_to(1);
    // This call has to come before the next line, which needs the diffractive record to exist. A
    // failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(set_doe_kind(4, 0, 4), 0);
    s4.diffractive->pickup_surface = 3;
    // A lettered aperture picked up from a later surface.
    surface_table[2].special_apertures = zeroed<SpecialApertureEntry>();
    surface_table[2].special_aperture_count = 1;
    // The reset runs before the pickup fields are filled in, so that nothing it writes can replace
    // them.
    reset_aperture_entry(2, 0);
    surface_table[2].special_apertures[0].pickup_surface = 5;
    surface_table[2].special_apertures[0].pickup_letter = 'A';
    surface_table[3].skip_to_surface = 5;
    // Boundary vertices on surfaces 1, 3 and 5, owned by surface 1.
    auto* b = zeroed<BoundaryRecord>();
    b->vertex_count = 3;
    b->face_count = 1;
    b->vertices = zeroed<BoundaryVertex>(3);
    b->faces = zeroed<BoundaryFace>(1);
    // Offsets count from the owning surface: 0, 2 and 4 from surface 1 give surfaces 1, 3 and 5.
    for (int v = 0; v < 3; ++v) b->vertices[v].surface_offset = 2 * v;
    // Faces name vertices by numbers from 1, so vertex 2 is vertices[1]. A negative entry such as
    // -2 still refers to vertex 2, and 0 fills the unused place.
    b->faces[0] = BoundaryFace{{1, -2, 3, 0}};
    surface_table[1].boundary = b;
    // Three different numbers, so that a mix-up between the three fields would show in the checks.
    lens.aperture_stop_surface = 3;
    lens.reference_surface = 4;
    lens.global_coordinate_surface = 5;
}

// Everything the lens holds, as bytes: the records and the surface numbers inside the records
// they own.
std::vector<unsigned char> snapshot()
{
    std::vector<unsigned char> out;
    auto add = [&](const void* p, std::size_t n) {
        const auto* c = static_cast<const unsigned char*>(p);
        out.insert(out.end(), c, c + n);
    };
    add(&lens.image_surface, sizeof lens.image_surface);
    add(&lens.aperture_stop_surface, sizeof lens.aperture_stop_surface);
    add(&lens.reference_surface, sizeof lens.reference_surface);
    add(&lens.global_coordinate_surface, sizeof lens.global_coordinate_surface);
    // The loop includes the image surface. Rows beyond it are not compared.
    for (int s = 0; s <= lens.image_surface; ++s) {
        const SurfaceRecord& r = surface_table[s];
        // The raw record includes its pointers, so two snapshots match only if each surface still
        // holds blocks at the same addresses. Moving a surface to another row must carry its
        // pointers along.
        add(&r, sizeof r);
        for (const CoordinateRecord* c : {r.coordinates, r.return_link, r.global_link})
            if (c) add(c, sizeof *c);
        if (r.special_apertures) add(r.special_apertures, sizeof(SpecialApertureEntry) * std::size_t(r.special_aperture_count));
        // Of the diffractive data just the surface number is compared, and of an asphere just the
        // pointer inside the surface record.
        if (r.diffractive) add(&r.diffractive->pickup_surface, sizeof r.diffractive->pickup_surface);
        if (r.boundary) add(r.boundary->vertices, sizeof(BoundaryVertex) * std::size_t(r.boundary->vertex_count));
        if (r.boundary) add(r.boundary->faces, sizeof(BoundaryFace) * std::size_t(r.boundary->face_count));
    }
    return out;
}

// The insert moves each reference to surface 2 or later up by one, so afterwards nothing names the
// new surface 2. Deleting it therefore has no pickup to drop and simply moves the numbers back.
TEST_F(SurfaceRenumbering, InsertThenDeleteGivesBackTheSameLens)
{
    build_cross_referenced_lens();
    const std::vector<unsigned char> before = snapshot();
    ASSERT_EQ(insert_surface(2), 0);
    EXPECT_EQ(lens.image_surface, 7);
    const SurfaceRecord& s5 = surface_table[5];  // the old surface 4
    EXPECT_EQ(s5.glass_pickup_surface, 1);
    // A reference equal to the insert position moves too, because the old surface 2 now stands at
    // 3.
    EXPECT_EQ(s5.curvature_pickup_surface, 3);
    EXPECT_EQ(s5.thickness_pickup_surface, 1);
    EXPECT_EQ(s5.thickness_pickup_surface2, 4);
    EXPECT_EQ(s5.aperture_pickup_surface, 4);
    EXPECT_EQ(s5.coordinates->link_surface, 3);
    EXPECT_EQ(s5.return_link->link_surface, 3);
    EXPECT_EQ(s5.global_link->link_surface, 1);
    EXPECT_EQ(s5.diffractive->pickup_surface, 4);
    EXPECT_EQ(surface_table[3].special_apertures[0].pickup_surface, 6);  // forward reference too
    EXPECT_EQ(surface_table[4].skip_to_surface, 6);
    EXPECT_EQ(lens.aperture_stop_surface, 4);
    EXPECT_EQ(lens.reference_surface, 5);
    EXPECT_EQ(lens.global_coordinate_surface, 6);
    // The owner, surface 1, did not move, so an offset grows by one where its target did: surface
    // 3 had offset 2, is now surface 4, and needs 4 - 1 = 3.
    const BoundaryVertex* v = surface_table[1].boundary->vertices;
    EXPECT_EQ(v[0].surface_offset, 0);  // surface 1 stays
    EXPECT_EQ(v[1].surface_offset, 3);  // 3 became 4
    EXPECT_EQ(v[2].surface_offset, 5);  // 5 became 6
    // The new surface owns nothing.
    const SurfaceRecord& fresh = surface_table[2];
    // Had the new row kept the pointers of the surface that stood here, two rows would own the
    // same blocks.
    EXPECT_EQ(fresh.special_apertures, nullptr);
    EXPECT_EQ(fresh.coordinates, nullptr);
    EXPECT_EQ(fresh.medium_kind, kMediumAir);

    ASSERT_EQ(delete_surface(2), 0);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(SurfaceRenumbering, GlobalCoordinateSurfaceOneStaysForAnInsertAtOne)
{
    struct Case {
        int gcs, position, expected;
    };
    // A number at or after the insert position goes up by one, as 3 does for inserts at 1 and 2,
    // and a smaller one stays. The first case is the exception: 1 stays 1 although the insert is
    // at 1.
    for (const Case& c : {Case{1, 1, 1}, Case{3, 1, 4}, Case{3, 2, 4}, Case{1, 2, 1}, Case{2, 3, 2}}) {
        // Inserts would add up from case to case, so each one starts from a new lens.
        new_lens();
        lens.image_surface = 4;
        lens.global_coordinate_surface = c.gcs;
        ASSERT_EQ(insert_surface(c.position), 0);
        EXPECT_EQ(lens.global_coordinate_surface, c.expected) << c.gcs << " " << c.position;
    }
}

// A glass pickup takes over the glass of its lost source. The other pickups become given items
// that keep their present value, and references to surviving surfaces are just renumbered.
TEST_F(SurfaceRenumbering, DeletingASourceDropsOrResolvesWhatNamedIt)
{
    lens.image_surface = 6;
    // Surface 2 is the source of: a glass pickup (3), a curvature pickup (4), an LN pickup (5).
    std::memcpy(surface_table[2].glass_name, "N-BK7     ", 11);
    surface_table[2].medium_kind = kMediumCatalogGlass;
    surface_table[3].medium_kind = kMediumGlassPickup;
    surface_table[3].glass_pickup_surface = 2;
    // Surface 4 does not name the deleted surface itself, so it must stay a pickup, with its
    // source renumbered from 3 to 2.
    surface_table[4].medium_kind = kMediumGlassPickup;  // a chain through 3
    surface_table[4].glass_pickup_surface = 3;
    surface_table[4].curvature_solve_kind = kCurvaturePickupReversed;
    surface_table[4].curvature_pickup_surface = 2;
    surface_table[4].curvature = 0.01;
    surface_table[5].thickness_solve_kind = kThicknessLN;
    // LN has two sources, and just the second one is deleted.
    surface_table[5].thickness_pickup_surface = 1;
    surface_table[5].thickness_pickup_surface2 = 2;
    surface_table[5].aperture_kind = kAperturePickup;
    surface_table[5].aperture_pickup_surface = 2;
    surface_table[5].aperture_radius = 7;
    surface_table[5].return_link = link_to(2);
    surface_table[5].global_link = link_to(1);
    surface_table[5].coordinates = link_to(2);
    surface_table[5].coordinates->pickup_sign = -1;
    surface_table[1].skip_to_surface = 2;
    lens.aperture_stop_surface = 2;
    lens.reference_surface = 4;
    ASSERT_EQ(delete_surface(2), 0);
    EXPECT_EQ(lens.image_surface, 5);
    const SurfaceRecord& g = surface_table[2];  // the old 3
    EXPECT_EQ(g.medium_kind, kMediumCatalogGlass);
    // Names are padded with blanks to ten characters, so the comparison covers ten.
    EXPECT_EQ(std::memcmp(g.glass_name, "N-BK7     ", 10), 0);
    EXPECT_EQ(g.glass_pickup_surface, 0);
    const SurfaceRecord& c = surface_table[3];  // the old 4: still follows the old 3
    EXPECT_EQ(c.medium_kind, kMediumGlassPickup);
    EXPECT_EQ(c.glass_pickup_surface, 2);
    EXPECT_EQ(c.curvature_solve_kind, kCurvatureGiven);
    EXPECT_EQ(c.curvature, 0.01);
    const SurfaceRecord& t = surface_table[4];  // the old 5
    // Losing one of its two sources ends the LN solve as a whole, even though surface 1 is still
    // there.
    EXPECT_EQ(t.thickness_solve_kind, kThicknessGiven);
    EXPECT_EQ(t.thickness_pickup_surface + t.thickness_pickup_surface2, 0);
    EXPECT_EQ(t.aperture_kind, kApertureGiven);
    EXPECT_EQ(t.aperture_radius, 7.0);
    // A return link is removed together with its target. The global link names surface 1, before
    // the deleted one, and keeps its number.
    EXPECT_EQ(t.return_link, nullptr);
    ASSERT_NE(t.global_link, nullptr);
    EXPECT_EQ(t.global_link->link_surface, 1);
    EXPECT_EQ(t.coordinates->link_surface + t.coordinates->pickup_sign, 0);
    EXPECT_EQ(surface_table[1].skip_to_surface, 1);  // the surface before the deleted one
    EXPECT_EQ(lens.aperture_stop_surface, 2);        // the stop's number now names the next one
    EXPECT_EQ(lens.reference_surface, 3);
}

TEST_F(SurfaceRenumbering, DeletingATableGlassSourceKeepsItsIndices)
{
    // "GLA T1 1.6 1.7 1.8": model flag, glass text, one index per wavelength.
    ArgumentCell cells[5]{};
    ArgumentCell* vector[5];
    const double indices[3] = {1.6, 1.7, 1.8};
    for (int i = 0; i < 5; ++i) {
        // The first two cells have type 1 and carry no value here. The other three have type 2 and
        // hold the indices as reals.
        cells[i].type = i < 2 ? 1 : 2;
        if (i >= 2) cells[i].value.r = indices[i - 2];
        vector[i] = &cells[i];
    }
    // set_glass() has no parameter for the indices, so they reach it through the global argument
    // vector. That vector points into local arrays and is cleared right after the call.
    arg_vector = vector;
    arg_count = 5;
    lens.image_surface = 4;
    ASSERT_EQ(set_glass(1, kMediumTableGlass, "t1", 0), 0);
    arg_vector = nullptr;
    arg_count = 0;
    // The name given as "t1" is stored in capitals and padded to ten characters. The search starts
    // at entry 1, so a result of -1 means that no such entry was made.
    const int e = [] {
        for (int i = 1; i < glass_cache_count; ++i)
            if (std::memcmp(glass_cache[i].name, "T1        ", 10) == 0) return i;
        return -1;
    }();
    ASSERT_GE(e, 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(glass_cache[e].table_wavelengths[i], lens.wavelength_table[i].wavelength);
        EXPECT_EQ(glass_cache[e].table_values[i], indices[i]);
    }
    // Three indices were given, so the fourth place holds no wavelength.
    EXPECT_EQ(glass_cache[e].table_wavelengths[3], 0.0);
    surface_table[2].medium_kind = kMediumGlassPickup;
    surface_table[2].glass_pickup_surface = 1;
    ASSERT_EQ(delete_surface(1), 0);
    EXPECT_EQ(surface_table[1].medium_kind, kMediumTableGlass);
    EXPECT_EQ(std::memcmp(surface_table[1].glass_name, "T1        ", 10), 0);
    // The cached indices must outlive the surface that brought them in, because the former pickup
    // now relies on them.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(glass_cache[e].table_values[i], indices[i]);
}

// Surface 3 is vertex 2 of the boundary owned by surface 1. Face 0 uses that vertex through its
// entry -2, while face 1 uses vertices 1 and 3.
TEST_F(SurfaceRenumbering, DeletedBoundaryVerticesTakeTheirFacesWithThem)
{
    lens.image_surface = 6;
    auto* b = zeroed<BoundaryRecord>();
    b->vertex_count = 3;
    b->face_count = 2;
    b->vertices = zeroed<BoundaryVertex>(3);
    b->faces = zeroed<BoundaryFace>(2);
    b->vertices[0].surface_offset = 0;
    b->vertices[1].surface_offset = 2;  // surface 3
    b->vertices[2].surface_offset = 3;  // surface 4
    b->faces[0] = BoundaryFace{{1, -2, 3, 0}};
    b->faces[1] = BoundaryFace{{1, 3, 1, 0}};
    surface_table[1].boundary = b;
    ASSERT_EQ(delete_surface(3), 0);
    const BoundaryRecord& r = *surface_table[1].boundary;
    EXPECT_EQ(r.vertices[0].surface_offset, 0);
    // The lost vertex is marked with -1 and keeps its place in the array, so the vertex numbers in
    // the remaining faces still hold.
    EXPECT_EQ(r.vertices[1].surface_offset, -1);
    EXPECT_EQ(r.vertices[2].surface_offset, 2);
    // A face is given up by setting its first entry to 0. The face count is not what marks it.
    EXPECT_EQ(r.faces[0].vertex[0], 0);  // used vertex 2
    EXPECT_EQ(r.faces[1].vertex[0], 1);
}

TEST_F(SurfaceRenumbering, GroupsTakeInANewMemberAndLoseTheirEnd)
{
    lens.image_surface = 6;
    // Position 1 marks the first surface of a group, 2 an inner one and 3 the last, so surfaces 1
    // to 4 form one group.
    const std::uint8_t positions[] = {0, 1, 2, 2, 3, 0, 0};
    for (int s = 1; s <= 4; ++s) {
        surface_table[s].group_kind = kGroupElementGroup;
        surface_table[s].group_position = positions[s];
    }
    // The new surface lands between two inner members, so it joins the group as an inner one. The
    // group now runs from 1 to 5.
    ASSERT_EQ(insert_surface(3), 0);
    EXPECT_EQ(surface_table[3].group_kind, kGroupElementGroup);
    EXPECT_EQ(surface_table[3].group_position, 2);
    // Deleting the last surface makes the one before it the last.
    ASSERT_EQ(delete_surface(5), 0);
    EXPECT_EQ(surface_table[4].group_position, 3);
    // A two-surface group whose end goes is dissolved, with its fixed kinds freed.
    for (int s = 1; s <= 4; ++s) surface_table[s].group_kind = surface_table[s].group_position = 0;
    // Surfaces 1 and 2 become a group of just a first and a last member. Deleting the last would
    // leave a group of one.
    surface_table[1].group_kind = surface_table[2].group_kind = kGroupElementGroup;
    surface_table[1].group_position = 1;
    surface_table[2].group_position = 3;
    surface_table[1].thickness_solve_kind = kThicknessFixed;
    ASSERT_EQ(delete_surface(2), 0);
    EXPECT_EQ(surface_table[1].group_kind, kGroupNone);
    EXPECT_EQ(surface_table[1].thickness_solve_kind, kThicknessGiven);
}

// Inserts are refused at 0 and past the image surface, deletes at 0, below it and at the image
// surface. A refusal returns a message number and leaves the lens as it was.
TEST_F(SurfaceRenumbering, OutOfRangeEditsChangeNothing)
{
    lens.image_surface = 4;
    const std::vector<unsigned char> before = snapshot();
    EXPECT_EQ(insert_surface(0), kMsgTableFull);
    EXPECT_EQ(insert_surface(5), kMsgTableFull);
    EXPECT_EQ(delete_surface(0), kMsgBadDeleteSurface);
    EXPECT_EQ(delete_surface(4), kMsgBadDeleteSurface);  // the image surface
    EXPECT_EQ(delete_surface(-3), kMsgBadDeleteSurface);
    EXPECT_EQ(snapshot(), before);
    // Position 1 is in range here, so the refusal comes from the full table alone.
    lens.image_surface = max_surfaces;
    EXPECT_EQ(insert_surface(1), kMsgTableFull);
    EXPECT_EQ(lens.image_surface, max_surfaces);
}

TEST_F(SurfaceRenumbering, SettersKeepSolvesAndPickupsConsistent)
{
    SurfaceRecord& s = surface_table[1];
    // The last two arguments are the solve value and the curvature, and the kind decides which one
    // is stored. Under a PU solve -0.1 is kept and 0.5 ignored.
    set_curvature(1, kCurvaturePU, 0, -0.1, 0.5);
    EXPECT_EQ(s.curvature, 0.0);  // a solve does not take the curvature
    EXPECT_EQ(s.curvature_solve_value, -0.1);
    set_curvature(1, kCurvatureGiven, 0, 9, 0.5);
    EXPECT_EQ(s.curvature, 0.5);
    EXPECT_EQ(s.curvature_solve_value, -0.1);  // kind 0 leaves the value alone
    set_thickness(1, kThicknessET, 0, 0, 3, 0.5, 99);
    EXPECT_EQ(s.thickness_solve_value2, 0.5);
    EXPECT_NE(s.thickness, 99.0);
    // A fixed thickness takes the last argument, 7, and leaves the solve values alone: the second
    // stays 0.5 although 2 is passed.
    set_thickness(1, kThicknessFixed, 0, 0, 1, 2, 7);
    EXPECT_EQ(s.thickness, 7.0);
    EXPECT_EQ(s.thickness_solve_value2, 0.5);
    // The radius is stored as a magnitude, so -4 becomes 4.
    set_aperture(1, kApertureGiven, 0, -4);
    EXPECT_EQ(s.aperture_radius, 4.0);

    // The conic and the aspheric coefficients take over from a curvature pickup.
    set_curvature(1, kCurvaturePickup, 0, 0, 0);
    set_conic_constant(1, -1);
    EXPECT_EQ(s.curvature_solve_kind, kCurvatureGiven);
    EXPECT_EQ(s.conic, -1.0);
    set_curvature(1, kCurvaturePickupReversed, 0, 0, 0);
    // Even orders map to index order / 2, so order 6 goes to coefficients[3].
    ASSERT_EQ(set_asphere_coefficient(1, 6, 2e-7), 0);
    EXPECT_EQ(s.curvature_solve_kind, kCurvatureGiven);
    ASSERT_NE(s.asphere, nullptr);
    EXPECT_EQ(s.asphere->kind, kAsphereStandard);
    EXPECT_EQ(s.asphere->count, 6);
    EXPECT_EQ(s.asphere->coefficients[3], 2e-7);
    EXPECT_EQ(set_asphere_coefficient(1, 5, 1.0), 0);  // no such order: nothing stored
    // Index 3 is left out because it holds the order 6 value stored above.
    for (int i : {0, 1, 2, 4, 5}) EXPECT_EQ(s.asphere->coefficients[i], 0.0);
}

}  // namespace
}  // namespace vr
