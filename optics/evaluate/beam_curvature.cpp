// The complex curvature matrix Q of an astigmatic Gaussian beam: built from the command's input,
// carried to each surface by the 4 x 4 transfer matrix (the reduced law Q n = (C + D n0 Q0)
// (A + B n0 Q0)^-1 in the form that needs B^-1), and read back as principal beam radii,
// wavefront radii, orientations and waists. For one principal direction with beam radius w and
// wavefront radius R the diagonal value is Z = -1/R - i lambda'/w^2, lambda' = lambda/(pi n)
// in lens units (times M squared).
#include <cmath>

#include "optics/evaluate/astigmatic_beam.h"
#include "optics/lens/lens_data.h"

namespace vr {

AstigmaticBeamRun beam_run;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = 0.017453292519943295;
constexpr double kHalfAngleDegrees = 28.64788975654116;  // 90 / pi
constexpr double k45Form = 1e10;

double units() { return lens.lens_units > 0 ? lens.lens_units : 1.0; }

// lambda in lens units over the index, times M squared when it is not 1.
double reduced_wavelength(double n)
{
    double l = beam_run.lambda_um * 0.001 / (units() * n);
    if (std::fabs(beam_run.m2 - 1.0) > 1e-40) l *= beam_run.m2;
    return l;
}

Complex diagonal_value(double w, double R, double n)
{
    const double curvature = std::fabs(R) <= 1e-40 ? 0.0 : -1.0 / R;
    return Complex(curvature, -reduced_wavelength(n) / kPi / (w * w));
}

bool plus_minus_45(const Complex& T) { return std::fabs(T.real()) >= k45Form; }

// The eigenvalues of the state's Q (in the +-45 degree form the state holds them).
void eigenvalues(const BeamCurvatureState& s, Complex* lx, Complex* ly)
{
    if (plus_minus_45(s.T)) {
        *lx = s.first;
        *ly = s.second;
        return;
    }
    Complex root = std::sqrt(1.0 + s.T * s.T);
    if (std::abs(1.0 + s.T * s.T) <= 1e-40) root = 1.0;
    const Complex mean = (s.q_xx + s.q_yy) * 0.5, half = (s.q_xx - s.q_yy) * root * 0.5;
    *lx = mean + half;
    *ly = mean - half;
}

struct Blocks {
    double A[2][2], B[2][2], C[2][2], D[2][2];
};

Blocks blocks_of(const double m[4][4])
{
    Blocks b;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            b.A[i][j] = m[i][j];
            b.B[i][j] = m[i][j + 2];
            b.C[i][j] = m[i + 2][j];
            b.D[i][j] = m[i + 2][j + 2];
        }
    return b;
}

double det_b(const double m[4][4]) { return m[1][3] * m[0][2] - m[0][3] * m[1][2]; }

