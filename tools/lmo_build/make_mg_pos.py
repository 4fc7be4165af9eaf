#!/usr/bin/env python3
"""Writes data/lmo/mg_pos.src, the source of the shipped stock catalog "mg_pos".

Every part is computed here from textbook formulas, so each number can be made again:
  - N-BK7 singlets from the thick-lens lensmaker's equation
      1/f = (n - 1) (1/R1 - 1/R2 + (n - 1) d / (n R1 R2)),
    plano-convex (R2 plane: R1 = f (n - 1)) and equiconvex (R1 = -R2, the quadratic solved);
  - cemented achromats from the thin-lens condition phi1/V1 + phi2/V2 = 0 with
    phi1 + phi2 = 1/f, an equiconvex crown and the flint's rear radius from its power;
  - element groups of two plano-convex singlets, curved sides facing, 1 mm apart.
The focal lengths written to the index are not these design values: lmo_build traces each part
with the program's paraxial code. Indices are the catalogs' nd and vd.
Run: python3 tools/lmo_build/make_mg_pos.py > data/lmo/mg_pos.src
"""
import math

GLASS = {"N-BK7": (1.516800, 64.17), "N-SF5": (1.672710, 32.25), "BAF10": (1.670030, 47.05),
         "SF5": (1.672700, 32.21)}


def r(x):
    return "%.4f" % x


def plano_convex(f, d):
    n = GLASS["N-BK7"][0]
    return f * (n - 1)


def equiconvex(f, d):
    # 1/f = (n-1)(2/R - (n-1) d / (n R^2)): R^2 - 2 (n-1) f R + (n-1)^2 d f / n = 0, larger root.
    n = GLASS["N-BK7"][0]
    b = 2 * (n - 1) * f
    c = (n - 1) ** 2 * d * f / n
    return (b + math.sqrt(b * b - 4 * c)) / 2


def achromat(f, crown, flint):
    n1, v1 = GLASS[crown]
    n2, v2 = GLASS[flint]
    phi = 1.0 / f
    phi1 = phi * v1 / (v1 - v2)
    phi2 = -phi * v2 / (v1 - v2)
    r1 = 2 * (n1 - 1) / phi1
    r2 = -r1
    r3 = 1.0 / (1.0 / r2 - phi2 / (n2 - 1))
    return r1, r2, r3


out = []
w = out.append
w("# The stock lens catalog \"mg_pos\": positive lenses, computed by tools/lmo_build/make_mg_pos.py.")
w("# type CODE \"family text\"; part NAME TYPE DIAMETER (mm), then the part's lens commands")
w("# (millimetres, each ended by ';', NXT between surfaces), then end.")
w("type PCX \"Plano-convex singlets, N-BK7\"")
w("type BCX \"Equiconvex singlets, N-BK7\"")
w("type AC \"Cemented achromats\"")
w("type EAC \"Achromats of older glasses\"")
w("type G \"Groups of two singlets\"")
w("type ASP \"Aspheric singlets, N-BK7\"")
w("type SIL \"Single surfaces\"")
w("")

for f, dia in [(10, 6), (25, 12.7), (50, 25.4), (100, 25.4), (250, 50), (1000, 50)]:
    d = max(2.0, round(dia / 5, 1))
    w("part PCX%04d 1 %g" % (f, dia))
    w("  RD %s; TH %g; GLA N-BK7;" % (r(plano_convex(f, d)), d))
    w("  NXT; RD 0;")
    w("end")
for f, dia in [(20, 10), (50, 25.4), (200, 40)]:
    d = max(2.0, round(dia / 5, 1))
    R = equiconvex(f, d)
    w("part BCX%04d 1 %g" % (f, dia))
    w("  RD %s; TH %g; GLA N-BK7;" % (r(R), d))
    w("  NXT; RD %s;" % r(-R))
    w("end")
for f, dia in [(50, 12.7), (100, 25.4), (300, 50)]:
    r1, r2, r3 = achromat(f, "N-BK7", "N-SF5")
    d1, d2 = round(dia / 4, 1), round(dia / 8, 1)
    w("part AC%04d 2 %g" % (f, dia))
    w("  RD %s; TH %g; GLA N-BK7;" % (r(r1), d1))
    w("  NXT; RD %s; TH %g; GLA N-SF5;" % (r(r2), d2))
    w("  NXT; RD %s;" % r(r3))
    w("end")
# An old part: its flint is written by its obsolete name, which insertion replaces by SF5.
r1, r2, r3 = achromat(80, "BAF10", "SF5")
w("part EAC080 2 20")
w("  RD %s; TH 5; GLA BaF10;" % r(r1))
w("  NXT; RD %s; TH 2.5; GLA FD5;" % r(r2))
w("  NXT; RD %s;" % r(r3))
w("end")
# Two plano-convex singlets, curved sides facing, 1 mm apart: f about half of one.
R = plano_convex(100, 5)
w("part G050 3 25.4")
w("  RD 0; TH 5; GLA N-BK7;")
w("  NXT; RD %s; TH 1; AIR;" % r(-R))
w("  NXT; RD %s; TH 5; GLA N-BK7;" % r(R))
w("  NXT; RD 0;")
w("end")
# A plano-convex singlet whose curved side is an even asphere (conic and an r^4 term).
R = plano_convex(40, 8)
w("part ASP040 1 25")
w("  RD %s; CC -1.0; ASP ASR 8; AS2 -1.5e-7; TH 8; GLA N-BK7;" % r(R))
w("  NXT; RD 0;")
w("end")
# One surface: a hemisphere's curved side, the glass continuing into the lens behind it.
w("part SIL020 1 10")
w("  RD 10.3360; NOT \"Hemisphere, curved side\"; GLA N-BK7;")
w("end")
# The longest name a catalog part may have.
d = 3.0
w("part PCX0040LT 1 12.7")
w("  RD %s; TH %g; GLA N-BK7;" % (r(plano_convex(40, d)), d))
w("  NXT; RD 0;")
w("end")
print("\n".join(out))
