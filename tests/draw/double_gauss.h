// The Double Gauss of tests/data/lenses/listings/ag_dblgauss.lis for the drawing tests.
#pragma once

namespace vr::test {

struct DoubleGaussRow {
    double radius, thickness, n1, n2, n3, aperture;
};
// Radii, thicknesses and the listing's indices at 656.3, 587.6 and 486.1 nm (0: plane, air).
// Semi-apertures of ours, inside every surface's sphere. Surface 6, the plane in air between
// the halves, is the stop.
inline constexpr DoubleGaussRow kDoubleGauss[11] = {
    {56.20238, 8.75, 1.618769, 1.622292, 1.630455, 29}, {152.28580, 0.5, 1, 1, 1, 28},
    {37.68262, 12.5, 1.604134, 1.607379, 1.614860, 24}, {0, 3.8, 1.598744, 1.603417, 1.614617, 22},
    {24.23130, 16.369445, 1, 1, 1, 17}, {0, 13.747957, 1, 1, 1, 16},
    {-28.37731, 3.8, 1.598744, 1.603417, 1.614617, 16}, {0, 11.0, 1.617271, 1.620408, 1.627559, 19},
    {-37.92546, 0.5, 1, 1, 1, 19}, {177.41176, 7.0, 1.617271, 1.620408, 1.627559, 21},
    {-79.41143, 61.487536, 1, 1, 1, 21},
};

}  // namespace vr::test
