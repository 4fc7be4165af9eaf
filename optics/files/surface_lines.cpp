// The lines of one surface, in the order the lens file keeps them. Every line is a lens data
// command acting on the current surface when read back; surface references are written relative
// to the surface being written.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "optics/files/lens_file_writer.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/grin_commands.h"
#include "optics/lens/lens_data.h"

namespace vr {

namespace {

constexpr double kTiny = 1e-40;
constexpr double kCoefficientFloor = 1e-300;

std::string num(double x) { return lens_file_number(x); }
std::string str(long n) { return std::to_string(n); }
void line(const std::string& text) { write_lens_line(text); }

// A stored name may be padded with blanks or fill its field without a terminator; strnlen keeps
// the read inside limit, and the loop drops the padding.
std::string trimmed(const char* text, std::size_t limit)
{
    std::string t(text, strnlen(text, limit));
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    return t;
}

std::string glass_name_of(const SurfaceRecord& r) { return trimmed(r.glass_name, kGlassNameLength); }

// The glass cache entry of a surface's glass (names are compared as stored, blank padded): a
// table or model glass (dispersion kind 5) or any other; -1 when the cache has none. Looked up
// here without the cache's own search, which reports a missing glass.
int cache_entry_of(const SurfaceRecord& r, bool table)
{
    // The trimmed name has at most kGlassNameLength characters and is padded back to that length,
    // so memcmp can compare the whole field and the buffer still holds the terminator.
    char name[kGlassNameLength + 1];
    std::snprintf(name, sizeof name, "%-*s", kGlassNameLength, glass_name_of(r).c_str());
    // Entry 0 is passed over. Should the same name stand in the cache both as a table glass and as
    // another kind, the dispersion kind decides which entry is meant.
    for (int i = 1; i < glass_cache_count; ++i)
        if (std::memcmp(glass_cache[i].name, name, kGlassNameLength) == 0 &&
            (glass_cache[i].dispersion_kind == kDispersionTable) == table)
            return i;
    return -1;
}

// The catalog expansion coefficient of a surface's glass, 0 when it is not in the glass cache.
double cached_tce(const SurfaceRecord& r)
{
    const int e = cache_entry_of(r, false);
    return e >= 0 ? glass_cache[e].tce : 0.0;
}

// The largest k with (k + 1)(k + 2) / 2 + 1 <= n, as the x-y kinds count their terms.
int triangle_order(int n)
{
    const double v = (std::sqrt(8.0 * (n - 1) + 9.0) - 3.0) / 2.0;
    // For n = 0 the root is 1 and v is -1; the order is then held at 0.
    return v > 0 ? static_cast<int>(std::floor(v)) : 0;
}

// Keyword lines whose default is 0, in the order given.
void zero_default_lines(std::initializer_list<std::pair<const char*, double>> lines)
{
    for (const auto& [keyword, value] : lines)
        put_keyword_real(keyword, value, 0.0);
}

// The source goes out as an offset: a pickup on surface 5 from surface 3 writes -2. The value
// follows even when it is 0.
void put_pickup(const char* keyword, int source, int surface, double value)
{
    line(std::string("PK ") + keyword + " " + str(source - surface) + " " + num(value));
}

// Writes the glass data themselves, not just the name: first the wavelengths, then one line with
// the name and an index for each wavelength in the same order.
void table_glass_lines(const SurfaceRecord& r, int entry)
{
    const GlassCacheEntry& g = glass_cache[entry];
    int n = 0;
    while (g.table_wavelengths && g.table_values && n <= max_wavelengths && g.table_wavelengths[n] > 0.143)
        ++n;
    std::string wv = "WV";
    // i runs on from this loop into the next. If eight wavelengths fit into the 89 characters, the
    // ninth goes out alone as WV9, so none is lost or written twice.
    int i = 0;
    for (; i < n; ++i) {
        std::string piece = " " + num(g.table_wavelengths[i]);
        if (wv.size() + piece.size() > 89)
            break;
        wv += piece;
    }
    line(wv);
    for (; i < n; ++i)
        line("WV" + str(i + 1) + " " + num(g.table_wavelengths[i]));
    const bool model = r.medium_kind == kMediumModelGlass || r.medium_kind == kMediumModelResolved;
    std::string gla = std::string(model ? "GLA MOD " : "GLA ") + glass_name_of(r) + " ";
    for (int k = 0; k < n; ++k)
        gla += num(g.table_values[k]) + " ";
    // Indices of 13 decimals do not fit in 90 characters; the line goes whole to its limit.
    write_lens_line(gla, kLensLineLimit);
}

// Writes the medium and then the expansion coefficient, the latter only where it differs from what
// the medium implies. The cases therefore settle tce_default beside the line they write.
void medium_lines(int s, const SurfaceRecord& r)
{
    const SurfaceRecord* before = s > 0 ? &surface_table[s - 1] : nullptr;
    double tce_default = 0.0;
    bool tce_fixed = true;
    switch (r.medium_kind) {
    case kMediumAir:
    case kMediumAirFixed:
        line(r.medium_kind == kMediumAir ? "AIR " : "AIF ");
        tce_default = s == 0 ? 0.0 : 236.0;
        break;
    case kMediumCatalogGlass:
    case kMediumCatalogFixed:
        line((r.medium_kind == kMediumCatalogGlass ? "GLA " : "GLF ") + glass_name_of(r));
        tce_default = cached_tce(r);
        break;
    case kMediumMirror:
        line(glass_name_of(r) == "REFL_HATCH" ? "RFH " : "RFL ");
        tce_default = before ? before->tce : 0.0;
        break;
    case kMediumGlassPickup:
        line("PK  GLA  " + str(r.glass_pickup_surface - s));
        // The source number is checked before it is used as an index; outside the lens the default
        // is 0.
        tce_default = surface_in_lens(r.glass_pickup_surface) ? surface_table[r.glass_pickup_surface].tce : 0.0;
        break;
    case kMediumTableGlass:
    case kMediumModelGlass:
    case kMediumTableResolved:
    case kMediumModelResolved: {
        const int e = cache_entry_of(r, true);
        // Without a cache entry there are no indices to write, so the surface goes out as air.
        // tce_default stays 0 here, so any other coefficient is written.
        if (e >= 0)
            table_glass_lines(r, e);
        else
            line("AIR ");
        break;
    }
    default:
        tce_fixed = false;  // no medium line and no fixed default: the coefficient when not 0
        break;
    }
    // Air on surface 3 with 236 writes no TCE line, but with 0 it must write one; hence the call
    // that takes no default.
    if (tce_fixed ? r.tce != tce_default : r.tce != 0.0)
        put_keyword_real_always("TCE", r.tce);
    if (r.user_transmittance) {
        std::string tn = "TN5 ";
        for (int w = 0; w < lens.wavelength_count; ++w)
            tn += num(r.user_transmittance[w]) + " ";
        write_lens_line(tn, kLensLineLimit);
    }
}

// The first surface opens the group and names it, the last closes it; the surfaces between write
// nothing here.
void group_lines(const SurfaceRecord& r)
{
    if (r.group_kind == kGroupNone)
        return;
    if (r.group_position == 1) {
        if (r.group_kind == kGroupNonSequential) line("LMO NSS");
        else if (r.group_kind == kGroupElement) line("LMO ELE");
        else if (r.group_kind == kGroupElementGroup) line("LMO EGR");
        std::string name(r.group_name, strnlen(r.group_name, sizeof r.group_name));
        if (name.find_first_not_of(' ') != std::string::npos) {
            // The name ends at its first blank or after 11 characters, whichever comes first:
            // FRONT LENS is written as FRONT. Without a blank, find gives npos and the 11 decides.
            name = name.substr(0, std::min<std::size_t>(name.find(' '), 11));
            put_keyword_text("LMN", name.c_str());
        }
    }
    if (r.group_position == 3)
        line("LME");
}

// For a solve or pickup the file keeps the rule and its value, not the curvature that came out of
// it.
void curvature_line(int s, const SurfaceRecord& r)
{
    switch (r.curvature_solve_kind) {
    case kCurvatureGiven:
        // The lens holds curvatures, the file radii: 0.02 becomes 50. A plane, with curvature 0,
        // is written as radius 0, which is the default.
        put_keyword_real("RD  ", r.curvature != 0.0 ? 1.0 / r.curvature : 0.0, 0.0);
        break;
    case kCurvaturePickup: put_pickup("CV  ", r.curvature_pickup_surface, s, r.curvature_solve_value); break;
    case kCurvaturePickupReversed: put_pickup("CVM ", r.curvature_pickup_surface, s, r.curvature_solve_value); break;
    case kCurvaturePU: put_keyword_real_plain("PU  ", r.curvature_solve_value); break;
    case kCurvaturePUC: put_keyword_real_plain("PUC ", r.curvature_solve_value); break;
    case kCurvaturePI: put_keyword_real_plain("PI  ", r.curvature_solve_value); break;
    case kCurvaturePIC: put_keyword_real_plain("PIC ", r.curvature_solve_value); break;
    case kCurvatureAL: line("AL"); break;
    case kCurvatureALC: line("ALC"); break;
    case kCurvatureFixed:
    case kCurvatureRTF:
        // A fixed radius is written even when it is 0, since the line also carries the fact that
        // the curvature is fixed.
        put_keyword_real_always(r.curvature_solve_kind == kCurvatureFixed ? "RDF " : "RTF ",
                                r.curvature != 0.0 ? 1.0 / r.curvature : 0.0);
        break;
    default: break;
    }
}

void thickness_line(int s, const SurfaceRecord& r)
{
    if (r.group_kind == kGroupNonSequential && r.group_position == 2)
        return;
    switch (r.thickness_solve_kind) {
    case kThicknessGiven: put_keyword_real("TH  ", r.thickness, 0.0); break;
    case kThicknessPickup: put_pickup("TH  ", r.thickness_pickup_surface, s, r.thickness_solve_value); break;
    case kThicknessPickupReversed: put_pickup("THM ", r.thickness_pickup_surface, s, r.thickness_solve_value); break;
    case kThicknessLN:
    case kThicknessLNM: {
        const char* k = r.thickness_solve_kind == kThicknessLN ? "LN  " : "LNM ";
        // A second surface of 0 means there is only one. With sources 2 and 4, surface 6 writes
        // the offsets -4 and -2 and then the value.
        if (r.thickness_pickup_surface2 != 0)
            line(std::string("PK ") + k + " " + str(r.thickness_pickup_surface - s) + " " +
                 str(r.thickness_pickup_surface2 - s) + " " + num(r.thickness_solve_value));
        else
            put_pickup(k, r.thickness_pickup_surface, s, r.thickness_solve_value);
        break;
    }
    case kThicknessPY: put_keyword_real_plain("PY  ", r.thickness_solve_value); break;
    case kThicknessPYC: put_keyword_real_plain("PYC ", r.thickness_solve_value); break;
    case kThicknessFixed: put_keyword_real_always("THF ", r.thickness); break;
    case kThicknessET:
        line("ET   " + num(r.thickness_solve_value) + " " + num(r.thickness_solve_value2));
        break;
    default: break;
    }
}

// The check flag travels in the aperture's own line for given and fixed radii. A picked-up or
// computed aperture writes no radius, so a separate AP CHK 0.0 carries the flag.
void aperture_lines(int s, const SurfaceRecord& r)
{
    switch (r.aperture_kind) {
    case kApertureGiven:
        line((r.aperture_checked == 1 ? "AP CHK " : "AP  ") + num(r.aperture_radius));
        break;
    case kApertureFixed:
        line((r.aperture_checked == 1 ? "APF CHK " : "APF  ") + num(r.aperture_radius));
        break;
    case kAperturePickup:
        line("PK  AP  " + str(r.aperture_pickup_surface - s));
        if (r.aperture_checked == 1)
            line("AP CHK 0.0");
        break;
    case kApertureComputed:
        if (r.aperture_checked == 1)
            line("AP CHK 0.0");
        break;
    default: break;
    }
    // A stop on surface 1 gets no line, and a reference surface gets one only when it is not the
    // stop.
    if (s == lens.aperture_stop_surface && s != 1)
        line("AST ");
    if (s == lens.reference_surface && lens.reference_surface != lens.aperture_stop_surface)
        line("RFS ");
}

void conic_lines(const SurfaceRecord& r)
{
    // A surface that picks up its curvature writes no conic or asphere of its own; asphere_lines
    // and spline_lines make the same test.
    if (r.curvature_solve_kind == kCurvaturePickup || r.curvature_solve_kind == kCurvaturePickupReversed)
        return;
    put_keyword_real("CC  ", r.conic, 0.0);
    const AsphereRecord* a = r.asphere;
    if (r.toric_kind || (r.shape_code == kShapeToroidalAsphere && a &&
                         (a->kind == kAsphereBIC || a->kind == kAsphereGeneral)))
        put_keyword_real("CVX ", r.curvature_x, 1e20);
    if (a && a->kind == kAsphereStandard) {
        // Places past the stored count read as 0, so a short record does not lead outside its
        // array.
        auto c = [&](int i) { return i < a->count ? a->coefficients[i] : 0.0; };
        // AD goes out even at 0, so a standard asphere whose coefficients are all 0 still leaves a
        // line.
        put_keyword_real_always("AD  ", c(2));
        put_keyword_real("AE  ", c(3), 0.0);
        put_keyword_real("AF  ", c(4), 0.0);
        put_keyword_real("AG  ", c(5), 0.0);
    }
}

void coefficient(const std::string& name, double v)
{
    if (std::fabs(v) > kCoefficientFloor)
        put_keyword_real_always(name.c_str(), v);
}

// Writes a kind line with a number worked out from the coefficient count, then the coefficients
// above the floor under names that carry their place. That number stands for the full count, which
// the names alone could not show once zero terms are left out. The standard kind is left to
// conic_lines.
void asphere_lines(const SurfaceRecord& r)
{
    const AsphereRecord* a = r.asphere;
    if (!a || a->kind == kAsphereStandard || r.curvature_solve_kind == kCurvaturePickup ||
        r.curvature_solve_kind == kCurvaturePickupReversed)
        return;
    const int n = a->count;
    const int m = a->count;
    const double* c = a->coefficients;
    auto kind_line = [](const char* k, long order) { line(std::string("ASP ") + k + " " + str(order)); };
    auto all_as = [&] { for (int i = 0; i < n; ++i) coefficient("AS" + str(i), c[i]); };
    switch (a->kind) {
    // Five coefficients, AS0 to AS4, give order 8.
    case kAsphereASR: kind_line("ASR", 2 * m - 2); all_as(); break;
    case kAsphereASX: kind_line("ASX", triangle_order(m)); all_as(); break;
    case kAsphereISR:
        // Numbering starts at 3: four coefficients give order 6 and the names ASA3 to ASA6.
        kind_line("ISR", n + 2);
        for (int i = 0; i < n; ++i) coefficient("ASA" + str(i + 3), c[i]);
        break;
    case kAsphereTRX:
    case kAsphereTRY: {
        const bool x = a->kind == kAsphereTRX;
        kind_line(x ? "TRX" : "TRY", n < 1 ? 0 : n + 2);
        // Names alternate while the number rises by one: TRX writes ASC3, ASA4, ASC5, ASA6, and
        // TRY writes ASD3, ASB4 and so on.
        for (int i = 0; i < n; ++i)
            coefficient(std::string(i % 2 == 0 ? (x ? "ASC" : "ASD") : (x ? "ASA" : "ASB")) + str(i + 3), c[i]);
        break;
    }
    case kAsphereBIC: {
        // Terms come in pairs of equal number. Eight coefficients give order 6 and the names ASC3,
        // ASD3, ASA4, ASB4, ASC5, ASD5, ASA6, ASB6.
        kind_line("BIC", n < 1 ? 0 : (n - 4) / 2 + 4);
        static const char* const names[4] = {"ASC", "ASD", "ASA", "ASB"};
        for (int i = 0; i < n; ++i) coefficient(names[i % 4] + str(i / 2 + 3), c[i]);
        break;
    }
    case kAsphereCNR:
        // Place 0 holds CNS, so the numbered terms start at place 1: five coefficients give order
        // 6 and ASA3 to ASA6.
        kind_line("CNR", n < 2 ? 0 : n + 1);
        put_keyword_real("CNS", n > 0 ? c[0] : 0.0, 0.0);
        for (int i = 1; i < n; ++i) coefficient("ASA" + str(i + 2), c[i]);
        break;
    case kAsphereCNX: {
        // Places 0 to 2 hold CNS, CNX and CNY; the rest follow the pairs of BIC. Seven
        // coefficients give order 4 and ASC3, ASD3, ASA4, ASB4.
        kind_line("CNX", n < 1 ? 0 : (n - 7) / 2 + 4);
        put_keyword_real("CNS", n > 0 ? c[0] : 0.0, 0.0);
        put_keyword_real("CNY", n > 2 ? c[2] : 0.0, 0.0);
        put_keyword_real("CNX", n > 1 ? c[1] : 0.0, 0.0);
        static const char* const names[4] = {"ASC", "ASD", "ASA", "ASB"};
        for (int i = 3; i < n; ++i) coefficient(names[(i - 3) % 4] + str((i + 3) / 2), c[i]);
        break;
    }
    case kAsphereZSR: kind_line("ZSR", n - 1); all_as(); break;
    case kAsphereZSX: kind_line("ZSX", n - 1); all_as(); break;
    case kAsphereARA: kind_line("ARA", n - 1); all_as(); break;
    case kAsphereAXA: kind_line("AXA", triangle_order(m)); all_as(); break;
    case kAsphereGeneral: {
        // The number written packs base kind and order together as 1000 * sub + order: base kind 1
        // with five coefficients gives 1008, base kind 3 with four gives 3006. Without
        // coefficients it is 0.
        const int sub = a->base_kind;
        int g = 0;
        if (n >= 1) {
            switch (sub) {
            case 0: g = 6; break;
            case 1: g = 2 * m - 2; break;
            case 3: g = n + 2; break;
            case 9: case 11: g = n - 1; break;
            default: g = 0; break;
            }
            g += 1000 * sub;
        }
        line("ASP 101  " + str(g));
        if (n > 5 && sub == 0) {
            put_keyword_real("AD  ", c[2], 0.0);
            put_keyword_real("AE  ", c[3], 0.0);
            put_keyword_real("AF  ", c[4], 0.0);
            put_keyword_real("AG  ", c[5], 0.0);
        }
        if (sub == 1 || sub == 9 || sub == 11)
            all_as();
        else if (sub == 3)
            for (int i = 0; i < n; ++i) coefficient("ASA" + str(i + 3), c[i]);
        break;
    }
    default: break;
    }
}

void diffractive_lines(int s, const SurfaceRecord& r)
{
    const DiffractiveRecord* d = r.diffractive;
    if (!d)
        return;
    // A pickup replaces the record's own data, but the diffraction order belongs to the surface
    // and is written either way.
    if (d->pickup_surface > 0) {
        line("PK  DFC  " + str(d->pickup_surface - s));
        put_keyword_int("DOR ", r.diffraction_order);
        return;
    }
    const int n = d->count;
    switch (d->kind) {
    case 0: line("DOE DFR  " + str(2 * n - 2)); break;
    case 1: line("DOE DFX  " + str(triangle_order(n))); break;
    case 2: line("DOE DRA  " + str(n - 1)); break;
    case 3: line("DOE DXA  " + str(triangle_order(n))); break;
    case 4: line("ZOE ZRR  " + str(n - 1)); break;
    case 5: line("ZOE ZRX  " + str(n - 1)); break;
    // An unknown kind stops here, before the order and wavelength lines, which would have no kind
    // line to belong to.
    default: return;
    }
    put_keyword_int("DOR ", r.diffraction_order);
    put_keyword_real("DWV ", d->design_wavelength, 0.0);
    if (d->kind <= 3) {
        for (int i = 0; i < n; ++i) coefficient("DF" + str(i), d->coefficients[i]);
    } else {
        if (d->zrt) line("ZRT On");
        for (int i = 0; i < n; ++i) coefficient("ZR" + str(i), d->coefficients[i]);
    }
}

void hologram_lines(const SurfaceRecord& r)
{
    const HologramRecord* h = r.hologram;
    if (!h)
        return;
    put_keyword_int("HV1 ", h->point1_virtual);
    put_keyword_int("HV2 ", h->point2_virtual);
    put_keyword_int("HOR ", h->construction_order);
    zero_default_lines({{"HWV ", h->construction_wavelength}, {"HX1 ", h->point1_x}, {"HY1 ", h->point1_y},
                        {"HZ1 ", h->point1_z}, {"HX2 ", h->point2_x}, {"HY2 ", h->point2_y}, {"HZ2 ", h->point2_z}});
}

void spline_lines(const SurfaceRecord& r)
{
    const SplineRecord* p = r.spline;
    if (!p || r.curvature_solve_kind == kCurvaturePickup || r.curvature_solve_kind == kCurvaturePickupReversed)
        return;
    // The count written leaves out point 0: six points give SPL 5. Point 0 has no height line,
    // only its slope.
    put_keyword_int("SPL ", p->point_count - 1);
    if (p->point_count > 0 && std::fabs(p->slopes[0]) > kTiny)
        put_keyword_real_plain("SS0", p->slopes[0]);
    for (int i = 1; i < p->point_count; ++i) {
        put_keyword_real(("SH" + str(i)).c_str(), p->heights[i], 0.0);
        if (std::fabs(p->slopes[i]) > kTiny)
            put_keyword_real_plain(("SS" + str(i)).c_str(), p->slopes[i]);
    }
}

void coordinate_lines(int s, const SurfaceRecord& r)
{
    const CoordinateRecord* c = r.coordinates;
    if (!c)
        return;
    // Picked-up decenters and tilts replace the surface's own, while BEN and BCR below are written
    // in both cases.
    if (c->pickup_sign != 0) {
        line(std::string(c->pickup_sign < 0 ? "PK  TDM  " : "PK  TD  ") + str(c->link_surface - s));
    } else {
        put_keyword_int("DT  ", c->decenter_mode);
        // This link goes out as stored, not as an offset like the pickup above.
        if (r.global_link)
            put_keyword_int("GC  ", r.global_link->link_surface);
        zero_default_lines({{"DCX ", c->decenter_x}, {"DCY ", c->decenter_y}, {"DCZ ", c->decenter_z},
                            {"TLA ", c->tilt_a}, {"TLB ", c->tilt_b}, {"TLC ", c->tilt_c},
                            {"TOX ", c->tilt_origin_x}, {"TOY ", c->tilt_origin_y}, {"TOZ ", c->tilt_origin_z}});
    }
    if (r.bend)
        line("BEN");
    if (c->bcr)
        line("BCR");
}

void boundary_lines(const SurfaceRecord& r)
{
    const BoundaryRecord* b = r.boundary;
    if (!b)
        return;
    line("BDI " + str(b->vertex_count) + " " + str(b->face_count));
    for (int i = 0; i < b->vertex_count; ++i) {
        const BoundaryVertex& v = b->vertices[i];
        // Skipped vertices keep their number: with vertex 2 skipped the next is still VX 3, so the
        // faces, which name vertices by number, still point to the right ones. BDI gives the full
        // count.
        if (v.surface_offset < 0)
            continue;
        line("VX " + str(i + 1) + " " + num(v.x) + " " + num(v.y) + " " + num(v.z) + " " + str(v.surface_offset));
    }
    for (int i = 0; i < b->face_count; ++i) {
        const BoundaryFace& f = b->faces[i];
        // Vertex numbers start at 1, so a first vertex of 0 marks an empty face.
        if (f.vertex[0] == 0)
            continue;
        std::string t = "PF " + str(i + 1) + " " + str(f.vertex[0]) + " " + str(f.vertex[1]) + " " + str(f.vertex[2]);
        // A triangle is stored with its third vertex repeated: 1 2 3 3 is written as 1 2 3.
        if (f.vertex[2] != f.vertex[3])
            t += " " + str(f.vertex[3]);
        line(t);
    }
}

void grin_lines(const SurfaceRecord& r)
{
    const GrinRecord* g = r.grin;
    if (!g)
        return;
    static const char* const kinds[14] = {"", "ARG", "WOD", "AEG", "SPH", "MXF", "LBG", "USR",
                                          "SNS", "TAP", "SEL", "GRD", "UGR", "GRM"};
    if (g->kind < 1 || g->kind > 13)
        return;
    if (g->kind == 12)
        line(std::string("GDT UGR  ") + str(g->coefficient_count));
    else
        line(std::string("GDT ") + kinds[g->kind]);
    put_keyword_real("DTH ", g->dth, 0.0);
    if (g->kind == 11 || g->kind == 13) {
        put_keyword_real("GWV ", g->gwv, 0.58756);
        put_keyword_real("GMZ ", g->gmz, 0.0);
        put_keyword_real("GOZ ", g->goz, 0.0);
    }
    const int k = g->kind;
    const bool nz = k == 1 || k == 3 || k == 8 || k == 9;
    // nr4 takes in the nz kinds: 1, 3, 8 and 9 write both NZ and NR, 4 and 10 only NR1 to NR4, and
    // 2, 5 and 6 only NR1. The remaining kinds write nothing from this part.
    const bool nr4 = nz || k == 4 || k == 10;
    const bool nr1 = k == 2 || k == 5 || k == 6;
    // NZ values lie in rows 4-7 of the per-wavelength grid, NR values in rows 0-3.
    const int rows = grin_grid_rows(k);
    auto grid = [&](int row, int w) { return g->coefficient_grid && row < rows ? g->coefficient_grid[row][w - 1] : 0.0; };
    if (nz || nr4 || nr1) {
        // Runs over all wavelength places, not just those in use, so values kept for the others
        // are not lost.
        for (int w = 1; w <= max_wavelengths; ++w) {
            if (nz)
                for (int j = 0; j < 4; ++j)
                    put_keyword_real(("NZ" + str(j + 1) + " WV" + str(w) + " ").c_str(), grid(4 + j, w), 0.0);
            if (nr4)
                for (int j = 0; j < 4; ++j)
                    put_keyword_real(("NR" + str(j + 1) + " WV" + str(w) + " ").c_str(), grid(j, w), 0.0);
            if (nr1)
                put_keyword_real(("NR1 WV" + str(w) + " ").c_str(), grid(0, w), 0.0);
        }
    }
    auto coef = [&](int i) { return g->coefficient_array && i < g->coefficient_count ? g->coefficient_array[i] : 0.0; };
    // This kind's array holds GRA in places 0 to 3, GRB in 4 to 7, GRC in 8 to 11, GRD in 12 to 15
    // and GNZ in 16 to 27.
    if (k == 11) {
        for (int i = 0; i < 12; ++i) put_keyword_real(("GNZ" + str(i) + " ").c_str(), coef(16 + i), 0.0);
        for (int j = 1; j <= 4; ++j) {
            put_keyword_real(("GRA" + str(j) + " ").c_str(), coef(j - 1), 0.0);
            put_keyword_real(("GRB" + str(j) + " ").c_str(), coef(j + 3), 0.0);
            put_keyword_real(("GRC" + str(j) + " ").c_str(), coef(j + 7), 0.0);
            put_keyword_real(("GRD" + str(j) + " ").c_str(), coef(j + 11), 0.0);
        }
    } else if (k == 13) {
        // In this kind GNZ starts at place 0.
        for (int i = 0; i < 12; ++i) put_keyword_real(("GNZ" + str(i) + " ").c_str(), coef(i), 0.0);
        line("GDS " + str(g->gds_rows) + " " + str(g->gds_columns));
        // The two tables lie in rows 0-2 (SK) and 3-5 (SL) of the grid.
        auto table = [&](int row, int n) { return g->coefficient_grid ? g->coefficient_grid[row][n - 1] : 0.0; };
        static const char* const sk[3] = {"SKA", "SKB", "SKC"};
        static const char* const sl[3] = {"SLA", "SLB", "SLC"};
        // Entries lie along the grid's second index, counted from 0 there: SKB2 is row 1, column
        // 1, and SLB2 is row 4, column 1.
        for (int i = 1; i <= g->gds_rows; ++i)
            for (int j = 0; j < 3; ++j) put_keyword_real((sk[j] + str(i) + " ").c_str(), table(j, i), 0.0);
        for (int i = 1; i <= g->gds_columns; ++i)
            for (int j = 0; j < 3; ++j) put_keyword_real((sl[j] + str(i) + " ").c_str(), table(3 + j, i), 0.0);
    }
}

void perfect_lens_lines(const SurfaceRecord& r)
{
    if (!r.perfect_lens)
        return;
    put_keyword_real_always("PFL ", r.perfect_lens->focal_length);
    put_keyword_real("PFM ", r.perfect_lens->magnification, 0.0);
}

void special_aperture_lines(int s, const SurfaceRecord& r)
{
    if (r.special_aperture_count <= 0 || !r.special_apertures)
        return;
    put_keyword_int("APN ", r.special_aperture_count);
    for (int i = 0; i < r.special_aperture_count; ++i) {
        const SpecialApertureEntry& a = r.special_apertures[i];
        // The letter follows the entry's place in the list, A for the first, whatever letter the
        // entry itself stores.
        const std::string L(1, static_cast<char>('A' + i));
        if (a.group)
            line("AGN " + L + " " + str(a.group));
        // A pickup writes its source in place of values; a source letter of 0 counts as A. Type
        // and action follow in either case.
        if (a.pickup_surface != 0) {
            line("APK " + L + " " + str(a.pickup_surface - s) + " " +
                 std::string(1, a.pickup_letter ? a.pickup_letter : 'A'));
        } else if (a.type == 1 || a.type == 2) {
            put_keyword_real(("AY1 " + L).c_str(), a.values[0], 0.0);
            put_keyword_real(("AY2 " + L).c_str(), a.values[1], 0.0);
            put_keyword_real(("AX1 " + L).c_str(), a.values[4], 0.0);
            put_keyword_real(("AX2 " + L).c_str(), a.values[5], 0.0);
            put_keyword_real(("AAN " + L).c_str(), a.values[8], 0.0);
        } else {
            // Y values of the corners start at place 0 and X values at 4. Types that reach this
            // branch write three corners unless they are 4.
            const int corners = a.type == 4 ? 4 : 3;
            for (int k = 0; k < corners; ++k) {
                put_keyword_real(("AVX" + str(k + 1) + " " + L).c_str(), a.values[4 + k], 0.0);
                put_keyword_real(("AVY" + str(k + 1) + " " + L).c_str(), a.values[k], 0.0);
            }
        }
        line("ATP " + L + " " + str(a.type));
        line("AAC " + L + " " + str(a.action));
    }
}

void other_lines(const SurfaceRecord& r)
{
    // With a diffractive record the order is left to diffractive_lines, which writes the same
    // field as DOR.
    if (r.diffraction_order != 0 && !r.diffractive)
        put_keyword_int("GOR ", r.diffraction_order);
    put_keyword_real("GSP ", r.grating_spacing, 0.0);
    if (r.fresnel) line("FRN FRESNEL");
    put_keyword_real("FCV ", r.fresnel_curvature, 0.0);
    put_keyword_real("FCC ", r.fresnel_conic, 0.0);
    if (r.alternate_intersection) line("ASI ALTERNATE");
    if (r.total_internal_reflection) line("TIR YES");
    if (r.rod) line("ROD YES");
    if (r.drawing_mode == 1) line("DRW OFF");
    else if (r.drawing_mode == 2) line("DRW AP");
    else if (r.drawing_mode == 3) line("DRW ON");
    put_keyword_int_default("LDP ", r.drawing_pen, 0);
    if (r.return_link)
        put_keyword_int("RCO", r.return_link->link_surface);
    if (r.note)
        put_keyword_text("NOT", r.note);
}

}  // namespace

// The calls below alone fix the order of a surface's lines in the file. The helpers for optional
// records return without writing when the surface has none, so no test is needed here.
void write_surface(int s, const char* separator)
{
    if (separator)
        write_lens_line(separator);
    const SurfaceRecord& r = surface_table[s];
    medium_lines(s, r);
    group_lines(r);
    put_keyword_int_default("SKP", r.skip_to_surface, 0);
    curvature_line(s, r);
    thickness_line(s, r);
    aperture_lines(s, r);
    conic_lines(r);
    asphere_lines(r);
    diffractive_lines(s, r);
    hologram_lines(r);
    spline_lines(r);
    coordinate_lines(s, r);
    boundary_lines(r);
    grin_lines(r);
    perfect_lens_lines(r);
    special_aperture_lines(s, r);
    // These lines come from a hook that may be unset; they are then left out.
    if (r.element_drawing && lens_file_writer_hooks.element_drawing)
        lens_file_writer_hooks.element_drawing(s);
    other_lines(r);
    if (r.tolerance && lens_file_writer_hooks.tolerances)
        lens_file_writer_hooks.tolerances(s);
}

}  // namespace vr