// Q at the surface from the start (or previous) matrix q0 scaled by n_scale, through blocks b:
// P = n_scale Q0 + B^-1 A, Q n = D B^-1 - B^-T P^-1 B^-1, both symmetrised.
void apply_blocks(const Blocks& b, double n_scale, Complex q0xx, Complex q0yy, Complex q0xy, double n,
                  BeamCurvatureState* out)
{
    const double det = b.B[0][0] * b.B[1][1] - b.B[0][1] * b.B[1][0];
    const double Bi[2][2] = {{b.B[1][1] / det, -b.B[0][1] / det}, {-b.B[1][0] / det, b.B[0][0] / det}};
    double BA[2][2], DB[2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            BA[i][j] = Bi[i][0] * b.A[0][j] + Bi[i][1] * b.A[1][j];
            DB[i][j] = b.D[i][0] * Bi[0][j] + b.D[i][1] * Bi[1][j];
        }
    const Complex Pxx = n_scale * q0xx + BA[0][0], Pyy = n_scale * q0yy + BA[1][1];
    const Complex Pxy = n_scale * q0xy + 0.5 * (BA[0][1] + BA[1][0]);
    const Complex detP = Pxx * Pyy - Pxy * Pxy;
    // P^-1 and B^-T P^-1 B^-1.
    const Complex Pi[2][2] = {{Pyy / detP, -Pxy / detP}, {-Pxy / detP, Pxx / detP}};
    Complex PB[2][2], K[2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) PB[i][j] = Pi[i][0] * Bi[0][j] + Pi[i][1] * Bi[1][j];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) K[i][j] = Bi[0][i] * PB[0][j] + Bi[1][i] * PB[1][j];
    const Complex nxx = DB[0][0] - K[0][0], nyy = DB[1][1] - K[1][1];
    const Complex nxy = 0.5 * (DB[0][1] + DB[1][0]) - 0.5 * (K[0][1] + K[1][0]);
    const Complex X = 4.0 * n * detP * (nyy - nxx), Y = 4.0 * n * detP * (2.0 * nxy);
    BeamCurvatureState s;
    s.q_xx = nxx / n;
    s.q_yy = nyy / n;
    s.q_xy = nxy / n;
    s.index = n;
    s.first = s.q_xx;
    s.second = s.q_yy;
    if (std::abs(X) > 1e-20) {
        Complex T = Y / X;
        // Angles below a fraction of a degree are noise of the difference quotients.
        if (std::fabs(T.real()) < 0.005) T.real(0.0);
        if (std::fabs(T.imag()) < 0.005) T.imag(0.0);
        s.T = T;
    } else if (std::abs(Y) < 1e-20) {
        s.T = 0.0;
    } else if (Y.real() >= 0) {
        s.T = k45Form;
        s.first = s.q_xx + s.q_xy;
        s.second = s.q_xx - s.q_xy;
    } else {
        s.T = -k45Form;
        s.first = s.q_xx - s.q_xy;
        s.second = s.q_xx + s.q_xy;
    }
    Complex lx, ly;
    eigenvalues(s, &lx, &ly);
    s.difference = ly - lx;
    *out = s;
}

// The inverse of a 4 x 4 matrix by Gauss-Jordan elimination with partial pivoting; false when
// it is singular.
bool invert4(const double m[4][4], double inv[4][4])
{
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j) a[i][j] = j < 4 ? m[i][j] : (j - 4 == i ? 1.0 : 0.0);
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        if (!(std::fabs(a[p][c]) > 1e-300)) return false;
        if (p != c)
            for (int j = 0; j < 8; ++j) std::swap(a[p][j], a[c][j]);
        const double d = a[c][c];
        for (int j = 0; j < 8; ++j) a[c][j] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = a[r][c];
            if (f == 0) continue;
            for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
        }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) inv[i][j] = a[i][j + 4];
    return true;
}

// From the previous surface of the same mode, when the whole transfer has a singular B block
// (the surface lies at an image of the start). The previous state is divided by the index of
// its own medium, which scales it back.
int propagate_relative(int mode, double n, BeamCurvatureState* out)
{
    const double (*prev)[4] = mode == 0 ? beam_run.previous_footprint : beam_run.previous_section;
    const BeamCurvatureState& s = mode == 0 ? beam_run.footprint : beam_run.section;
    double inv[4][4], rel[4][4];
    if (!invert4(prev, inv)) return 1;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double v = 0;
            for (int k = 0; k < 4; ++k) v += beam_run.matrix[i][k] * inv[k][j];
            rel[i][j] = v;
        }
    if (std::fabs(det_b(rel)) < 1e-10) return 1;
    apply_blocks(blocks_of(rel), s.index, s.q_xx, s.q_yy, s.q_xy, n, out);
    return 0;
}

}  // namespace

