// Neville polynomial interpolation and the program's cubic interpolation table.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "framework/command/numeric_library.h"
#include "framework/command/runtime_basics.h"

namespace vr {

namespace {

constexpr int kBadTable = -193;
constexpr int kNoTable = -194;

// The one table of the program: abscissae X, ordinates A, coefficients B, C, D of the cubic
// A + B t + C t^2 + D t^3 on each interval, t measured from its left end.
struct CubicTable {
    int intervals = 0;  // K; 0 = no table
    double* x = nullptr;
    double* a = nullptr;
    double* b = nullptr;
    double* c = nullptr;
    double* d = nullptr;
    int capacity = 0;
    int search_start = 0;
};
CubicTable table;

void discard_table()
{
    for (double** p : {&table.x, &table.a, &table.b, &table.c, &table.d}) {
        free_memory(*p);
        *p = nullptr;
    }
    table.capacity = 0;
    table.intervals = 0;
    table.search_start = 0;
}

double* doubles(int n)
{
    return static_cast<double*>(alloc_array(static_cast<std::size_t>(n), sizeof(double)));
}

}  // namespace

int polynomial_interpolate(const double* xa, const double* ya, int n, double x, double* y)
{
    if (n < 2)
        return -1;
    double* c = doubles(2 * n);
    if (!c)
        return kOutOfMemory;
    double* d = c + n;
    int left = 0;  // the start point, then the left end of the points used so far
    double dif = std::fabs(x - xa[0]);
    for (int i = 0; i < n; ++i) {
        const double dift = std::fabs(x - xa[i]);
        if (dift < dif) {
            left = i;
            dif = dift;
        }
        c[i] = d[i] = ya[i];
    }
    double value = ya[left];
    for (int m = 1; m < n; ++m) {
        for (int i = 0; i < n - m; ++i) {
            const double ho = xa[i] - x, hp = xa[i + m] - x;
            const double den = ho - hp;
            if (den == 0.0) {
                free_memory(c);
                return -1;
            }
            const double w = (c[i + 1] - d[i]) / den;
            d[i] = hp * w;
            c[i] = ho * w;
        }
        // Extend the range of points used by one: rightwards (c) while that keeps the range
        // centred on the start point, else leftwards (d).
        if (2 * left < n - m) {
            value += c[left];
        } else {
            --left;
            value += d[left];
        }
    }
    free_memory(c);
    *y = value;
    return 0;
}

int build_interpolation_table(const double* x, const double* y, int n)
{
    if (n < 2) {
        discard_table();  // a failed build never leaves the previous table behind
        return kBadTable;
    }
    if (n > table.capacity) {
        discard_table();
        table.x = doubles(n);
        table.a = doubles(n);
        table.b = doubles(n);
        table.c = doubles(n);
        table.d = doubles(n);
        if (!table.x || !table.a || !table.b || !table.c || !table.d) {
            discard_table();
            return kOutOfMemory;
        }
        table.capacity = n;
    }
    double* work = doubles(7 * n);
    if (!work) {
        discard_table();
        return kOutOfMemory;
    }
    double* h = work;
    double* s = h + n;
    double* e = s + n;
    double* p = e + n;
    double* r = p + n;
    double* q = r + n;
    double* g = q + n;

    std::memcpy(table.x, x, static_cast<std::size_t>(n) * sizeof(double));
    std::memcpy(table.a, y, static_cast<std::size_t>(n) * sizeof(double));
    const int k = n - 1;
    for (int i = 0; i < k; ++i) {
        h[i] = x[i + 1] - x[i];
        if (!(h[i] > 0.0)) {
            free_memory(work);
            discard_table();
            return kBadTable;
        }
        s[i] = (y[i + 1] - y[i]) / h[i];
    }
    double* B = table.b;
    double* C = table.c;
    double* D = table.d;
    if (k == 1) {
        B[0] = s[0];
        C[0] = D[0] = 0.0;
    } else if (k == 2) {
        C[1] = (s[1] - s[0]) / (h[0] + h[1]);
        C[0] = C[1];
        B[0] = s[0] - h[0] * C[0];
        B[1] = s[0] + h[0] * C[0];
        D[0] = D[1] = 0.0;
    } else {
        // C[i], half the second derivative at x[i], from the tridiagonal system
        // p[i] C[i-1] + C[i] + e[i] C[i+1] = r[i]; the end rows continue the trend of the
        // third derivative of the neighbouring intervals.
        for (int i = 1; i < k; ++i) {
            e[i] = 0.5 * h[i] / (h[i - 1] + h[i]);
            p[i] = 0.5 - e[i];
            r[i] = 1.5 * (s[i] - s[i - 1]) / (h[i - 1] + h[i]);
        }
        p[0] = 0.0;
        e[0] = -1.0;
        r[0] = -2.0 * h[0] * (r[2] - r[1]) / (h[0] + h[1] + h[2]);
        p[k] = -1.0;
        e[k] = 0.0;
        r[k] = 2.0 * h[k - 1] * (r[k - 1] - r[k - 2]) / (h[k - 3] + h[k - 2] + h[k - 1]);
        q[k] = 1.0;
        g[k] = r[k];
        for (int i = k - 1; i >= 0; --i) {
            q[i] = 1.0 / (1.0 - p[i + 1] * q[i + 1] * e[i]);
            g[i] = r[i] - q[i + 1] * e[i] * g[i + 1];
        }
        C[0] = g[0] * q[0];
        for (int j = 1; j <= k; ++j)
            C[j] = (g[j] - C[j - 1] * p[j]) * q[j];
        for (int j = 0; j < k; ++j) {
            B[j] = s[j] - (2.0 * C[j] + C[j + 1]) * h[j] / 3.0;
            D[j] = (C[j + 1] - C[j]) / (3.0 * h[j]);
        }
    }
    free_memory(work);
    table.intervals = k;
    table.search_start = 0;
    return 0;
}

int table_interpolate(double x, double* value, double* slope)
{
    const int k = table.intervals;
    if (k == 0)
        return kNoTable;
    if (x < table.x[0]) {
        *value = table.a[0];
        *slope = 0.0;
        return 0;
    }
    int i = table.search_start;
    if (x < table.x[i])
        i = 0;
    while (i < k && x > table.x[i + 1])
        ++i;
    table.search_start = i;
    if (i == k) {
        *value = table.a[k];
        *slope = 0.0;
        return 0;
    }
    const double t = x - table.x[i];
    *value = ((table.d[i] * t + table.c[i]) * t + table.b[i]) * t + table.a[i];
    *slope = (3.0 * table.d[i] * t + 2.0 * table.c[i]) * t + table.b[i];
    return 0;
}

}  // namespace vr
