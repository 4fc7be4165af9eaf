// Scaling a lens, or a range of its surfaces, by a factor, or to a target focal length,
// Gaussian image height or f-number. Curvatures are divided and lengths multiplied by the
// factor; higher-order coefficients by the power of length their term carries; the aperture and
// field specifications follow. A partial range tied by solves or pickups to surfaces before it
// is refused.
#pragma once

#include "optics/trace/paraxial_output.h"

namespace vr {

enum : int {  // what is scaled
    kScaleFocalLength = 0,
    kScaleImageHeight = 1,
    kScaleFNumber = 2,
    kScaleSurfaces = 3,
};

constexpr int kRowScaleEfl = 322;        // the short form: TO or BY the focal length
constexpr int kScaleRefused = -1979;     // the range cannot be scaled
constexpr int kScaleValueZero = -1980;   // a scale value of 0
constexpr int kScaleNotFinite = -1983;   // a factor that is NaN or infinite

// Scales the drawing's ray start and end distances when the drawing subsystem is present.

// 0 when surfaces first..last can be scaled with `kind`, else -1979.
int check_scale_range(int first, int last, int kind);

// mode 0 = TO (factor in: the target, out: the factor applied), positive = BY, negative = the
// surfaces only (the lens-wide specifications stay). TO reads the last paraxial trace. A factor
// that comes out NaN, infinite or 0 (a lens without a focus, an image height of 0) changes
// nothing: -1983, else 0.
int scale_surfaces(int first, int last, double* factor, int mode);
int scale_field(double* factor, int mode);
void scale_aperture(double* factor, int mode);  // hands back 1/f, the factor of the f-number

// The scale-lens command body with the running command's argument values. Row 322: argument 0
// TO (0) or BY, the value in argument 2 (TO) or 1 (BY). Other rows: 0 kind, 1 TO (0) or BY,
// 2 and 3 the surface range (kind 3), 4 the value. Returns 0, -1979, -1980, -1983 (a value or
// factor that is not a finite number; the lens stays as it was), or -9998 after a
// lens-setup failure (formatted with the surface lens setup stopped at).
int scale_lens_run(int row, const double* args, int count, ParaxialOutput* out);

}  // namespace vr