int init_beam_curvature(double w1, double R1, double w2, double R2, double theta_degrees, double m2,
                        double* waist1, double* distance1, double* waist2, double* distance2,
                        bool object_at_infinity, double start_distance)
{
    AstigmaticBeamRun& r = beam_run;
    r.m2 = m2;
    const double n0 = r.n0;
    const double theta = theta_degrees * kDegree;
    const double c2 = std::cos(theta) * std::cos(theta), s2 = std::sin(theta) * std::sin(theta);
    Complex Z1 = diagonal_value(w1, R1, n0), Z2 = diagonal_value(w2, R2, n0);
    const double two = 2.0 * theta;
    bool form45 = false;
    if (std::fabs(std::fabs(two) - kPi / 2) <= 1e-12) {
        form45 = true;
        r.start_T = two >= 0 ? -k45Form : k45Form;
    } else {
        r.start_T = -std::tan(two);
    }
    // The start waists, at the plane the input describes.
    const double lp = reduced_wavelength(n0) / kPi;
    const double w[2] = {w1, w2}, R[2] = {R1, R2};
    double* waist[2] = {waist1, waist2};
    double* dist[2] = {distance1, distance2};
    for (int i = 0; i < 2; ++i) {
        const double c = std::fabs(R[i]) <= 1e-40 ? 0.0 : -1.0 / R[i];
        const double a = lp / (w[i] * w[i]);
        const double radicand = lp * a / (c * c + a * a);
        *waist[i] = radicand < 0 ? 0.0 : std::sqrt(radicand);
        *dist[i] = -c / (c * c + a * a);
    }
    if (object_at_infinity) {
        // Carried back from surface 1 to the temporary object point, start_distance in front.
        const double l2 = reduced_wavelength(n0);
        const double k = kPi / l2;
        Complex* Z[2] = {&Z1, &Z2};
        for (int i = 0; i < 2; ++i) {
            const double curv = Z[i]->real();  // -1/R: the curvature of the diverging sign
            const double t = k * w[i] * w[i] * curv;
            const double W2 = w[i] * w[i] / (t * t + 1.0);
            const double u = std::pow(kPi * w[i] * w[i], 2) * curv;
            const double z = u / (u * curv + l2 * l2) - start_distance;
            const double rr = z * l2 / (W2 * kPi);
            const double wp = std::sqrt((rr * rr + 1.0) * W2);
            const double rinv = std::fabs(rr) < 1e-40 ? 0.0 : 1.0 / rr;
            const double divisor = (rinv * rinv + 1.0) * z;
            const double cp = std::fabs(divisor) <= 1e-40 ? 0.0 : 1.0 / divisor;
            *Z[i] = Complex(cp, -(l2 / kPi) / (wp * wp));
        }
    }
    r.start_yy = c2 * Z1 + s2 * Z2;
    r.start_xx = s2 * Z1 + c2 * Z2;
    // 2 q_xy = sin 2 theta (Z2 - Z1); in the +-45 degree form it is the difference itself.
    r.start_xy = 0.5 * std::sin(two) * (Z2 - Z1);
    r.start_difference = form45 ? (two >= 0 ? Z2 - Z1 : Z1 - Z2) : Complex(0.0);
    BeamCurvatureState s;
    s.first = r.start_xx;
    s.second = r.start_yy;
    s.T = r.start_T;
    s.q_xx = r.start_xx;
    s.q_yy = r.start_yy;
    s.q_xy = r.start_xy;
    s.index = n0;
    s.difference = Z1 - Z2;
    r.footprint = r.section = s;
    return 0;
}

int propagate_beam_curvature(int mode, double n, BeamCurvatureState* out)
{
    const AstigmaticBeamRun& r = beam_run;
    if (std::fabs(det_b(r.matrix)) < 1e-10) return propagate_relative(mode, n, out);
    const Complex xy2 = std::fabs(r.start_T.real()) >= k45Form ? r.start_difference : r.start_T * (r.start_yy - r.start_xx);
    apply_blocks(blocks_of(r.matrix), r.n0, r.start_xx, r.start_yy, 0.5 * xy2, n, out);
    return 0;
}

