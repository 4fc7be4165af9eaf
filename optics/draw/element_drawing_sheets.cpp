// The element drawing sheets: the element sheet (one element's drawing data beside its geometry),
// the surface sheet (the left or the right surface's specification) and the defaults sheet (what
// a new drawing takes). The three share one numbering of fields and one set of field services;
// each keeps a revert copy of the lens, so Escape undoes what it changed, and the element
// sheet's normal close draws the element.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/command/argument_acquisition.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "framework/windows/sheet_cells.h"
#include "framework/windows/spreadsheet.h"
#include "optics/draw/element_drawing.h"
#include "optics/draw/element_drawing_sheets.h"
#include "optics/files/revert_copies.h"
#include "optics/lens/data_command_support.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_setup.h"
#include "optics/optimize/optimization_sheets.h"

namespace vr {

namespace {

// Each bit is raised at its sheet's open event and cleared only by a close that really ends the
// sheet, so it stays set while another sheet covers this one. The surface sheet raises no bit
// here.
constexpr int kBitElementSheet = 65, kBitDefaultsSheet = 64;
// Each sheet passes its own number to the calls that check, restore or delete its revert copy. The
// numbers must differ, because the surface and defaults sheets can be opened from the element
// sheet while its copy is still held.
constexpr int kMsgElementRevert = -1505, kMsgSurfaceRevert = -1506, kMsgDefaultsRevert = -1504;
constexpr int kMsgDiameterGrew = -935, kMsgDeleteDrawing = -936, kMsgNothingDeleted = -512;
constexpr int kMsgDiameterBelowSurface = -929, kMsgIrregularityAbove = -934;
// This is or-ed into a cell's tag beside the class and the field number, so a greyed cell keeps
// its field number.
constexpr int kNotEditable = 0x8000;
// The rows are wider than the narrow sheet window's 80 columns (the surface row with radius,
// tolerance and centring, the material line with the part number): the wide window shows them
// whole.
constexpr int kWideRows = 1;
// A class is or-ed with a field number into one tag, as in kChoice | kFDatum. The event code
// compares e.field with the bare field number, so field numbers must stay clear of the class bits.
constexpr int kText = kClassText, kStepText = kClassStepText, kPick = kClassPickNumber, kButton = kClassHeading,
              kChoice = kClassHatched;

// Fields.
enum : int {
    // kFLeftSheet and kFRightSheet double as the side numbers: the pick passes e.field straight to
    // open_surface_sheet, and other code tests the literals 11 and 12. Renumbering these two means
    // changing those tests as well. A field that appears on two sheets, such as kFPolish, has one
    // number on both.
    kFTitle = 2, kFPart = 3, kFDiameter = 4, kFDiameterPlus = 5, kFStress = 6, kFBubbles = 7, kFBubbleSize = 8,
    kFInhomogeneity = 9, kFStriae = 10, kFLeftSheet = 11, kFRightSheet = 12, kFRimTexture = 14, kFRimValue1 = 15,
    kFRimValue2 = 16, kFDelete = 17, kFDiameterMinus = 18, kFDefaultsSheet = 19, kFDatum = 20, kFChamferMin = 21,
    kFChamferMax = 22, kFPolish = 24, kFTexture = 25, kFTextureValue1 = 26, kFTextureValue2 = 27, kFNote = 28,
    kFLaser = 29, kFSymmetric = 30, kFRmsTotal = 31, kFRmsIrregularity = 32, kFRmsAsymmetric = 33,
    kFImperfections = 34, kFImperfectionSize = 35, kFBlemishes = 36, kFBlemishSize = 37, kFScratches = 38,
    kFScratchSize = 39, kFEdgeChips = 40
};

// True from a close that merely covers the sheet. The surface and defaults sheets read theirs at
// the next open, to tell a return from under another sheet from a fresh start that needs a new
// revert copy.
bool element_covered = false, surface_covered = false, defaults_covered = false;
// A one-shot request: open_element_sheet sets it, and the open event clears it and shows the
// message.
bool diameter_grew = false;
// 11 is the left side and 12 the right, the same numbers as the two button fields. The lookups
// test for 12 alone, so any other value counts as left.
int element_surface_side = 11;

// Indexed by texture class 0 to 5, where 0 stands for no texture. The entries are all five
// characters wide, which keeps the columns after the cell in place.
const char* const kTextureTexts[6] = {"  -  ", " 0.5 ", "  1  ", "  2  ", "  5  ", " 10  "};

// Where a field's value lives in the record of the sheet.
struct FieldRef {
    // The kind is what tells the services how to cast the pointer. kGrade is a char holding a
    // digit '1' to '9', or 0 for no grade, and so differs from kI8, which holds the number itself.
    enum Kind { kNone, kReal, kI16, kI8, kGrade, kString } kind = kNone;
    void* at = nullptr;
    int room = 0;  // a text's room, terminator included
    const char* name = "";
};

// The pointer's type is lost here, so the kind is the only record of the value's width. Nothing
// checks it against T: when a member's type changes, its kind must change too, or the services
// read and write the wrong number of bytes.
template <class T>
FieldRef ref(FieldRef::Kind k, T* p, const char* name, int room = 0)
{
    return FieldRef{k, static_cast<void*>(p), room, name};
}

// A field number that does not belong to the record gives kNone. The field services take that as
// "no value here", so buttons need no entry.
FieldRef drawing_field(int f, ElementDrawing& d)
{
    switch (f) {
    case kFTitle: return ref(FieldRef::kString, d.title, "title", kElementTitleRoom);
    case kFPart: return ref(FieldRef::kString, d.part_number, "part number", kElementShortTextRoom);
    case kFDiameter: return ref(FieldRef::kReal, &d.diameter, "diameter");
    case kFDiameterPlus: return ref(FieldRef::kReal, &d.diameter_plus, "diameter plus tolerance");
    case kFDiameterMinus: return ref(FieldRef::kReal, &d.diameter_minus, "diameter minus tolerance");
    case kFStress: return ref(FieldRef::kI16, &d.stress_birefringence, "stress birefringence");
    case kFBubbles: return ref(FieldRef::kI16, &d.bubble_count, "bubble count");
    case kFBubbleSize: return ref(FieldRef::kReal, &d.bubble_size, "bubble size");
    case kFInhomogeneity: return ref(FieldRef::kI8, &d.inhomogeneity_class, "inhomogeneity class");
    case kFStriae: return ref(FieldRef::kI8, &d.striae_class, "striae class");
    case kFRimTexture: return ref(FieldRef::kI8, &d.rim_texture_class, "rim texture class");
    case kFRimValue1: return ref(FieldRef::kI16, &d.rim_texture_value_1, "rim texture value 1");
    case kFRimValue2: return ref(FieldRef::kI16, &d.rim_texture_value_2, "rim texture value 2");
    case kFDatum: return ref(FieldRef::kI8, &d.datum_axis, "datum axis");
    default: return {};
    }
}

// Both sides of an element use this one mapping. Which side is meant was settled earlier, by the
// record that current_spec returned.
FieldRef spec_field(int f, ElementSurfaceSpec& s)
{
    switch (f) {
    case kFChamferMin: return ref(FieldRef::kReal, &s.chamfer_min, "chamfer minimum");
    case kFChamferMax: return ref(FieldRef::kReal, &s.chamfer_max, "chamfer maximum");
    case kFPolish: return ref(FieldRef::kGrade, &s.polish_grade, "polish grade");
    case kFTexture: return ref(FieldRef::kI8, &s.texture_class, "texture class");
    case kFTextureValue1: return ref(FieldRef::kI16, &s.texture_value_1, "texture value 1");
    case kFTextureValue2: return ref(FieldRef::kI16, &s.texture_value_2, "texture value 2");
    case kFNote: return ref(FieldRef::kString, s.surface_note, "surface note", kElementNoteRoom);
    case kFLaser: return ref(FieldRef::kString, s.laser_damage_text, "laser damage text", kElementNoteRoom);
    case kFSymmetric: return ref(FieldRef::kReal, &s.symmetric_irregularity, "symmetric irregularity");
    case kFRmsTotal: return ref(FieldRef::kReal, &s.rms_total, "RMS total");
    case kFRmsIrregularity: return ref(FieldRef::kReal, &s.rms_irregularity, "RMS irregularity");
    case kFRmsAsymmetric: return ref(FieldRef::kReal, &s.rms_asymmetric, "RMS asymmetric");
    case kFImperfections: return ref(FieldRef::kI16, &s.imperfection_count, "imperfection count");
    case kFImperfectionSize: return ref(FieldRef::kReal, &s.imperfection_size, "imperfection size");
    case kFBlemishes: return ref(FieldRef::kI16, &s.coating_blemish_count, "coating blemish count");
    case kFBlemishSize: return ref(FieldRef::kReal, &s.coating_blemish_size, "coating blemish size");
    case kFScratches: return ref(FieldRef::kI16, &s.long_scratch_count, "long scratch count");
    case kFScratchSize: return ref(FieldRef::kReal, &s.long_scratch_size, "long scratch size");
    case kFEdgeChips: return ref(FieldRef::kReal, &s.edge_chip_size, "edge chip size");
    default: return {};
    }
}

// The defaults carry the rim fields of the element sheet together with many of the surface sheet's
// fields, under the same numbers. The chamfer, the symmetric irregularity and the imperfection
// count and size have no default.
FieldRef defaults_field(int f, ElementDrawingDefaults& d)
{
    switch (f) {
    case kFRimTexture: return ref(FieldRef::kI8, &d.rim_texture_class, "rim texture class");
    case kFRimValue1: return ref(FieldRef::kI16, &d.rim_texture_value_1, "rim texture value 1");
    case kFRimValue2: return ref(FieldRef::kI16, &d.rim_texture_value_2, "rim texture value 2");
    case kFPolish: return ref(FieldRef::kGrade, &d.polish_grade, "polish grade");
    case kFTexture: return ref(FieldRef::kI8, &d.texture_class, "texture class");
    case kFTextureValue1: return ref(FieldRef::kI16, &d.texture_value_1, "texture value 1");
    case kFTextureValue2: return ref(FieldRef::kI16, &d.texture_value_2, "texture value 2");
    case kFNote: return ref(FieldRef::kString, d.surface_note, "surface note", kElementNoteRoom);
    case kFLaser: return ref(FieldRef::kString, d.laser_damage_text, "laser damage text", kElementNoteRoom);
    case kFRmsTotal: return ref(FieldRef::kReal, &d.rms_total, "RMS total");
    case kFRmsIrregularity: return ref(FieldRef::kReal, &d.rms_irregularity, "RMS irregularity");
    case kFRmsAsymmetric: return ref(FieldRef::kReal, &d.rms_asymmetric, "RMS asymmetric");
    case kFBlemishes: return ref(FieldRef::kI16, &d.coating_blemish_count, "coating blemish count");
    case kFBlemishSize: return ref(FieldRef::kReal, &d.coating_blemish_size, "coating blemish size");
    case kFScratches: return ref(FieldRef::kI16, &d.long_scratch_count, "long scratch count");
    case kFScratchSize: return ref(FieldRef::kReal, &d.long_scratch_size, "long scratch size");
    case kFEdgeChips: return ref(FieldRef::kReal, &d.edge_chip_size, "edge chip size");
    default: return {};
    }
}

// The first pointer that is not null picks the record, and two nulls mean the defaults. A handler
// whose drawing or specification is null must therefore return before it calls a field service, or
// the edit would land in the defaults.
FieldRef field_of(int f, ElementDrawing* d, ElementSurfaceSpec* s)
{
    if (d) return drawing_field(f, *d);
    if (s) return spec_field(f, *s);
    return defaults_field(f, element_drawing_defaults);
}

// The argument record that asks a field's choice (its list is the record's), 0 for none.
int choice_record(int f)
{
    // The three size fields share one list, and so do the rim and surface textures. Having a
    // record does not make a field choice-only: stress and the sizes can be typed as well.
    switch (f) {
    case kFStress: return kRecordStressChoice;
    case kFInhomogeneity: return kRecordInhomogeneityChoice;
    case kFStriae: return kRecordStriaeChoice;
    case kFBubbleSize: case kFImperfectionSize: case kFBlemishSize: return kRecordSizeChoice;
    case kFRimTexture: case kFTexture: return kRecordTextureChoice;
    case kFPolish: return kRecordPolishChoice;
    case kFDatum: return kRecordDatumChoice;
    default: return 0;
    }
}

bool is_choice_cell(int f)
{
    // These cells show a name or a code instead of a plain number, so their value comes from the
    // list alone. The text service gives them no edit text and the edit service ignores them.
    return f == kFInhomogeneity || f == kFStriae || f == kFRimTexture || f == kFDatum || f == kFPolish || f == kFTexture;
}

// The events look the drawing up each time instead of keeping a pointer, since the drawing can be
// deleted from the sheet and Escape reads the lens back.
ElementDrawing* current_drawing()
{
    // Surface 0 never has a drawing here, while the image surface is still a valid index. A
    // missing table gives the same null as a bad index, so callers need one test.
    if (!surface_table || element_surface < 1 || element_surface > lens.image_surface) return nullptr;
    return surface_table[element_surface].element_drawing;
}

ElementSurfaceSpec* current_spec()
{
    ElementDrawing* d = current_drawing();
    if (!d) return nullptr;
    return element_surface_side == 12 ? d->right_spec : d->left_spec;
}

// The geometry is global and does not depend on a drawing being present, so this returns a
// reference where current_spec may return null.
const ElementSideGeometry& current_side() { return element_surface_side == 12 ? element_geometry.right : element_geometry.left; }

// Rows that belong together end with output_newline alone; the "@" is written after the last row
// of such a group and after rows that stand by themselves.
void row_end()
{
    output_text("@");
    output_newline();
}

int greyed(bool g) { return g ? kNotEditable : 0; }

void label(int n, bool grey = false) { output_label_message(greyed(grey), 0, 0, n); }

void text_cell(int tag, const char* text, int width)
{
    output_field_tag(tag, 0);
    // The width is given twice, as the padding and as the limit, so the cell takes width + 2
    // columns whether the text is short or long.
    print_format(" %-*.*s ", width, width, text);
}

void texture_cell(int tag, int cls)
{
    output_field_tag(tag, 0);
    // A class outside 0 to 5 is shown as class 0, which keeps the index inside the table. The
    // stored value is left as it is.
    output_text(kTextureTexts[cls >= 0 && cls <= 5 ? cls : 0]);
}

void texture_value_cell(int tag, int v)
{
    output_field_tag(tag, 0);
    print_format("%5d", v);
}

void class_cell(int tag, int v)
{
    output_field_tag(tag, 0);
    // Class 0 means none given. Its dash takes three columns, the same as a one-digit class such
    // as " 4 ".
    if (v == 0) output_text(" - ");
    else print_format(" %d ", v);
}

void polish_cell(int tag, char grade)
{
    output_field_tag(tag, 0);
    // The grade is a character, so '3' prints as " P3 ". No grade prints a bare P in the same four
    // columns.
    if (grade == 0) output_text(" P  ");
    else print_format(" P%c ", grade);
}

// The name of the datum list's entry for a value.
std::string datum_name(int v)
{
    // Loading replaces the shared current_list, so a caller must not rely on a list it loaded
    // earlier. If the load fails, or no entry has the value, the name is empty and the cell shows
    // blanks.
    if (load_argument_list(kRecordDatumChoice) != 0) return "";
    for (int i = 0; i < current_list_count; ++i)
        if (current_list[i].value && std::atoi(current_list[i].value) == v) return current_list[i].name ? current_list[i].name : "";
    return "";
}

// The spectral lines whose letter the material line names, wavelength in nm.
struct SpectralLine {
    double nm;
    const char* letter;
};
// The order does not matter to the search: the closest pair, 589.3 and 587.6, is 1.7 nm apart, far
// more than the matching tolerance, so at most one entry can match.
constexpr SpectralLine kSpectralLines[13] = {{1014.0, "t"}, {852.1, "s"}, {706.5, "r"}, {656.3, "C"}, {643.8, "C'"},
                                             {589.3, "D"},  {587.6, "d"}, {546.1, "e"}, {486.1, "F"}, {480.0, "F'"},
                                             {435.8, "g"},  {404.7, "h"}, {365.0, "i"}};

std::string material_line()
{
    const ElementGeometry& g = element_geometry;
    const std::string material_label = message_text(-928);
    const char* letter = nullptr;
    // The wavelength is a rounded product (micrometres times 1000): a line matches within a
    // millionth of a nanometre, where an exact comparison would miss 486.1 by its last bit.
    for (const SpectralLine& l : kSpectralLines)
        if (std::fabs(g.index_wavelength - l.nm) < 1e-6) {
            letter = l.letter;
            break;
        }
    char line[256];
    // With 587.6 the line reads "n d" and then the index; a wavelength outside the table is
    // written out in nm in brackets instead. A long material name is cut at the buffer's end,
    // which snprintf always terminates.
    if (letter) {
        std::snprintf(line, sizeof line, "%s %s  n %s %.6f +/- %.6f", material_label.c_str(), g.material.c_str(), letter,
                      g.refractive_index, g.index_tol);
    } else {
        // Seven significant digits show the wavelength as it was given ("632.8", not the last
        // bits of 0.6328 times 1000); a decimal part of 0 is dropped.
        char w[32];
        std::snprintf(w, sizeof w, "%.7g", g.index_wavelength);
        std::snprintf(line, sizeof line, "%s %s  n(%s nm) %.6f +/- %.6f", material_label.c_str(), g.material.c_str(),
                      w, g.refractive_index, g.index_tol);
    }
    return line;
}

// ---- the field services ----

// Event 3: the value as the cell's edit text.
}  // namespace

void element_field_text(SheetEvent& e, ElementDrawing* d, ElementSurfaceSpec* s)
{
    // No text is set for these cells, as their number would mean little to the user; a pick
    // changes them through the list. This also covers the polish grade, so the switch below needs
    // no case for it.
    if (is_choice_cell(e.field)) return;
    const FieldRef r = field_of(e.field, d, s);
    char text[48];
    switch (r.kind) {
    case FieldRef::kReal: e.set_text(format_real(*static_cast<double*>(r.at), 2, 0)); return;
    case FieldRef::kI16: std::snprintf(text, sizeof text, "%d", *static_cast<std::int16_t*>(r.at)); break;
    case FieldRef::kI8: std::snprintf(text, sizeof text, "%d", *static_cast<std::int8_t*>(r.at)); break;
    case FieldRef::kString: e.set_text(static_cast<const char*>(r.at)); return;
    default: return;
    }
    e.set_text(text);
}

// Event 4 on a field with a choice list: the choice asked and stored; -9999 for a field without
// a list or a cancelled choice.
int element_field_action(const SheetEvent& e, ElementDrawing* d, ElementSurfaceSpec* s)
{
    const int record = choice_record(e.field);
    const FieldRef r = field_of(e.field, d, s);
    // The pick handlers return any nonzero result without rewriting the sheet, so a pick on a
    // field with no list changes nothing.
    if (!record || r.kind == FieldRef::kNone) return -9999;
    // The list has to be loaded first, since the default set below belongs to this record's
    // argument.
    if (const int rc = load_argument_list(record)) return rc;
    // The present value is offered as the default answer, in the type the field is stored in.
    ArgumentCell now{};
    switch (r.kind) {
    case FieldRef::kReal: now.type = kTypeReal; now.value.r = *static_cast<double*>(r.at); break;
    case FieldRef::kI16: now.type = kTypeInt; now.value.i = *static_cast<std::int16_t*>(r.at); break;
    case FieldRef::kI8: now.type = kTypeInt; now.value.i = *static_cast<std::int8_t*>(r.at); break;
    case FieldRef::kGrade: {
        const char g = *static_cast<char*>(r.at);
        now.type = kTypeInt;
        // The digit character becomes its number for the list: '4' gives 4, and no grade gives 0.
        now.value.i = g == 0 ? 0 : g - '0';
        break;
    }
    default: return -9999;
    }
    set_list_argument_default(record, now);
    ArgumentCell answer{};
    // A cancelled or failed question returns before anything is stored, so the field keeps its old
    // value.
    if (const int rc = ask_argument(record, answer)) return rc;
    // The answer may come as a real or as an integer whatever the field's type, so it is brought
    // to one type before it is stored.
    const double v = answer.type == kTypeReal ? answer.value.r : double(answer.value.i);
    switch (r.kind) {
    case FieldRef::kReal: *static_cast<double*>(r.at) = v; break;
    case FieldRef::kI16: *static_cast<std::int16_t*>(r.at) = std::int16_t(v); break;
    case FieldRef::kI8: *static_cast<std::int8_t*>(r.at) = std::int8_t(v); break;
    // The reverse of the conversion above: 4 is stored as '4', while 0 or anything above 9 is
    // stored as no grade.
    case FieldRef::kGrade: *static_cast<char*>(r.at) = v > 0 && v <= 9 ? char('0' + int(v)) : 0; break;
    default: break;
    }
    return 0;
}

// Returns 0 when the value is stored or the field takes no typed value, otherwise the refusal's
// code. The checks come before the store, so a refused entry leaves the record unchanged.
int element_field_edit(const SheetEvent& e, ElementDrawing* d, ElementSurfaceSpec* s)
{
    const FieldRef r = field_of(e.field, d, s);
    if (r.kind == FieldRef::kNone || r.kind == FieldRef::kGrade || is_choice_cell(e.field)) return 0;
    if (r.kind == FieldRef::kString) {
        const char* t = e.text_or_empty();
        // The cast matters where char is signed: a letter above 127 would otherwise be negative,
        // fall below 32 and be refused as a control character.
        for (const char* p = t; *p; ++p)
            if (static_cast<unsigned char>(*p) < 32 || *p == 127) return refuse(kMsgElementTextControl, {fmt_text(r.name)});
        // A text longer than the field is cut to room - 1 characters without a refusal, and the
        // terminator always fits.
        std::snprintf(static_cast<char*>(r.at), std::size_t(r.room), "%s", t);
        // The cell shows the text without the blanks it was padded with.
        char* text = static_cast<char*>(r.at);
        // "Lens A   " is stored as "Lens A", and a text of blanks alone becomes empty.
        for (std::size_t n = std::strlen(text); n > 0 && text[n - 1] == ' '; --n) text[n - 1] = 0;
        return 0;
    }
    double v = 0;
    int rc = 0;
    if (!sheet_cell_number(e, r.name, &v, &rc)) return rc;
    // Refusing negatives here, for reals and integers alike, means the integer cases below need to
    // test only their upper limit.
    if (v < 0) return refuse(kMsgElementNegative, {fmt_text(r.name)});
    switch (r.kind) {
    case FieldRef::kReal: *static_cast<double*>(r.at) = v; break;
    case FieldRef::kI16:
        // The limit is tested on the real value before the cast, because converting a value the
        // type cannot hold is undefined. A fraction is dropped: 12.7 is stored as 12.
        if (v > 32767) return refuse(kMsgElementRange, {fmt_text(r.name), fmt_int(0), fmt_int(32767)});
        *static_cast<std::int16_t*>(r.at) = std::int16_t(v);
        break;
    case FieldRef::kI8:
        if (v > 127) return refuse(kMsgElementRange, {fmt_text(r.name), fmt_int(0), fmt_int(127)});
        *static_cast<std::int8_t*>(r.at) = std::int8_t(v);
        break;
    default: break;
    }
    return 0;
}

namespace {

// A result of kShownMessage is reported here and becomes -9999, the same value a cancelled choice
// gives. Every other result passes through unchanged.
int shown(int result)
{
    if (result != kShownMessage) return result;
    report_error(kShownMessage);
    return -9999;
}

// The revert copy after a close: kept while covered, read back after Escape, else deleted.
bool close_revert(const SheetEvent& e, bool& covered, int message)
{
    // Mode 1 is a close because another sheet covers this one, -1 is Escape and 0 a normal close.
    // The reference is the calling sheet's own flag.
    covered = e.mode == 1;
    // False tells the caller that the sheet will come back, so it must not clear its bit or draw.
    if (covered) return false;
    // The second argument chooses between reading the copy back (1) and just dropping it (0).
    restore_revert_copy(message, e.mode == -1 ? 1 : 0);
    // The lens read back is set up again, as every other lens read is.
    if (e.mode == -1) lens_setup();
    return true;
}

// ---- the element sheet ----

int element_rebuild(int result)
{
    // The result is handed through so that a handler can rewrite the sheet and return a refusal in
    // one statement. Rewriting after a refusal puts the stored value back in the cell in place of
    // the refused text.
    refresh_spreadsheet();
    if (ElementDrawing* d = current_drawing()) write_element_drawing_sheet(*d);
    refresh_output();
    return result;
}

int open_surface_sheet(int side)
{
    // The side is set before the sheet opens, because the sheet's events and its writer read it to
    // find the record.
    element_surface_side = side;
    open_spreadsheet(element_surface_sheet_callback, 18, kWideRows);
    set_sheet_title_message(-1322);
    enable_cell_frames();
    return 0;
}

// Events on a field use the drawing found here. With no drawing the sheet still opens, closes and
// takes commands, but its cells do nothing.
int element_events(SheetEvent& e)
{
    ElementDrawing* d = current_drawing();
    switch (e.code) {
    case kSheetEventOpen:
        // The request is cleared before the message is shown, so returning to the sheet from under
        // another one does not repeat it.
        if (diameter_grew) {
            diameter_grew = false;
            show_message(kMsgDiameterGrew);
        }
        flag_set(kBitElementSheet);
        if (d) write_element_drawing_sheet(*d);
        return refresh_output();
    case kSheetEventSelected:
        if (d) element_field_text(e, d, nullptr);
        return 0;
    case kSheetEventPick:
        switch (e.field) {
        case kFDefaultsSheet: return open_element_defaults_sheet();
        case kFLeftSheet:
        case kFRightSheet: return open_surface_sheet(e.field);
        case kFDelete: {
            char text[32];
            // The question names the element by its two surfaces, for example "3 - 4".
            std::snprintf(text, sizeof text, "%d - %d", element_geometry.left.surface, element_geometry.right.surface);
            // Any answer but 0 keeps the drawing and leaves the sheet open.
            if (show_message_box(kMsgDeleteDrawing, {fmt_text(text)}) != 0) {
                show_message(kMsgNothingDeleted);
                return 0;
            }
            if (element_surface >= 1 && element_surface <= lens.image_surface) free_element_drawing(surface_table[element_surface]);
            // The drawing that d pointed to has just been freed, so this branch returns without
            // using d again. The close event makes its own lookup.
            request_close_spreadsheet();
            return 0;
        }
        default: {
            // Without this test a null drawing would make field_of choose the defaults, and the
            // pick would change them.
            if (!d) return 0;
            const int rc = element_field_action(e, d, nullptr);
            // A stored choice rewrites the whole sheet, since it can affect other cells: choosing
            // rim texture class 0 greys both rim values. A cancelled or failed choice leaves the
            // sheet as it is.
            return rc ? rc : element_rebuild(0);
        }
        }
    case kSheetEventValue: {
        if (!d) return 0;
        // The diameter has a limit that the field service does not know, so it is read and tested
        // here first. The service then reads the cell again and stores it.
        if (e.field == kFDiameter) {
            double v = 0;
            int rc = 0;
            if (!sheet_cell_number(e, "diameter", &v, &rc)) return element_rebuild(rc);
            // The element must be at least as wide as both of its surfaces. With full diameters of
            // 25 on the left and 24 on the right, 24.5 is refused and 25 is accepted.
            if (v < element_geometry.left.full_diameter || v < element_geometry.right.full_diameter)
                return element_rebuild(kMsgDiameterBelowSurface);
        }
        const int rc = element_field_edit(e, d, nullptr);
        // An accepted value needs no rewrite; a refused one does, to bring the stored value back.
        return rc ? element_rebuild(rc) : 0;
    }
    case kSheetEventTyped: return execute_command_string(e.text_or_empty(), 1);
    case kSheetEventClose:
        // The revert copy is settled before the drawing is made, and the sheet's bit is cleared
        // only after it. Escape and covering draw nothing.
        if (close_revert(e, element_covered, kMsgElementRevert)) {
            // A drawing refused (no diameter, a locked window) says why; the sheet is gone.
            if (e.mode == 0 && current_drawing()) {
                const int rc = draw_element_drawing();
                if (rc != 0 && rc != -9999) report_error(rc);
            }
            flag_clear(kBitElementSheet);
        }
        return 0;
    case kSheetEventEscape: return check_revert_copy_changed(kMsgElementRevert);
    default: return 0;
    }
}

// ---- the surface sheet ----

int surface_rebuild(int result)
{
    // Works as element_rebuild does, for the side the sheet was opened on.
    refresh_spreadsheet();
    write_element_surface_sheet(element_surface_side);
    refresh_output();
    return result;
}

int surface_events(SheetEvent& e)
{
    ElementSurfaceSpec* s = current_spec();
    switch (e.code) {
    case kSheetEventOpen:
        // On return from under another sheet the first copy is kept. Saving again would take in
        // the edits made before the sheet was covered, and Escape could no longer undo them.
        if (!surface_covered) save_revert_copy(kMsgSurfaceRevert);
        surface_covered = false;
        write_element_surface_sheet(element_surface_side);
        return refresh_output();
    case kSheetEventSelected:
        if (s) element_field_text(e, nullptr, s);
        return 0;
    case kSheetEventPick: {
        // A null specification would send the edit to the defaults, as on the element sheet.
        if (!s) return 0;
        const int rc = element_field_action(e, nullptr, s);
        return rc ? rc : surface_rebuild(0);
    }
    case kSheetEventValue: {
        if (!s) return 0;
        // The symmetric part may not exceed the side's whole irregularity from the geometry: with
        // 0.5 fringes there, 0.7 is refused and 0.5 is accepted.
        if (e.field == kFSymmetric) {
            double v = 0;
            int rc = 0;
            if (!sheet_cell_number(e, "symmetric irregularity", &v, &rc)) return surface_rebuild(rc);
            if (v > current_side().irregularity_fringes) return surface_rebuild(kMsgIrregularityAbove);
        }
        const int rc = element_field_edit(e, nullptr, s);
        return rc ? surface_rebuild(rc) : 0;
    }
    case kSheetEventTyped: return execute_command_string(e.text_or_empty(), 1);
    // The result is not needed: this sheet has no bit to clear and draws nothing when it closes.
    case kSheetEventClose: close_revert(e, surface_covered, kMsgSurfaceRevert); return 0;
    case kSheetEventEscape: return check_revert_copy_changed(kMsgSurfaceRevert);
    default: return 0;
    }
}

// ---- the defaults sheet ----

int defaults_rebuild(int result)
{
    refresh_spreadsheet();
    write_element_defaults_sheet();
    refresh_output();
    return result;
}

// There is no record to look up: the two null pointers passed to the field services select the
// defaults.
int defaults_events(SheetEvent& e)
{
    switch (e.code) {
    case kSheetEventOpen:
        // As on the surface sheet, a return from cover keeps the copy taken when the sheet was
        // first opened.
        if (!defaults_covered) save_revert_copy(kMsgDefaultsRevert);
        defaults_covered = false;
        flag_set(kBitDefaultsSheet);
        write_element_defaults_sheet();
        return refresh_output();
    case kSheetEventSelected: element_field_text(e, nullptr, nullptr); return 0;
    case kSheetEventPick: {
        const int rc = element_field_action(e, nullptr, nullptr);
        if (rc) return rc;
        // Set only once a choice has been stored, so a cancelled one does not mark the defaults as
        // given.
        element_drawing_defaults.defaults_given = 1;
        return defaults_rebuild(0);
    }
    case kSheetEventValue: {
        const int rc = element_field_edit(e, nullptr, nullptr);
        if (rc) return defaults_rebuild(rc);
        element_drawing_defaults.defaults_given = 1;
        return 0;
    }
    case kSheetEventTyped: return execute_command_string(e.text_or_empty(), 1);
    case kSheetEventClose:
        if (close_revert(e, defaults_covered, kMsgDefaultsRevert)) {
            // A normal close marks the defaults as given even if nothing was changed: leaving the
            // sheet this way accepts the values it shows. Escape does not set the mark.
            if (e.mode == 0) element_drawing_defaults.defaults_given = 1;
            flag_clear(kBitDefaultsSheet);
        }
        return 0;
    case kSheetEventEscape: return check_revert_copy_changed(kMsgDefaultsRevert);
    default: return 0;
    }
}

// The rim texture rows (element and defaults sheets).
void rim_texture_rows(int cls, int value_1, int value_2)
{
    label(-924);
    texture_cell(kChoice | kFRimTexture, cls);
    output_newline();
    // Without a texture class the two values and their labels are greyed. The numbers are still
    // shown and stay in the record, so choosing a class again brings them back into use.
    const int g = greyed(cls == 0);
    label(-925, cls == 0);
    label(-926, cls == 0);
    texture_value_cell(g | kFRimValue1, value_1);
    label(-904, cls == 0);
    texture_value_cell(g | kFRimValue2, value_2);
    row_end();
}

// The surface texture rows (surface and defaults sheets).
void texture_rows(char grade, int cls, int value_1, int value_2)
{
    label(-901);
    polish_cell(kChoice | kFPolish, grade);
    label(-902);
    texture_cell(kChoice | kFTexture, cls);
    output_newline();
    // Only the texture values follow the class; the polish grade beside it can be chosen with any
    // texture.
    const int g = greyed(cls == 0);
    label(-903, cls == 0);
    texture_value_cell(g | kFTextureValue1, value_1);
    label(-904, cls == 0);
    texture_value_cell(g | kFTextureValue2, value_2);
    row_end();
}

void rms_row(double total, double irregularity, double asymmetric)
{
    label(-909);
    label(-910);
    element_sheet_real_cell(kFRmsTotal, total);
    label(-911);
    element_sheet_real_cell(kFRmsIrregularity, irregularity);
    label(-912);
    element_sheet_real_cell(kFRmsAsymmetric, asymmetric);
    output_newline();
}

void imperfection_rows(int blemishes, double blemish_size, int scratches, double scratch_size, double chips)
{
    label(-916);
    element_sheet_int_cell(kFBlemishes, blemishes);
    label(-915);
    // The blemish size can be picked from the size list as well as typed, hence the kPick class.
    // The scratch size and the edge chips have no list and carry a bare field number.
    element_sheet_real_cell(kPick | kFBlemishSize, blemish_size);
    output_newline();
    label(-917);
    element_sheet_int_cell(kFScratches, scratches);
    label(-918);
    element_sheet_real_cell(kFScratchSize, scratch_size);
    output_newline();
    label(-919);
    element_sheet_real_cell(kFEdgeChips, chips);
    row_end();
}

void note_rows(const char* note, const char* laser)
{
    label(-920);
    output_spaces(4);
    // The room counts the terminator, so room - 1 columns show the longest text the field can
    // hold.
    text_cell(kText | kFNote, note, kElementNoteRoom - 1);
    row_end();
    label(-921);
    output_spaces(4);
    text_cell(kText | kFLaser, laser, kElementNoteRoom - 1);
    row_end();
}

}  // namespace

// The tag is the field number with any class and greying bits already or-ed in. It goes out before
// the value, as in all the cells here.
void element_sheet_real_cell(int tag, double v)
{
    output_field_tag(tag, 0);
    output_real(v);
}

void element_sheet_int_cell(int tag, int v)
{
    output_field_tag(tag, 0);
    output_int(v);
}

int open_element_sheet(int grew)
{
    // Kept in a variable because the message is shown later, by the sheet's open event.
    diameter_grew = grew != 0;
    open_spreadsheet(element_drawing_sheet_callback, 12, kWideRows);
    set_sheet_title_message(-1320);
    enable_cell_frames();
    // The cursor starts on the diameter, as the drawing made at the close is refused without one.
    set_spreadsheet_cursor(kFDiameter, 0, 0);
    return 0;
}

int open_element_defaults_sheet()
{
    open_spreadsheet(element_defaults_sheet_callback, 13, kWideRows);
    set_sheet_title_message(-1321);
    enable_cell_frames();
    return 0;
}

// The three callbacks differ only in their event function; shown() gives them the same handling of
// a message result.
int element_drawing_sheet_callback(SheetEvent& e) { return shown(element_events(e)); }
int element_surface_sheet_callback(SheetEvent& e) { return shown(surface_events(e)); }
int element_defaults_sheet_callback(SheetEvent& e) { return shown(defaults_events(e)); }

// Editable values come from d, but surfaces, thickness and material come from the global
// element_geometry, which must already describe the same element.
void write_element_drawing_sheet(const ElementDrawing& d)
{
    set_sheet_title_and_help(-1026, -881);
    const ElementGeometry& g = element_geometry;
    // For either kind of mirror the heading names the left surface alone and leaves out the
    // thickness.
    const bool mirror_left = g.left.side_kind == kSideReflective || g.left.side_kind == kSideMirrorBack;
    // 1. The surfaces and the thickness.
    char text[96];
    if (mirror_left) {
        print_format("Reflective Element Surface %d", g.left.surface);
        row_end();
    } else {
        std::snprintf(text, sizeof text, "Element Surfaces %d - %d@", g.left.surface, g.right.surface);
        output_text(text);
        // The blanks bring the thickness to column 38 for any surface numbers: "Element Surfaces 3
        // - 4@" has 23 characters and gets 15 blanks.
        output_spaces(38 - int(std::strlen(text)));
        label(-885);
        output_real(g.thickness);
        output_text("  +/-");
        output_real(g.thickness_tol);
        row_end();
    }
    // 2. The material and the part number.
    const std::string material = material_line();
    if (g.mirror) output_label_text(kNotEditable, 0, 0, 0, material.c_str());
    else output_text(material.c_str());
    // The part number starts after column 59, so a material line of 40 characters is followed by
    // 19 blanks.
    output_spaces(59 - int(material.size()));
    output_text("Part ");
    text_cell(kStepText | kFPart, d.part_number, kElementShortTextRoom - 1);
    row_end();
    // 3. The title and the datum axis.
    label(-883);
    text_cell(kText | kFTitle, d.title, kElementTitleRoom - 1);
    output_spaces(4);
    output_text("Datum Axis ");
    output_field_tag(kChoice | kFDatum, 0);
    print_format(" %-14s", datum_name(d.datum_axis).c_str());
    row_end();
    // 4. The diameter and its tolerances.
    label(-884);
    element_sheet_real_cell(kFDiameter, d.diameter);
    output_text("   + ");
    element_sheet_real_cell(kFDiameterPlus, d.diameter_plus);
    output_text("   - ");
    element_sheet_real_cell(kFDiameterMinus, d.diameter_minus);
    row_end();
    // 5. The rim texture.
    rim_texture_rows(d.rim_texture_class, d.rim_texture_value_1, d.rim_texture_value_2);
    // 6. The material codes: shown, not editable, for a mirror.
    const bool m = g.mirror;
    const int grey = greyed(m);
    label(-886, m);
    // For a mirror the pick or choice class is dropped as well as the cell being greyed. The
    // stored numbers are still printed.
    output_field_tag(grey | (m ? 0 : kPick) | kFStress, 0);
    output_int(d.stress_birefringence);
    row_end();
    label(-887, m);
    label(-932, m);
    element_sheet_int_cell(grey | kFBubbles, d.bubble_count);
    label(-888, m);
    element_sheet_real_cell(grey | (m ? 0 : kPick) | kFBubbleSize, d.bubble_size);
    row_end();
    label(-889, m);
    label(-933, m);
    class_cell(grey | (m ? 0 : kChoice) | kFInhomogeneity, d.inhomogeneity_class);
    label(-890, m);
    class_cell(grey | (m ? 0 : kChoice) | kFStriae, d.striae_class);
    row_end();
    output_newline();
    // 7. The buttons.
    output_spaces(2);
    output_label_message(kButton | kFDelete, 0, 0, -931);
    output_spaces(11);
    // Both buttons test the left side's kind. kSideMirrorBack greys the left button and
    // kSideReflective the right one, so a mirror leaves one surface sheet to open; other kinds
    // leave both.
    output_label_message(kButton | greyed(g.left.side_kind == kSideMirrorBack) | kFLeftSheet, 0, 0, -891);
    output_spaces(11);
    output_label_message(kButton | greyed(g.left.side_kind == kSideReflective) | kFRightSheet, 0, 0, -892);
    output_newline();
}

void write_element_surface_sheet(int side)
{
    const bool right = side == 12;
    set_sheet_title_and_help(-1027, right ? -895 : -894);
    const ElementSideGeometry& g = right ? element_geometry.right : element_geometry.left;
    ElementDrawing* d = current_drawing();
    ElementSurfaceSpec* sp = d ? (right ? d->right_spec : d->left_spec) : nullptr;
    // With no specification for this side the sheet keeps its title and help but has no rows.
    if (!sp) return;
    const ElementSurfaceSpec& s = *sp;
    // 1. The surface, its kind, radius and centring.
    char text[32];
    std::snprintf(text, sizeof text, "Surface %d@", g.surface);
    output_text(text);
    // A plain side gets 17 blanks where the others have the label of their kind.
    if (g.side_kind == kSidePlain) output_spaces(17);
    else label(g.side_kind == kSideCemented ? -896 : -1288);
    // Only the length of the surface text counts here: "Surface 5@" has 10 characters and gets 23
    // blanks.
    output_spaces(33 - int(std::strlen(text)));
    label(-922);
    label(-897);
    // A radius of 0 stands for a flat surface and is shown as infinite, without a tolerance.
    if (g.radius != 0) {
        output_real(std::fabs(g.radius));
        // The sign means opposite things on the two sides: -50 is concave on the left and convex
        // on the right. The radius is printed without its sign, so CC or CX is what carries it.
        const bool concave = right ? g.radius > 0 : g.radius < 0;
        output_text(concave ? " CC" : " CX");
        output_text("  +/-");
        output_real(g.radius_tol);
    } else {
        output_text("  <infinite>");
        output_spaces(18);
    }
    label(-900);
    output_real(g.centring_tol);
    row_end();
    // 2. The clear diameter and the chamfer.
    label(-899);
    output_real(g.clear_diameter);
    output_spaces(2);
    label(-898);
    element_sheet_real_cell(kFChamferMin, s.chamfer_min);
    output_text(" --> ");
    element_sheet_real_cell(kFChamferMax, s.chamfer_max);
    row_end();
    // 3, 4. Polish grade and texture.
    texture_rows(s.polish_grade, s.texture_class, s.texture_value_1, s.texture_value_2);
    // 5, 6. The surface form (the fringes come from the tolerance data) and its RMS figures.
    label(-905);
    label(-906);
    // Power and irregularity are printed without a field tag, so they cannot be edited on this
    // sheet; only the symmetric part after them is a field.
    output_real(g.power_fringes);
    label(-907);
    output_real(g.irregularity_fringes);
    label(-908);
    element_sheet_real_cell(kFSymmetric, s.symmetric_irregularity);
    output_newline();
    rms_row(s.rms_total, s.rms_irregularity, s.rms_asymmetric);
    // 7-11. The imperfections.
    label(-913);
    output_newline();
    label(-914);
    // The count and size of imperfections are written here and not in imperfection_rows, because
    // the defaults sheet shares that function and has neither field.
    element_sheet_int_cell(kFImperfections, s.imperfection_count);
    label(-915);
    element_sheet_real_cell(kPick | kFImperfectionSize, s.imperfection_size);
    output_newline();
    imperfection_rows(s.coating_blemish_count, s.coating_blemish_size, s.long_scratch_count, s.long_scratch_size,
                      s.edge_chip_size);
    // 12, 13. The notes.
    note_rows(s.surface_note, s.laser_damage_text);
}

// Apart from one heading, the sheet is built from the row functions it shares with the other two,
// so a change to one of those rows shows on both sheets that use it.
void write_element_defaults_sheet()
{
    set_sheet_title_and_help(-1028, -882);
    const ElementDrawingDefaults& d = element_drawing_defaults;
    rim_texture_rows(d.rim_texture_class, d.rim_texture_value_1, d.rim_texture_value_2);
    texture_rows(d.polish_grade, d.texture_class, d.texture_value_1, d.texture_value_2);
    rms_row(d.rms_total, d.rms_irregularity, d.rms_asymmetric);
    label(-913);
    output_newline();
    imperfection_rows(d.coating_blemish_count, d.coating_blemish_size, d.long_scratch_count, d.long_scratch_size,
                      d.edge_chip_size);
    note_rows(d.surface_note, d.laser_damage_text);
}

// Brings the sheets' state back to its starting values, which must stay the same as the
// initialisers above. It neither closes an open sheet nor touches the revert copies.
void element_sheets_reset()
{
    element_covered = surface_covered = defaults_covered = false;
    diameter_grew = false;
    element_surface_side = 11;
}

// Gives 11 for the left side or 12 for the right, the numbering that write_element_surface_sheet
// takes.
int element_sheet_side() { return element_surface_side; }
bool element_sheet_covered() { return element_covered; }

}  // namespace vr
