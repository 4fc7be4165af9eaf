// The reader of other lens files and its dictionary (context letter 'G'): the file's "LENS" line
// opens the lens, the next line is its title, and each surface ends with the line of the medium
// behind it (air or a glass with its indices), after which the import steps to the next surface.
// Mirrors are told by the signs of the indices: a reflection makes the indices after it change
// sign.
#pragma once
#include <string>

#include "optics/files/import_frame.h"

namespace vr {

extern const ImportFormat other_import_format;

// Handler entry 263: every keyword of the dictionary, told apart by its command row.
int import_other_keywords();

// The lens title, its saved copy and the first note line from a title line of a foreign file:
// at most 32 characters in the title (a longer text keeps 29 and "..."), 80 in the note.
void import_set_title(const std::string& text);

// The name a foreign glass name translates to through the translation list, or the name itself.
std::string import_translate_glass(const std::string& name);
// Tests put entries of their own in place of the installed (empty) list.
extern const char* (*import_translation_override)(const char* name);

// The five characters that may open the title line of the family.
constexpr const char kOtherTitleTag[] = "TITLE";

// Command rows of the dictionary.
enum : int {
    kOtherLens = 1009, kOtherWavelengths = 1010, kOtherObject = 1011, kOtherThickness = 1012,
    kOtherCurvature = 1013, kOtherRadius = 1014, kOtherAir = 1015, kOtherGlass = 1016,
    kOtherGlassSpecial = 1017, kOtherGlassTranslated = 1018, kOtherGlassOhara = 1019,
    kOtherGlassPlain = 1020, kOtherGlassHoya = 1021, kOtherGlassPlain2 = 1022, kOtherGlassPickup = 1023,
    kOtherCurvaturePickup = 1024, kOtherCurvaturePickupReversed = 1025, kOtherThicknessPickup = 1026,
    kOtherThicknessPickupReversed = 1027, kOtherAperture = 1028, kOtherStop = 1029, kOtherPy = 1030,
    kOtherPyc = 1031, kOtherPu = 1032, kOtherPuc = 1033, kOtherObscuration = 1037, kOtherAsphere = 1039
};

// The argument record whose list translates foreign glass names.
constexpr int kArgForeignGlassNames = 560;

}  // namespace vr