int beam_size_at_surface(double n, double* radius_x, double* radius_y, double* angle)
{
    BeamCurvatureState q = beam_run.footprint;
    const int result = propagate_beam_curvature(0, n, &q);
    beam_run.footprint = q;
    const double l2 = reduced_wavelength(n);
    double ex, ey;
    const Complex sum = q.q_xx + q.q_yy, diff = q.q_yy - q.q_xx;
    if (plus_minus_45(q.T)) {
        *angle = q.T.real() > 0 ? 45.0 : -45.0;
        ex = -q.first.imag();
        ey = -q.second.imag();
    } else {
        const double dI = diff.imag(), N = -(diff * q.T).imag();
        if (std::fabs(dI) >= 1e-10 || std::fabs(N) <= 1e-10) {
            const bool negligible = std::fabs(N) <= 1e-10;
            *angle = negligible ? 0.0 : std::atan(N / dI) * kHalfAngleDegrees;
            const double S = negligible ? dI : dI * std::sqrt(1.0 + (N / dI) * (N / dI));
            ex = (S - sum.imag()) / 2.0;
            ey = (-sum.imag() - S) / 2.0;
        } else {
            const double sigma = N >= 0 ? -1.0 : 1.0;
            *angle = N >= 0 ? -45.0 : 45.0;
            const double dR = diff.real();
            ex = -(sum.imag() + sigma * dR * q.T.imag()) / 2.0;
            ey = -(sum.imag() - sigma * dR * q.T.imag()) / 2.0;
        }
    }
    *radius_x = ex > 0 ? std::sqrt(l2 / (kPi * ex)) : 0.0;
    *radius_y = ey > 0 ? std::sqrt(l2 / (kPi * ey)) : 0.0;
    return result;
}

int beam_wavefront_at_surface(double n, double* wavefront_x, double* wavefront_y, double* angle,
                              double* waist_x, double* distance_x, double* waist_y, double* distance_y)
{
    BeamCurvatureState q = beam_run.section;
    const int result = propagate_beam_curvature(1, n, &q);
    beam_run.section = q;
    const auto radius = [](double mu) { return std::fabs(mu) <= 1e-40 ? 0.0 : -1.0 / mu; };
    const Complex sum = q.q_xx + q.q_yy, diff = q.q_yy - q.q_xx;
    if (plus_minus_45(q.T)) {
        *angle = q.T.real() > 0 ? 45.0 : -45.0;
        *wavefront_x = radius(q.first.real());
        *wavefront_y = radius(q.second.real());
    } else {
        const double dR = diff.real(), N = -(diff * q.T).real();
        double mx, my;
        if (std::fabs(dR) < 1e-10 && std::fabs(N) > 1e-10) {
            const double sigma = N >= 0 ? -1.0 : 1.0;
            *angle = N >= 0 ? -45.0 : 45.0;
            const double dI = diff.imag();
            mx = (sum.real() - sigma * dI * q.T.imag()) / 2.0;
            my = (sum.real() + sigma * dI * q.T.imag()) / 2.0;
        } else {
            const bool negligible = std::fabs(N) <= 1e-10;
            *angle = negligible ? 0.0 : std::atan(N / dR) * kHalfAngleDegrees;
            const double S = negligible ? -dR : -dR * std::sqrt(1.0 + (N / dR) * (N / dR));
            mx = (sum.real() + S) / 2.0;
            my = (sum.real() - S) / 2.0;
        }
        *wavefront_x = radius(mx);
        *wavefront_y = radius(my);
    }
    if (std::fabs(q.T.imag()) >= 0.01) {
        *waist_x = *waist_y = -1.0;
        *distance_x = *distance_y = 0.0;
        return result;
    }
    const double l2 = reduced_wavelength(n);
    Complex lx, ly;
    eigenvalues(q, &lx, &ly);
    const auto waist = [&](const Complex& l, double* radius_out, double* distance_out) {
        const double sum2 = l.real() * l.real() + l.imag() * l.imag();
        const double g = sum2 > 0 ? 1.0 / sum2 : 0.0;
        const double radicand = l2 * g * (-l.imag()) * 0.3183098861837907;
        *radius_out = radicand < 0 ? 0.0 : std::sqrt(radicand);
        *distance_out = -g * l.real();
    };
    waist(lx, waist_x, distance_x);
    waist(ly, waist_y, distance_y);
    return result;
}

}  // namespace vr
