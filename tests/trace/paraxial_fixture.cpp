/*
 * Builds small lenses as test data, loads them into the global surface table, and computes
 * first-order and Seidel values to compare with. A TestLens comes from one of the two readers or
 * from singlet(); ParaxialLens copies it into surface records, points the globals at them, and
 * setup() derives the start values. The y-nu trace reads those globals and not the TestLens, so a
 * ParaxialLens must be alive when reference_trace runs, and setup() must run again after the table
 * or beam radius changes. StringOutput is separate: it collects listing callbacks into one string.
 */
#include "paraxial_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "optics/trace/paraxial_trace.h"

namespace vr::test {

// Splits the dispersion evenly about nd, with index 1 for the shorter and index 2 for the longer
// wavelength. For nd 1.5168 and vd 64.17 the spread is 0.0080536, giving 1.5208268 and 1.5127732.
// A vd of zero or less means no dispersion, so all three indices equal nd.
void indices_from_abbe(double nd, double vd, double out[3])
{
    double spread = vd > 0 ? (nd - 1.0) / vd : 0.0;  // nF - nC
    out[0] = nd;
    out[1] = nd + 0.5 * spread;
    out[2] = nd - 0.5 * spread;
}

namespace {

// nd and vd of the few catalog glasses the sequence test files name.
struct KnownGlass {
    const char* name;
    double nd, vd;
};
// Names must be in capitals here, because set_glass compares them exactly with the upper-cased
// name from the file.
constexpr KnownGlass kGlasses[] = {
    {"N-SK16_SCHOTT", 1.62041, 60.32},
    {"F2_SCHOTT", 1.62004, 36.37},
    {"NBK7_SCHOTT", 1.5168, 64.17},
};

std::string upper(std::string s)
{
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

// Fills the three indices of s from the table, ignoring the case of the name. An unlisted glass
// throws rather than leaving the surface as air, which would quietly give a different lens.
void set_glass(TestSurface& s, const std::string& name)
{
    std::string u = upper(name);
    for (const KnownGlass& g : kGlasses)
        if (u == g.name) {
            indices_from_abbe(g.nd, g.vd, s.n);
            return;
        }
    throw std::runtime_error("unknown glass " + name);
}

}  // namespace

// Surfaces are numbered in file order from the object line, so the last one read becomes the image
// surface in ParaxialLens. Unknown keywords are skipped; a file that can't be opened or an
// unlisted glass throws.
TestLens read_seq_lens(const std::string& path)
{
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    TestLens lens;
    std::string line;
    while (std::getline(in, line)) {
        // Cutting at '!' first means a line holding nothing but a comment yields no key and is
        // skipped like a blank one.
        if (auto bang = line.find('!'); bang != std::string::npos) line.erase(bang);
        std::istringstream words(line);
        std::string key;
        if (!(words >> key)) continue;
        key = upper(key);
        if (key == "EPD") {
            double d;
            words >> d;
            lens.ebr = d / 2;
        } else if (key == "SO") {
            TestSurface s;
            double r;
            // The object radius is read only to get past it to the thickness; the curvature stays
            // 0.
            words >> r >> s.t;
            s.t = 1e20;  // the files' 1e10 stands for infinity
            lens.s.push_back(s);
        } else if (key == "S" || key == "SI") {
            TestSurface s;
            double r = 0;
            words >> r >> s.t;
            // A radius of 0 in the file denotes a plane, so it maps to curvature 0 instead of
            // being inverted; a radius of 50 gives 0.02.
            s.c = r == 0 ? 0.0 : 1.0 / r;
            std::string glass;
            if (words >> glass) set_glass(s, glass);
            lens.s.push_back(s);
        } else if (key == "STO") {
            // STO has no surface number: it marks the surface pushed last, so it has to follow
            // that surface's own line.
            lens.stop = static_cast<int>(lens.s.size()) - 1;
        }
    }
    return lens;
}

// Each SURF line opens a new surface and the lines after it modify that one. Keywords are matched
// with their case as written. The ebr argument holds unless the header has an ENPD.
TestLens read_zmx_lens(const std::string& path, double ebr)
{
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    TestLens lens;
    lens.ebr = ebr;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        if (!(words >> key)) continue;
        if (key == "SURF") {
            // From the first SURF on, the header branch below is no longer reached, so ENPD counts
            // only ahead of it.
            lens.s.push_back(TestSurface{});
        } else if (lens.s.empty()) {
            if (key == "ENPD") {
                double d;
                words >> d;
                lens.ebr = d / 2;
            }
        } else if (key == "CURV") {
            words >> lens.s.back().c;
        } else if (key == "DISZ") {
            std::string v;
            words >> v;
            lens.s.back().t = v == "INFINITY" ? 1e20 : std::strtod(v.c_str(), nullptr);
        } else if (key == "CONI") {
            words >> lens.s.back().conic;
        } else if (key == "STOP") {
            lens.stop = static_cast<int>(lens.s.size()) - 1;
        } else if (key == "GLAS") {
            std::string name;
            int a, b;
            double nd, vd;
            // The two integers between the name and nd are read just to reach nd and vd. The
            // indices come from these numbers, not from kGlasses, so a glass missing there still
            // works.
            words >> name >> a >> b >> nd >> vd;
            TestSurface& s = lens.s.back();
            if (name == "MIRROR") {
                s.mirror = true;
            } else {
                indices_from_abbe(nd, vd, s.n);
            }
        }
    }
    // A mirror's medium is the medium it reflects back into: the one in front of it.
    for (size_t k = 1; k < lens.s.size(); ++k)
        if (lens.s[k].mirror) std::memcpy(lens.s[k].n, lens.s[k - 1].n, sizeof lens.s[k].n);
    return lens;
}

// Surfaces 0 and 3 are object and image. A ray at height 1 parallel to the axis reaches surface 2
// at 0.9666667 and leaves with slope -0.0196667, and 0.9666667 / 0.0196667 gives the 49.1525 set
// as the last thickness.
TestLens singlet()
{
    TestLens lens;
    lens.s.resize(4);
    lens.s[0].t = 1e20;
    lens.s[1].c = 1.0 / 50;
    lens.s[1].t = 5;
    lens.s[1].n[0] = lens.s[1].n[1] = lens.s[1].n[2] = 1.5;
    lens.s[2].c = -1.0 / 50;
    lens.s[2].t = 49.1525423729;
    lens.stop = 1;
    lens.ebr = 10;
    lens.field_degrees = 5;
    return lens;
}

// Writes the global lens data, so only one fixture can be in effect at a time. The last surface of
// t is taken as the image.
ParaxialLens::ParaxialLens(const TestLens& t)
{
    const int count = static_cast<int>(t.s.size());
    // The vectors get their final size before any pointer into them is handed out. Resizing one
    // later would leave surface_table, index_table or wavelength_table pointing at freed memory.
    table_.assign(count + 4, SurfaceRecord{});
    index_.assign(count + 4, {});
    wavelengths_ = {{0.58756, 1}, {0.48613, 1}, {0.65627, 1}};
    wavelengths_.resize(25, {0.55, 1});
    surface_table = table_.data();
    max_surfaces = count + 3;
    max_wavelengths = 25;
    lens = LensHeader{};
    lens.wavelength_table = wavelengths_.data();
    lens.wavelength_count = 3;
    lens.image_surface = count - 1;
    lens.aperture_stop_surface = t.stop;
    lens.reference_surface = t.stop;
    lens.entrance_beam_radius = t.ebr;
    lens.aperture_spec_kind = 0;
    lens.field_kind = 1;
    lens.field_angle = t.field_degrees * 3.14159265358979323846 / 180.0;
    lens.lens_units = 1.0;
    lens.current_configuration = 1;
    lens.configuration_count = 1;
    lens.na_object = 0.05;
    for (int s = 0; s < count; ++s) {
        SurfaceRecord& r = table_[s];
        r.curvature = t.s[s].c;
        r.thickness = t.s[s].t;
        r.conic = t.s[s].conic;
        r.medium_kind = t.s[s].mirror ? kMediumMirror : kMediumAir;
        for (int w = 0; w < 3; ++w) index_[s][w] = t.s[s].n[w];
        r.index_table = index_[s].data();
        // A nonzero conic takes precedence over curvature; add_asphere may still replace this code
        // afterwards.
        r.shape_code = t.s[s].conic != 0.0 ? kShapeConic : (t.s[s].c != 0.0 ? kShapeSphere : kShapePlane);
        r.aperture_kind = kApertureComputed;
    }
    // Must come after the loop above, since add_asphere overwrites the shape code set there.
    for (int s = 0; s < count; ++s)
        if (t.s[s].a4 != 0.0) add_asphere(s, t.s[s].a4);
    setup();
}

// Frees the aspheric records, which the fixture owns through raw pointers, and resets the globals
// so that they no longer refer to the vectors about to be destroyed.
ParaxialLens::~ParaxialLens()
{
    for (AsphereRecord* a : asphere_) {
        delete[] a->work_coefficients;
        delete[] a->coefficients;
        delete a;
    }
    surface_table = nullptr;
    lens = LensHeader{};
}

// Coefficients sit at positions 2, 3 and 4 for the fourth, sixth and eighth order. The work copy
// is filled as well, so the record is usable before the next setup(). The record is kept in
// asphere_ for the destructor, even if a second call replaces it on the surface.
void ParaxialLens::add_asphere(int s, double a4, double a6, double a8)
{
    auto* a = new AsphereRecord{};
    a->capacity = a->count = 6;
    a->kind = kAsphereStandard;
    a->coefficients = new double[6]{0, 0, a4, a6, a8, 0};
    a->work_coefficients = new double[6]{0, 0, a4, a6, a8, 0};
    asphere_.push_back(a);
    table_[s].asphere = a;
    table_[s].shape_code = kShapeAsphere;
}

namespace {

// Signed index behind each surface at wavelength w, flipping at every mirror.
std::vector<double> signed_indices(int w)
{
    const int image = lens.image_surface;
    std::vector<double> n(image + 1);
    double sign = 1;
    n[0] = surface_table[0].index_table[w];
    for (int s = 1; s <= image; ++s) {
        if (surface_table[s].medium_kind == kMediumMirror) sign = -sign;
        n[s] = sign * surface_table[s].index_table[w];
    }
    return n;
}

struct YNu {
    std::vector<double> y, u;  // height at surface s, slope after surface s
};

// y-nu trace from surface 1 with height y1 and slope u1 in front of it; the last space
// includes the image surface's thickness.
YNu ynu(double y1, double u1, int w)
{
    const int image = lens.image_surface;
    std::vector<double> n = signed_indices(w);
    YNu r;
    r.y.assign(image + 1, 0.0);
    r.u.assign(image + 1, 0.0);
    double y = y1, u = u1;
    r.u[0] = u1;
    for (int s = 1; s <= image; ++s) {
        r.y[s] = y;
        if (s == image) {
            r.u[s] = u;
            break;
        }
        const double c = surface_table[s].curvature;
        const double power = c * (n[s] - n[s - 1]);
        // Refraction changes n u by -y times the power. At the first singlet surface with y = 1
        // and u = 0, the power is 0.02 * 0.5 = 0.01, so nu = -0.01 and the slope inside the glass
        // is -0.0066667.
        const double nu = n[s - 1] * u - y * power;
        u = nu / n[s];
        r.u[s] = u;
        double t = surface_table[s].thickness;
        if (s == image - 1) t += surface_table[image].thickness;
        y += t * u;
    }
    return r;
}

// Finds the start rays without iterating, from two unit rays: one of height 1 parallel to the
// axis, one of slope 1 through the vertex of surface 1. It uses the first wavelength whatever
// wavelength is traced later, so the pupil and start heights do not vary with colour.
void start_values(int stop, double ebr, double field_tan, Reference* ref)
{
    const double t0 = surface_table[0].thickness;
    YNu a = ynu(1.0, 0.0, 0), b = ynu(0.0, 1.0, 0);
    // A ray with height y1 and slope u1 meets the stop at y1 a + u1 b; setting this to zero gives
    // y1 = -u1 b/a. The pupil therefore lies b/a behind surface 1, and at 0 when the stop is
    // surface 1.
    double e = b.y[stop] / a.y[stop];
    ref->entrance_pupil = e;
    // The axial ray leaves the axis at the object and has height ebr in the pupil. With t0 = 1e20
    // the slope is tiny and the height at surface 1 is practically ebr.
    double u = ebr / (e + t0);
    ref->start_height = u * t0;
    ref->start_chief = -field_tan * e;
    ref->object_height = ref->start_chief - field_tan * t0;
}

}  // namespace

void ParaxialLens::setup()
{
    const int image = lens.image_surface;
    // Surface 1 at z = 0 keeps the vertex positions exact when the object is far away.
    table_[0].vertex_z = -table_[0].thickness;
    table_[1].vertex_z = 0.0;
    for (int s = 2; s <= image; ++s) table_[s].vertex_z = table_[s - 1].vertex_z + table_[s - 1].thickness;
    // Refreshes the work coefficients from the stored ones, so changes to the latter, as after
    // scaling, take effect at the next setup().
    for (int s = 0; s <= image; ++s)
        if (AsphereRecord* a = table_[s].asphere)
            for (int k = 0; k < a->count; ++k) a->work_coefficients[k] = a->coefficients[k];
    Reference ref;
    start_values(lens.aperture_stop_surface, lens.entrance_beam_radius, std::tan(lens.field_angle), &ref);
    lens.entrance_pupil_distance = ref.entrance_pupil;
    lens.start_axial_height = lens.start_axial_height_x = ref.start_height;
    lens.start_chief_height = lens.start_chief_height_x = ref.start_chief;
    lens.object_height = ref.object_height;
    const double t0 = table_[0].thickness;
    YNu a = ynu(ref.start_height, ref.start_height / t0, 0);
    // Dividing the height difference by t0 gives back the tangent of the field angle as the chief
    // ray's slope.
    YNu b = ynu(ref.start_chief, (ref.start_chief - ref.object_height) / t0, 0);
    setup_axial_slope = a.u[image];
    setup_chief_slope = b.u[image];
}

// Traces the axial and chief rays at wavelength w and forms the sums for surfaces 1 to image - 1;
// entries 0 and image stay zero. The colour terms take dn from wavelengths 2 and 3 for any w.
Reference reference_trace(int stop, double ebr, double field_tan, int w)
{
    const int image = lens.image_surface;
    Reference ref;
    start_values(stop, ebr, field_tan, &ref);
    const double t0 = surface_table[0].thickness;
    const double u0 = ref.start_height / t0, ub0 = (ref.start_chief - ref.object_height) / t0;
    YNu a = ynu(ref.start_height, u0, w), b = ynu(ref.start_chief, ub0, w);
    std::vector<double> n = signed_indices(w);
    ref.surface.assign(image + 1, {});
    ref.SI.assign(image + 1, 0);
    ref.SII = ref.SIII = ref.SIV = ref.SV = ref.CI = ref.CII = ref.SI;
    ref.PI = ref.PII = ref.PIII = ref.SI;
    // The Lagrange invariant, taken in the space in front of surface 1; S_IV needs it.
    ref.lagrange = n[0] * (ub0 * ref.start_height - u0 * ref.start_chief);
    const double H = ref.lagrange;
    std::vector<double> d1 = signed_indices(1), d2 = signed_indices(2);
    for (int s = 1; s < image; ++s) {
        RefSurfaceData& d = ref.surface[s];
        const double c = surface_table[s].curvature;
        d.y = a.y[s];
        d.u_before = a.u[s - 1];
        d.u_after = a.u[s];
        d.i = d.y * c + d.u_before;
        d.yb = b.y[s];
        d.ub_before = b.u[s - 1];
        d.ub_after = b.u[s];
        d.ib = d.yb * c + d.ub_before;
        d.n = n[s - 1];
        d.n_after = n[s];
        // A and Ab are n times the incidence angle of the axial and chief ray. Refraction leaves
        // them unchanged, so the values in front of the surface suffice.
        const double A = d.n * d.i, Ab = d.n * d.ib;
        const double du = d.u_after / d.n_after - d.u_before / d.n;
        ref.SI[s] = -A * A * d.y * du;
        ref.SII[s] = -A * Ab * d.y * du;
        ref.SIII[s] = -Ab * Ab * d.y * du;
        ref.SIV[s] = -H * H * c * (1.0 / d.n_after - 1.0 / d.n);
        const double dub = d.ub_after / d.n_after - d.ub_before / d.n;
        // Same form as S_I to S_III with the two rays exchanged: Ab for A, yb for y, and the chief
        // ray's slopes.
        ref.PI[s] = -Ab * Ab * d.yb * dub;
        ref.PII[s] = -Ab * A * d.yb * dub;
        ref.PIII[s] = -A * A * d.yb * dub;
        // Conic and fourth-order aspheric terms: delta S_I = (kappa c^3 + 8 a4) y^4 dn.
        double a4 = 0;
        if (const AsphereRecord* asp = surface_table[s].asphere) a4 = asp->coefficients[2];
        const double dI = (surface_table[s].conic * c * c * c + 8 * a4) * std::pow(d.y, 4) * (d.n_after - d.n);
        // The height ratio carries the aspheric term to the other sums, one more power of q for
        // each step in field. At the stop yb is 0, so only S_I changes. The axial height must not
        // be zero at a surface.
        const double q = d.yb / d.y;
        ref.SI[s] += dI;
        ref.SII[s] += q * dI;
        ref.SIII[s] += q * q * dI;
        // S_V from the spherical part, then the aspheric term.
        ref.SV[s] = (Ab / A) * (ref.SIII[s] - q * q * dI + ref.SIV[s]) + q * q * q * dI;
        // Primary colour: C_I = A y d(dn/n), dn = n(F) - n(C) (wavelengths 2 and 3).
        const double dn_before = d1[s - 1] - d2[s - 1], dn_after = d1[s] - d2[s];
        const double dd = dn_after / d.n_after - dn_before / d.n;
        ref.CI[s] = A * d.y * dd;
        ref.CII[s] = Ab * d.y * dd;
    }
    ref.magnification = n[0] * u0 / (n[image - 1] * a.u[image - 1]);
    ref.final_y = a.y[image];
    ref.final_u = a.u[image];
    ref.final_yb = b.y[image];
    ref.final_ub = b.u[image];
    const int last = image - 1;
    // A ray of height 1 parallel to the axis yields both focal values. For the singlet the final
    // slope -0.0196667 gives efl 50.8475 and bfl 49.1525.
    YNu par = ynu(1.0, 0.0, w);
    ref.efl = -1.0 / par.u[last];
    ref.bfl = -par.y[last] / par.u[last];
    ref.fno = 0.5 / std::fabs(n[last] * a.u[last]);
    const double focus = ref.bfl;  // behind the last surface
    // Taken at the paraxial focus, not at the image surface; final_yb holds the chief ray height
    // there.
    ref.image_height = b.y[last] + focus * b.u[last];
    ref.exit_pupil_from_last = -b.y[last] / b.u[last];
    // For the singlet each surface adds 0.01 / 1.5, in all 0.0133333, so the Petzval radius is
    // -75.
    double psum = 0;
    for (int s = 1; s < image; ++s) {
        double power = surface_table[s].curvature * (n[s] - n[s - 1]);
        psum += power / (n[s] * n[s - 1]);
    }
    ref.petzval = -1.0 / (n[last] * psum);
    return ref;
}

std::string standard_real(double x)
{
    if (x == 0.0) return "     --    ";
    char buffer[64];
    const double ax = std::fabs(x);
    // At the upper limit -999.999999 exactly fills the 11 characters of the fixed format. Larger
    // or very small values switch to the 12-character exponent form, so 1000 prints as 1.0000e+03
    // after two blanks.
    if (ax > 999.999999 || ax < 0.0001)
        std::snprintf(buffer, sizeof buffer, "%12.4e", x);
    else
        std::snprintf(buffer, sizeof buffer, "%11.6f", x);
    return buffer;
}

namespace {

void sink_text(void* c, const char* t)
{
    static_cast<StringOutput*>(c)->text += t;
}
void sink_real(void* c, double v)
{
    static_cast<StringOutput*>(c)->text += standard_real(v);
}
// The first value follows a colon and later ones a comma: number 12 with 1.5 and 3 gives
// <12:1.5,3>, and a count of 0 gives <12>.
void sink_message(void* c, int n, const double* v, int count)
{
    std::string& t = static_cast<StringOutput*>(c)->text;
    t += "<" + std::to_string(n);
    for (int k = 0; k < count; ++k) {
        char b[40];
        std::snprintf(b, sizeof b, "%s%.10g", k == 0 ? ":" : ",", v[k]);
        t += b;
    }
    t += ">";
}
void sink_notice(void* c, int n)
{
    static_cast<StringOutput*>(c)->text += "{notice " + std::to_string(n) + "}";
}
void sink_end(void* c)
{
    static_cast<StringOutput*>(c)->text += "\n";
}

}  // namespace

// The callbacks find their string through context, which is the address of this object. A copy
// would still append to the original's text, so the object has to stay where it was constructed
// while it is in use.
StringOutput::StringOutput()
{
    out.context = this;
    out.text = sink_text;
    out.real = sink_real;
    out.message = sink_message;
    out.notice = sink_notice;
    out.end_line = sink_end;
}

}  // namespace vr::test
