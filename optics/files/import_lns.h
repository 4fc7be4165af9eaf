// The ".len"/".lns" reader and its dictionary (context letter 'K'), and what the numeric ".dat"
// form of the same family shares with it: the held header values and the post-processing that
// turns them into aperture and field data, global coordinates and intersection flags.
//
// Each surface record names its surface first; the thickness and the glass of a record belong
// to the space in front of it, that is to the surface before.
#pragma once
#include <string>
#include <vector>

#include "optics/files/import_frame.h"

namespace vr {

extern const ImportFormat lns_import_format;

// Handler entry 264: every keyword of the dictionary, told apart by its command row.
int import_lns_keywords();

// ".dat" files to the numeric reader, ".len" and ".lns" files to the keyword reader; the result
// of the post-processing, or a failure (-9998 after a reported error).
int import_len_lns_dat(const std::string& path);
// The keyword reader over text in memory (lns: the ".lns" rule for the field), with its
// post-processing; for tests and the fuzz target.
int import_lns_text(const std::string& text, bool lns);

// Values held while the family is read (zeroed by each of its readers at the start).
struct LnsHeld {
    double value_a = 0;  // non-zero: a finite object (object NA = value_a x value_b)
    double value_b = 0;
    double value_c = 0;
    double defocus = 0;
    std::vector<double> first_field;  // row 1050's values, kept for row 1051
    bool first_field_kept = false;
    int configuration_count = 1;
    int configuration = 1;
    bool lns_file = false;
    std::vector<bool> markers;  // global-coordinate markers by surface
    // The two values of the "RAY" line (or the last line of a ".dat" file).
    bool ray_given = false;
    double ray_p = 0, ray_q = 0;
};
extern LnsHeld lns_held;

// Resets the held values at the start of a reader of the family.
void lns_reset_held(bool lns_file);
// Surface s's global-coordinate marker.
void lns_set_marker(int s);
// The field of the value of largest magnitude (an angle without a finite object, else an
// object height).
void lns_assign_field(const std::vector<double>& values);
// Glass name of a record for the surface before surface s (the rules of the glass keyword):
// catalog glass, or a table glass named after the name and s with the given indices.
void lns_glass_for_previous(int s, const std::string& name, const std::vector<double>& indices,
                            const std::vector<bool>& given);
// The end of a reader of the family (after the lens entry ended): check marks of the stop and
// the image, the defocus note.
void lns_reader_end();
// The post-processing; 0, -10 (memory) or -9998 (the lens table is full).
int finish_lns_import(bool flag, double p, double q);

// Command rows of the dictionary.
enum : int {
    kLnsValueA = 1040, kLnsValueB = 1041, kLnsValueB2 = 1042, kLnsNa = 1043, kLnsBeam = 1044,
    kLnsValueC = 1045, kLnsStop = 1046, kLnsDefocus = 1047, kLnsWavelengths = 1048, kLnsWeights = 1049,
    kLnsField = 1050, kLnsField2 = 1051, kLnsSurface = 1052, kLnsShape = 1053, kLnsThickness = 1054,
    kLnsGlass = 1055, kLnsCoordinates = 1056, kLnsAsphere = 1057, kLnsAsphereArray = 1058,
    kLnsToricZero = 1059, kLnsToric = 1060, kLnsRectangle = 1061, kLnsObscuration = 1062,
    kLnsApertureDecenter = 1063, kLnsConfigurations = 1064, kLnsConfiguration = 1065, kLnsSilent = 1066,
    kLnsFrequency = 1067
};

}  // namespace vr
