/*
 * Turns the paraxial data of one surface after another into aberration contributions, keeps
 * running sums of them and writes listing rows. The state lives in the ParaxialWork passed around:
 * clear_aberration_sums comes first, then add_surface_sums in trace order, then write_sum_rows.
 * Order matters because a surface uses the dispersion left by the previous call, and the higher
 * orders use sums gathered in front of it. The listing mode decides how deep add_surface_sums goes
 * before it hands over to higher_order. Unlisted surfaces are summed too, so a sum row covers more
 * than the listed range.
 */
#include "optics/trace/aberration_sums.h"

#include <cmath>
#include <cstring>

#include "optics/lens/lens_data.h"

namespace vr {

namespace {

constexpr double kTiny = 1e-40;


// Messages of the sum rows and of the fifth-order parts.
constexpr int kMsgSumRow = -1971;
constexpr int kMsgIntrinsic = -2120;
constexpr int kMsgExtrinsic = -2121;
constexpr int kMsgPartsSum = -2123;

// Prepared aspheric coefficient `element` of a conic or aspheric surface (kinds 0 and 1 only,
// and only when the record holds more than `element` coefficients); 0 otherwise.
double asphere_term(const SurfaceRecord& r, int element)
{
    // An element outside either bound reads as 0. A record with count 3 therefore still supplies
    // element 2, used by the third-order sums, but gives 0 for elements 3 and 4, which
    // higher_order asks for.
    const AsphereRecord* a = r.asphere;
    if (!a || !a->work_coefficients) return 0.0;
    if (a->kind != kAsphereStandard && a->kind != kAsphereASR) return 0.0;
    if (a->count <= element || a->capacity <= element) return 0.0;
    return a->work_coefficients[element];
}

// The shape code decides here, not the presence of an aspheric record or a conic value, so data
// left on a surface of another shape adds nothing to the sums.
bool conic_or_asphere(const SurfaceRecord& r)
{
    return r.shape_code == kShapeConic || r.shape_code == kShapeAsphere;
}

// The index table of the medium behind surface s: a total-internal-reflection surface keeps
// the medium of the nearest earlier surface without it.
int medium_surface(int s)
{
    while (s > 0 && surface_table[s].total_internal_reflection) --s;
    // The search stops at surface 0 even if that one is totally reflecting. With surfaces 4 and 5
    // totally reflecting, s = 5 gives 3.
    return s;
}

// Third-order and pupil values share one structure, which is why the pupil sum row can be written
// from third_sum.
void add_into(ThirdOrderValues& sum, const ThirdOrderValues& v)
{
    sum.sa += v.sa;
    sum.cma += v.cma;
    sum.ast += v.ast;
    sum.ptz += v.ptz;
    sum.dis += v.dis;
    sum.psa += v.psa;
    sum.pcm += v.pcm;
    sum.pas += v.pas;
    sum.pds += v.pds;
}

// The last value is written with the call that ends the line, so a caller gets one complete row
// and must not end it again.
void put_values(ParaxialOutput* out, const double* v, int n, double scale)
{
    for (int k = 0; k < n; ++k) {
        if (k + 1 < n)
            out_put_real(out, v[k] * scale);
        else
            out_put_real_line(out, v[k] * scale);
    }
}

// A negative s stands for the sum row; write_sum_rows passes -1 to reuse the row functions of the
// surfaces.
void row_start(ParaxialOutput* out, int s)
{
    if (s < 0)
        out_message(out, kMsgSumRow);
    else
        out_surface_number(out, s);
    out_text(out, " ");
}

// The columns run primary axial, secondary axial, primary lateral, secondary lateral, which is not
// the order in which add_surface_sums computes them.
void chromatic_row(ParaxialWork& p, int s, const ChromaticValues& v)
{
    const double values[4] = {v.pac, v.sac, v.plc, v.slc};
    row_start(p.output, s);
    put_values(p.output, values, 4, p.scale_chromatic);
}

void third_row(ParaxialWork& p, int s, const ThirdOrderValues& v)
{
    const double values[5] = {v.sa, v.cma, v.ast, v.ptz, v.dis};
    row_start(p.output, s);
    put_values(p.output, values, 5, p.scale_third);
}

void pupil_row(ParaxialWork& p, int s, const ThirdOrderValues& v)
{
    const double values[4] = {v.psa, v.pcm, v.pas, v.pds};
    row_start(p.output, s);
    put_values(p.output, values, 4, p.scale_pupil);
}

// The second line starts with blanks in place of the surface number, since both lines belong to
// the same surface.
void fifth_rows(ParaxialWork& p, int s, const double* v)
{
    double line1[6], line2[6];
    fifth_order_columns(v, line1, line2);
    row_start(p.output, s);
    put_values(p.output, line1, 6, p.scale_third);
    out_text(p.output, "    ");
    put_values(p.output, line2, 6, p.scale_third);
}

// Four lines: intrinsic and extrinsic parts of the line-1 columns, then of the line-2 columns.
void fifth_part_rows(ParaxialWork& p, int s, const double* intrinsic, const double* extrinsic)
{
    // The number or sum text is written here without row_start, because the parts listing has its
    // own sum message and a label follows in place of the separating blank.
    double i1[6], i2[6], e1[6], e2[6];
    fifth_order_columns(intrinsic, i1, i2);
    fifth_order_columns(extrinsic, e1, e2);
    ParaxialOutput* out = p.output;
    if (s < 0)
        out_message(out, kMsgPartsSum);
    else
        out_surface_number(out, s);
    out_message(out, kMsgIntrinsic);
    put_values(out, i1, 6, p.scale_third);
    out_text(out, "   ");
    out_message(out, kMsgExtrinsic);
    put_values(out, e1, 6, p.scale_third);
    out_text(out, "   ");
    out_message(out, kMsgIntrinsic);
    put_values(out, i2, 6, p.scale_third);
    out_text(out, "   ");
    out_message(out, kMsgExtrinsic);
    put_values(out, e2, 6, p.scale_third);
}

// T8 and T9 stand in separate columns here, whereas the fifth-order listing shows them combined as
// T8 + T9 and 5 T8 + T9.
void seventh_row(ParaxialWork& p, int s, const double* v, double sa7)
{
    const double values[6] = {v[kSA5], v[fifth_t(1)], v[fifth_t(8)], v[fifth_t(9)], v[fifth_t(10)], sa7};
    row_start(p.output, s);
    put_values(p.output, values, 6, p.scale_third);
}

// The fifth-order coefficients of surface s and, in mode 7, its seventh-order spherical
// aberration, from the surface's paraxial data and the third-order sums before it.
void higher_order(ParaxialWork& p, const SurfaceRecord& rec, double S, double W, double G, int s,
                  bool listed, bool wrote_gap)
{
    // In the short names a trailing p means after the surface and a b means the chief ray; names
    // without b belong to the axial ray. S comes from the caller without its aspheric part, which
    // enters through W and G.
    const double y = p.axial_height, u = p.axial_slope, up = p.axial_slope_after;
    const double i = p.axial_incidence, ip = p.axial_refracted;
    const double yb = p.chief_height, ub = p.chief_slope, ubp = p.chief_slope_after;
    const double ib = p.chief_incidence, ibp = p.chief_refracted;
    const double n = p.previous_index, np = p.index, r = p.index_ratio, rho = p.ratio_minus_one;
    const double D = p.index_difference, c = p.surface_curvature, H = p.lagrange_invariant;
    const ThirdOrderValues& t = p.third;
    const ThirdOrderValues& b = p.third_sum_before;
    // g and h carry the inverse of the Lagrange invariant that scales products of two third-order
    // quantities; h is the half of g that many of the formulas need.
    const double g = paraxial_div(1.0, H), h = g / 2.0;

    // a1, s1 and s2 are needed again for the seventh-order value below, so a change to one of them
    // reaches beyond the fifth-order terms.
    const double a1 = ((u + ip) * (ip - u) + (up - u) * (u - i)) / 4.0;
    const double Ba = 3 * i * ip + 2 * up * up - 3 * u * u;
    const double Bc = 3 * ibp * i + 2 * up * ubp - 3 * ub * u;
    const double Bb = 3 * ib * ibp + 2 * ubp * ubp - 3 * ub * ub;
    const double Ea = (3 * u - up) * i;
    const double Ec = ub * i + (2 * u - up) * ib;
    const double Eb = (3 * ub - ubp) * ib;
    const double pp = (ub + ubp) * y, q = (ib - ub) * yb;
    const double M1 = q * i + pp * ib, M2 = q * u - pp * ip;
    const double k = rho * n / 8.0;
    const double s1 = 1.5 * S * i * a1;
    const double s2 = S * (i * Bc + ib * Ba - ubp * Ea - up * Ec) / 4.0;
    const double s3 = S * (ib * Bc - ubp * Ec) / 2.0;
    const double F1 = k * (M1 * Ba + M2 * Ea + (i * Bb - up * Eb) * (i + up) * y);
    const double F2 = 2 * k * (M1 * Bc + M2 * Ec + (ib * Bb - ubp * Eb) * (i + up) * y);
    const double F3 = k * (M1 * Bb + M2 * Eb);
    const double t1 = (i - u) * y, t2 = (up + u) * yb;
    const double F4 = k * ((t1 * ub - t2 * ip) * Ea + (t2 * i + t1 * ib) * Ba);

    FifthOrderValues& f = p.fifth;
    double* in = f.intrinsic;
    double* ex = f.extrinsic;
    // These are the parts the surface would have by itself, apart from the last term of T11, which
    // already brings in the sums in front of it.
    in[kSA5] = 2 * s1 * i;
    in[kCMA5] = 2 * s1 * ib + i * s2;
    in[fifth_t(1)] = i * s2;
    in[fifth_t(2)] = 2 * s2 * ib;
    in[fifth_t(3)] = 2 * F1 * i;
    in[fifth_t(4)] = 2 * s3 * i;
    in[fifth_t(5)] = 2 * F1 * ib;
    in[fifth_t(6)] = 2 * s3 * ib + 2 * F2 * i;
    in[fifth_t(7)] = F2 * i;
    in[fifth_t(8)] = F2 * ib / 2;
    // T8 takes half of F2 ib and T9 gives the same half back, so the column T8 + T9 reduces to 2
    // F3 i, while 5 T8 + T9 becomes 2 F3 i + 2 F2 ib. The aspheric additions to both keep the same
    // split.
    in[fifth_t(9)] = 2 * F3 * i - F2 * ib / 2;
    in[fifth_t(10)] = 2 * F3 * ib;
    in[fifth_t(11)] = 2 * F4 * i + h * ((3 * t.pas + t.ptz) * b.sa - 3 * t.pds * b.pds);

    const double SA3 = t.sa, CMA3 = t.cma, AST3 = t.ast, PTZ3 = t.ptz, DIS3 = t.dis;
    const double sSA = b.sa, sCMA = b.cma, sAST = b.ast, sPTZ = b.ptz, sDIS = b.dis;
    const double sPSA = b.psa, sPCM = b.pcm, sPAS = b.pas, sPDS = b.pds;
    // The extrinsic parts are products of this surface's third-order values with the sums in front
    // of it. They vanish at the first surface after a clear, where those sums are still 0.
    ex[kSA5] = 1.5 * g * (CMA3 * sSA - SA3 * sPDS);
    ex[kCMA5] = h * ((4 * AST3 + PTZ3) * sSA + (5 * sCMA - 4 * sPDS) * CMA3 - (2 * sPTZ + 5 * sPAS) * SA3);
    ex[fifth_t(1)] = h * ((2 * AST3 + PTZ3) * sSA + 2 * (2 * sCMA - sPDS) * CMA3 - (4 * sPAS + sPTZ) * SA3);
    ex[fifth_t(2)] = g * ((4 * sCMA - sPDS) * AST3 + (sAST - 4 * sPAS - 2 * sPTZ) * CMA3 + DIS3 * sSA -
                          sPCM * SA3);
    ex[fifth_t(3)] = h * ((AST3 + PTZ3) * (2 * sCMA - sPDS) + (3 * sAST + sPTZ - 2 * sPAS) * CMA3 +
                          DIS3 * sSA - 3 * sPCM * SA3);
    ex[fifth_t(4)] = 2 * g * ((2 * AST3 + PTZ3) * sCMA + (sAST - 2 * sPAS) * CMA3 - sPCM * SA3);
    ex[fifth_t(5)] = h * ((sDIS - 2 * sPCM) * CMA3 + 2 * (sAST - sPAS) * AST3 + 3 * DIS3 * sCMA -
                          (sPAS + sPTZ) * (AST3 + PTZ3) - sPSA * SA3);
    ex[fifth_t(6)] = g * ((3 * AST3 + PTZ3) * (3 * sAST - sPAS + sPTZ) + 3 * DIS3 * sCMA -
                          (sAST + sPTZ) * AST3 + (sDIS - 8 * sPCM) * CMA3 - sPSA * SA3);
    ex[fifth_t(7)] = h * ((AST3 + PTZ3) * (3 * sAST - sPAS + sPTZ) + (sDIS - 4 * sPCM) * CMA3 +
                          (sAST + sPTZ) * AST3 + DIS3 * sCMA - sPSA * SA3);
    ex[fifth_t(8)] = (g / 4) * (2 * (sDIS - 2 * sPCM) * AST3 + (4 * sAST + sPTZ) * DIS3 - sPCM * PTZ3 -
                                2 * CMA3 * sPSA);
    ex[fifth_t(9)] = (g / 4) * (2 * (sDIS + sPCM) * AST3 + (4 * sDIS - sPCM) * PTZ3 +
                                (sPTZ - 2 * sAST) * DIS3 - 2 * CMA3 * sPSA);
    ex[fifth_t(10)] = h * (3 * sDIS * DIS3 - (3 * AST3 + PTZ3) * sPSA);
    ex[fifth_t(11)] = 0.0;

    // Aspheric additions go into the intrinsic parts.
    const bool aspheric = conic_or_asphere(rec);
    const double kc = rec.conic;
    const double A6 = asphere_term(rec, 3), A8 = asphere_term(rec, 4);
    const double y2 = y * y, yb2 = yb * yb;
    // Besides the sixth-power coefficient this holds the conic's own sixth-power departure from a
    // sphere, then subtracts a term in G. With conic -1, c = 0.1 and no coefficients, G is -0.001
    // and the bracket is -0.001 + 0.002, so G6 = 0.0075 * 0.001 = 7.5e-6.
    const double G6 = 12 * A6 + 0.75 * c * c * ((kc + 2) * kc * c * c * c - 2 * G);
    // Z is declared outside the block because the seventh-order additions use it again.
    double Z = 0.0;
    if (aspheric) {
        // These five products are the same additions that add_surface_sums makes to sa, to cma and
        // pds, to ast and pas, to dis and pcm, and to psa.
        const double w4 = y2 * y2 * W, w31 = y2 * y * yb * W, w22 = y2 * yb2 * W;
        const double w13 = yb2 * yb * y * W, w04 = yb2 * yb2 * W;
        const double e2 = D * G6, e3 = 2 * r - 1;
        const double e1 = 0.75 * ip + 0.5 * e3 * up;
        const double e5 = paraxial_div(H * r, np);
        Z = w4 * e1;
        const double e6 = y2 * y * W * e5;
        const double e9 = e6 / 2 + 2 * e1 * w31;
        const double e8 = 2 * e1 * w22 + yb * y2 * W * e5;
        const double e7 = 2 * e1 * w13 + 1.5 * yb2 * y * W * e5;
        const double e4 = w04 * e1 + yb2 * yb * W * e5;
        const double h1 = y * e2 - (3 * ip - 5 * up) * W * c / 4;
        const double e12 = ((up - i) * up + (3 * ip - up) * i) / 2;
        const double e11 = y * h1 + W * e12;
        const double v = 3 * ibp - ubp;
        const double e10 = 2 * yb * h1 + ((ubp - ib) * up + v * i) * W;
        const double e5c = yb2 * h1 + ((ubp - ib) * ubp + v * ib) * y * W / 2;
        const double e1c = y2 * y * e11;
        const double e13 = (y * e10 / 2 + yb * e11) * y2;
        const double e11b = y2 * e5c + yb2 * y * e11;
        const double e14 = 2 * e10 * yb * y2;
        const double e10b = (yb2 * e10 / 2 + yb * e5c) * y;
        // The additions have to be in place before the totals are formed below. CMA5 repeats the
        // addition of T1, just as its spherical part repeats i * s2.
        in[kSA5] += y * e1c + i * Z;
        in[fifth_t(1)] += i * e9 + y * e13;
        in[kCMA5] += yb * e1c + ib * Z + i * e9 + y * e13;
        in[fifth_t(2)] += 2 * (ib * e9 + yb * e13);
        in[fifth_t(3)] += i * e8 + y * e11b;
        in[fifth_t(4)] += 2 * i * e8 + y * e14;
        in[fifth_t(5)] += ib * e8 + yb * e11b;
        in[fifth_t(7)] += i * e7 + y * e10b;
        in[fifth_t(6)] += 2 * (i * e7 + y * e10b) + 2 * ib * e8 + yb * e14;
        in[fifth_t(8)] += (ib * e7 + yb * e10b) / 2;
        in[fifth_t(9)] += i * e4 + y * yb2 * e5c - (ib * e7 + yb * e10b) / 2;
        in[fifth_t(10)] += ib * e4 + yb * yb2 * e5c;
        in[fifth_t(11)] += ((0.75 * ibp + 0.5 * e3 * ubp) * w4 - e6) * i +
                           (yb * W * e12 + (yb * e2 - (3 * ibp - 5 * ubp) * W * c / 4) * y2) * y2 * y;
    }
    // The totals do not depend on the listing mode, so p.fifth and fifth_sum are filled in the
    // parts and seventh modes as well.
    for (int j = 0; j < kFifthCount; ++j) f.total[j] = in[j] + ex[j];

    // Both sums are saved before this surface is added, because the seventh-order formula needs
    // what the surfaces in front have contributed.
    const double old_sa5 = p.fifth_sum[kSA5], old_t11 = p.fifth_sum[fifth_t(11)];
    for (int j = 0; j < kFifthCount; ++j) p.fifth_sum[j] += f.total[j];

    const int mode = p.listing_mode;
    if (mode == kParaxialListFifth && listed) fifth_rows(p, s, f.total);
    // The separate intrinsic and extrinsic sums grow in this mode alone; in the other modes they
    // stay as clear_aberration_sums left them.
    if (mode == kParaxialListFifthParts) {
        for (int j = 0; j < kFifthCount; ++j) {
            p.fifth_intrinsic_sum[j] += in[j];
            p.fifth_extrinsic_sum[j] += ex[j];
        }
        if (listed) {
            // Every surface after the first of the range stands apart from the one before.
            if (s > p.first_listed && !wrote_gap) out_end_line(p.output);
            fifth_part_rows(p, s, in, ex);
        }
    }
    if (mode == kParaxialListSeventh) {
        // The first term mixes the sums in front with the spherical parts s1 and s2, the second
        // belongs to the surface itself, and the third joins its third-order values to the saved
        // SA5 and T11 sums.
        double sa7 = h * (2 * sSA * (i * s2 + ib * s1) - 10 * sPDS * i * s1) +
                     (10 * a1 * a1 + paraxial_div((2 * up - 5 * u) * c * S * i, 8 * n)) * S * i * i +
                     h * (3 * SA3 * (h * sPDS * sPDS - old_t11) + h * (3 * AST3 + PTZ3) * sSA * sSA +
                          3 * CMA3 * (old_sa5 - g * sPDS * sSA));
        if (aspheric) {
            const double f1 = 2 * up + i, f2 = (r - 1) * r;
            const double Q = (4 * (ip + f1) * ip + i * ip + 3 * i * i - 10 * u * u) * r * up;
            const double R = ((2 * f2 + 1) * y2 * G + ((5 * f1 + ip) * ip + 4 * (i + u) * c * y) * c) * y;
            // The factor ((k + 3) k + 3) k equals (1 + k)^3 - 1, the conic's eighth-power
            // departure from a sphere. It is 0 for k = 0 and -1 for k = -1.
            const double P = ((((kc + 3) * kc + 3) * kc * c * c * c - 3 * G) * 5 * c * c - 12 * G6) * c * c -
                             6 * G * G * c;
            const double first = D * y2 * y2 * ((4 * ip + 3 * (2 * r - 1) * up) * y2 * G6 / 6 + (Q + R) * G / 8) * i;
            const double inner = G * G * y * i / 4 +
                                 ((5 * u + i) * G6 * y / 3 + ((5 * u + i) * i - (i - 5 * u) * u) * G * c / 8) * c +
                                 (16 * A8 + P / 8) * y2;
            const double second = (((Z + 2 * s1) * y2 * G + (G6 * y + (3 * u + i) * G * c / 4) * y2 * y * S * i) / 2 +
                                   inner * y2 * y2 * D * y) *
                                  y;
            sa7 += first + second;
        }
        f.sa7 = sa7;
        p.sa7_sum += sa7;
        if (listed) seventh_row(p, s, f.total, sa7);
    }
}

}  // namespace

// Only combines coefficients and changes no state, so it serves surface totals, intrinsic parts,
// extrinsic parts and sums alike. T11 appears in neither line; it is kept for the seventh-order
// value.
void fifth_order_columns(const double* v, double line1[6], double line2[6])
{
    auto T = [v](int k) { return v[fifth_t(k)]; };
    line1[0] = v[kSA5];
    line1[1] = T(1);
    line1[2] = T(3);
    line1[3] = T(5) + T(6) / 2;
    line1[4] = T(7);
    line1[5] = T(8) + T(9);
    line2[0] = v[kCMA5];
    line2[1] = T(2) + T(3);
    line2[2] = T(4);
    line2[3] = T(6) / 2;
    line2[4] = 5 * T(8) + T(9);
    line2[5] = T(10);
}

// Must run before the first surface, since add_surface_sums only adds to the sums. With the
// dispersions at 0, the next call takes the medium in front as free of dispersion.
void clear_aberration_sums(ParaxialWork& p)
{
    p.dispersion_primary = 0.0;
    p.dispersion_secondary = 0.0;
    p.chromatic = {};
    p.chromatic_sum = {};
    p.third = {};
    p.third_sum = {};
    p.third_sum_before = {};
    p.fifth = {};
    std::memset(p.fifth_sum, 0, sizeof p.fifth_sum);
    std::memset(p.fifth_intrinsic_sum, 0, sizeof p.fifth_intrinsic_sum);
    std::memset(p.fifth_extrinsic_sum, 0, sizeof p.fifth_extrinsic_sum);
    p.sa7_sum = 0.0;
}

// Works in stages and stops as soon as the mode needs no more. The dispersion behind the surface
// is left in p for the next call, so skipping a surface that changes the medium would falsify the
// one after it.
void add_surface_sums(ParaxialWork& p, int s, bool index_kept)
{
    const SurfaceRecord& rec = surface_table[s];
    const int mode = p.listing_mode;
    bool wrote_gap = false;
    // Row selection is asked for only while listing is on. wrote_gap tells higher_order that a
    // blank line already stands in front of the row, so that it does not add a second one.
    const bool listed = p.listing_on && paraxial_row_selected(&wrote_gap);

    // Chromatic values from the dispersions in front of and behind the surface.
    double P = p.dispersion_primary, Q = p.dispersion_secondary;
    // When the medium is kept, the dispersions in front are also those behind. Otherwise they are
    // read anew, and with fewer than three wavelengths they become 0, as there is nothing to take
    // differences of.
    if (!index_kept) {
        P = Q = 0.0;
        if (lens.wavelength_count >= 3) {
            int m = medium_surface(s);
            double n1 = paraxial_surface_index(m, 0), n2 = paraxial_surface_index(m, 1);
            double n3 = paraxial_surface_index(m, 2);
            // The middle index here is that of wavelength 1. Indices 1.50, 1.51 and 1.49 for
            // wavelengths 0, 1 and 2 with mirror_sign 1 give P = 0.02 and Q = 0.01.
            P = (n2 - n3) * p.mirror_sign;
            Q = (n2 - n1) * p.mirror_sign;
        }
    }
    const double r = p.index_ratio;
    // The dispersions in front must be read here, before the two lines below replace them.
    const double dP = p.dispersion_primary - r * P, dQ = p.dispersion_secondary - r * Q;
    p.dispersion_primary = P;
    p.dispersion_secondary = Q;
    const double y = p.axial_height, i = p.axial_incidence, ib = p.chief_incidence;
    ChromaticValues& cv = p.chromatic;
    cv.pac = i * y * dP;
    cv.plc = ib * y * dP;
    cv.sac = i * y * dQ;
    cv.slc = ib * y * dQ;
    p.chromatic_sum.pac += cv.pac;
    p.chromatic_sum.plc += cv.plc;
    p.chromatic_sum.sac += cv.sac;
    p.chromatic_sum.slc += cv.slc;
    if (mode == kParaxialListChromatic && listed) chromatic_row(p, s, cv);
    // This test and the one for higher_order compare modes by size, so the numeric order of the
    // mode constants is part of the logic.
    if (mode < kParaxialListThird) return;

    // Third-order and pupil values.
    const double u = p.axial_slope, up = p.axial_slope_after;
    const double yb = p.chief_height, ub = p.chief_slope, ubp = p.chief_slope_after;
    const double n = p.previous_index, rho = p.ratio_minus_one, c = p.surface_curvature;
    const double H = p.lagrange_invariant, X = H * rho;
    // S is built from the axial ray and Sb from the chief ray in the same way; swapping the rays'
    // roles turns the spherical formula into that of the pupil.
    const double S = (up + i) * y * rho * n;
    const double Sb = (ubp + ib) * yb * rho * n;
    ThirdOrderValues& t = p.third;
    t.sa = S * i * i;
    t.cma = S * i * ib;
    t.ast = S * ib * ib;
    t.ptz = paraxial_div(c * H * X, n);
    t.dis = (ub + ubp) * ib * X + ib * i * Sb;
    t.psa = ib * ib * Sb;
    t.pcm = ib * i * Sb;
    t.pas = i * i * Sb;
    t.pds = t.cma - (u + up) * i * X;
    double G = 0.0, W = 0.0;
    if (conic_or_asphere(rec)) {
        // This is eight times the fourth-power departure from a sphere; the conic contributes c^3
        // k / 8 to that departure. With c = 0.1, conic -1 and no coefficient, G = -0.001.
        G = 8 * asphere_term(rec, 2) + c * c * c * rec.conic;
        W = p.index_difference * G;
        const double y2 = y * y, yb2 = yb * yb;
        // The powers of y and yb add up to four in every term. The Petzval term gets no addition,
        // as it depends on the curvature and the indices but not on the asphere.
        t.sa += y2 * y2 * W;
        t.cma += y2 * y * yb * W;
        t.pds += y2 * y * yb * W;
        t.ast += y2 * yb2 * W;
        t.pas += y2 * yb2 * W;
        t.dis += y * yb2 * yb * W;
        t.pcm += y * yb2 * yb * W;
        t.psa += yb2 * yb2 * W;
    }
    // The copy has to be taken before the addition, because higher_order needs the sums without
    // this surface.
    p.third_sum_before = p.third_sum;
    add_into(p.third_sum, t);
    if (mode == kParaxialListThird && listed) third_row(p, s, t);
    if (mode == kParaxialListPupil && listed) pupil_row(p, s, t);
    if (mode >= kParaxialListFifthParts) higher_order(p, rec, S, W, G, s, listed, wrote_gap);
}

void write_sum_rows(ParaxialWork& p)
{
    // Without the image surface in the listed range no sum row is written, though the sums
    // themselves are complete.
    if (lens.image_surface < p.first_listed || lens.image_surface > p.last_listed) return;
    switch (p.listing_mode) {
    case kParaxialListChromatic:
        chromatic_row(p, -1, p.chromatic_sum);
        break;
    case kParaxialListThird:
        third_row(p, -1, p.third_sum);
        break;
    case kParaxialListPupil:
        pupil_row(p, -1, p.third_sum);
        break;
    case kParaxialListFifthParts:
        fifth_part_rows(p, -1, p.fifth_intrinsic_sum, p.fifth_extrinsic_sum);
        break;
    case kParaxialListFifth:
        fifth_rows(p, -1, p.fifth_sum);
        break;
    case kParaxialListSeventh:
        seventh_row(p, -1, p.fifth_sum, p.sa7_sum);
        break;
    default:
        break;
    }
}

}  // namespace vr
