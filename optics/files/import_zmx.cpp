/*
 * Turns a lens file made of keyword lines into lens commands and settings of the current lens.
 * zmx_statements hands each line on, with the title quoted, and import_zmx_keywords carries out
 * one keyword at a time. Curvature, thickness and glass go to the lens at once; parameters and
 * apertures gather in zmx.surface until close_surface enters them, at the next SURF line or in
 * zmx_before_end. Thickness and glass share import_state.mirror_parity, which each mirror flips.
 * FTYP and GCAT affect the field and glass lines read after them.
 */
#include "optics/files/import_zmx.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/command/arguments.h"
#include "framework/command/interpreter.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/glass_catalog.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_group_commands.h"

namespace vr {

namespace {

constexpr double kDegree = 0.017453292519943295;
constexpr int kParms = 9;  // PARM 1 to 8 (index 0 unused)

// Decides in close_surface what the PARM values mean. A type without an entry becomes kKindOther
// and is entered like a standard surface.
enum SurfaceKind { kKindOther = 0, kKindStandard = 1, kKindCoordinateBreak = 2, kKindEvenAsphere = 3,
                   kKindToroidal = 4, kKindGrating = 5 };

// What a surface's lines give that is entered once the surface is complete: the parameters
// depend on its type, which may come before or after them, and the apertures on each other.
// Two values of a keyword, and whether the surface had it.
struct ValuePair {
    bool given = false;
    double a = 0, b = 0;
};

// Starts as a standard surface with nothing given, and a fresh one replaces it at each SURF line,
// so no parameter or aperture leaks into the next surface.
struct ZmxSurface {
    int kind = kKindStandard;
    std::string type_word = "STANDARD";
    std::array<double, kParms> parm{};
    std::array<bool, kParms> parm_given{};
    ValuePair clap;  // inner and outer radius
    ValuePair sqap;  // half widths in x and y
    ValuePair obdc;  // the apertures' offset in x and y
    ValuePair obsc;
};

struct ZmxState {
    ZmxSurface surface;
    bool open = false;          // a SURF line was read and its surface is not entered yet
    int field_count = -1;       // FTYP's third integer: how many field values count
    int wavelength_count = -1;  // FTYP's fourth integer
    int field_code = 0;
    int reference_wavelength = 0;
    std::vector<int> catalogs;  // GCAT, in the file's order
};
ZmxState zmx;

// Shortens a value to ten significant digits for the text of notes; commands use num instead.
std::string real_text(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.10g", v);
    return b;
}

std::string num(double v) { return import_number(v); }

std::string upper(const std::string& s) { return import_upper(s); }

// Text goes through strtod, so a word that is no number counts as 0. Infinity is not handled here
// but by the DISZ line itself.
double number_argument(int i)
{
    if (value_is_text(i)) return std::strtod(value_text(i).c_str(), nullptr);
    return value_real(i);
}

int lens_command(const std::string& c) { return run_lens_command(c); }

void take_pair(ValuePair& p)
{
    p.given = true;
    p.a = number_argument(0);
    p.b = number_argument(1);
}

// A lettered aperture: type 1 ellipse, 2 rectangle; action 2 obscuration, 4 clear.
void lettered_aperture(char letter, int type, int action, double y1, double y2, double x1, double x2)
{
    const std::string l(1, static_cast<char>(std::tolower(letter)));
    // The caller must already have raised the count with apn so that it covers this letter. Limits
    // are edges and not half widths.
    lens_command("atp " + l + " " + std::to_string(type));
    lens_command("aac " + l + " " + std::to_string(action));
    lens_command("ay1 " + l + " " + num(y1));
    lens_command("ay2 " + l + " " + num(y2));
    lens_command("ax1 " + l + " " + num(x1));
    lens_command("ax2 " + l + " " + num(x2));
}

// Hands out letters from a upwards in the order CLAP inner, CLAP outer if moved, SQAP, OBSC. All
// lettered ones are centred on the OBDC offset, which may be read before or after them; this is
// why they wait until the surface closes.
void enter_apertures(int s, const ZmxSurface& z)
{
    const double dx = z.obdc.given ? z.obdc.a : 0.0, dy = z.obdc.given ? z.obdc.b : 0.0;
    int letters = 0;
    auto next_letter = [&]() { return static_cast<char>('a' + letters++); };
    // A nonzero inner radius blocks the middle, so it is entered as an obscuration.
    if (z.clap.given && z.clap.a != 0) {
        // The count is written before next_letter raises it, hence the plus 1.
        lens_command("apn " + std::to_string(letters + 1));
        lettered_aperture(next_letter(), 1, 2, dy - z.clap.a, dy + z.clap.a, dx - z.clap.a, dx + z.clap.a);
    }
    // An outer radius of 0, or of 1e10 and more, sets no limit.
    if (z.clap.given && z.clap.b != 0 && z.clap.b < 1e10) {
        const double a = std::fabs(z.clap.b);
        if (z.obdc.given && z.clap.a == 0) {
            // A checked aperture cannot be moved off the axis: it becomes a clear ellipse there.
            lens_command("apn " + std::to_string(letters + 1));
            // CLAP 0 5 with OBDC 1 2 gives y from -3 to 7 and x from -4 to 6.
            lettered_aperture(next_letter(), 1, 4, dy - a, dy + a, dx - a, dx + a);
        } else {
            lens_command("ap chk " + num(a));
        }
    }
    if (z.sqap.given) {
        lens_command("apn " + std::to_string(letters + 1));
        // The pair is x first and y second, while the aperture takes y first, so b comes before a.
        lettered_aperture(next_letter(), 2, 4, dy - std::fabs(z.sqap.b), dy + std::fabs(z.sqap.b), dx - std::fabs(z.sqap.a),
                          dx + std::fabs(z.sqap.a));
    }
    if (z.obsc.given) {
        if (z.obsc.a == 0) {
            lens_command("apn " + std::to_string(letters + 1));
            lettered_aperture(next_letter(), 1, 2, dy - z.obsc.b, dy + z.obsc.b, dx - z.obsc.b, dx + z.obsc.b);
        } else {
            // Two letters are declared at once, because both ellipses follow without another apn
            // between them.
            lens_command("apn " + std::to_string(letters + 2));
            lettered_aperture(next_letter(), 1, 4, dy - z.obsc.a, dy + z.obsc.a, dx - z.obsc.a, dx + z.obsc.a);
            lettered_aperture(next_letter(), 1, 2, dy - z.obsc.b, dy + z.obsc.b, dx - z.obsc.b, dx + z.obsc.b);
        }
    }
    // An offset needs a lettered aperture to act on; if none was made and the offset is not zero,
    // the loss is noted.
    if (z.obdc.given && letters == 0 && (dx != 0 || dy != 0))
        import_note(s, "OBDC " + real_text(dx) + " " + real_text(dy), "the surface has no aperture to move");
}

void note_unused_parms(int s, const ZmxSurface& z, int first, int last)
{
    // Notes each nonzero parameter outside first to last, the range the surface type has used.
    // Zeros pass in silence since they change nothing.
    for (int n = 1; n < kParms; ++n)
        if (z.parm_given[n] && z.parm[n] != 0 && (n < first || n > last))
            import_note(s, "PARM " + std::to_string(n) + " " + real_text(z.parm[n]),
                        "not a parameter of a " + z.type_word + " surface");
}

// Enters what the surface's lines held.
void close_surface()
{
    // Cleared at once, so that a close from SURF and one from zmx_before_end cannot enter the same
    // surface twice.
    if (!zmx.open) return;
    zmx.open = false;
    const int s = import_state.surface;
    const ZmxSurface& z = zmx.surface;
    // The image surface is let through by its own test; any other number outside the lens is
    // dropped with its stored data.
    if (!surface_in_lens(s) && s != lens.image_surface) return;
    // The commands below act on the current surface, which must be the one the data belong to.
    if (lens.current_surface != s) import_go_to_surface(s);
    switch (z.kind) {
    case kKindCoordinateBreak:
        // The record comes with the fifth parameter, as with the other readers; four alone
        // move nothing.
        if (z.parm_given[5]) {
            // Order 1 is the default. PARM 6 of 1 turns it to -1; any other nonzero value is noted
            // and the default stays.
            int order = 1;
            if (z.parm_given[6] && z.parm[6] != 0) {
                if (z.parm[6] == 1) order = -1;
                else import_note(s, "PARM 6 " + real_text(z.parm[6]), "not an order of a coordinate break (0 or 1)");
            }
            lens_command("dt " + std::to_string(order));
            lens_command("dcx " + num(z.parm[1]));
            lens_command("dcy " + num(z.parm[2]));
            lens_command("dcz 0");
            // The first two angles change sign on the way in and the third does not: PARM 3 of 10
            // gives "tla -10", while PARM 5 of 10 gives "tlc 10".
            lens_command("tla " + num(-z.parm[3]));
            lens_command("tlb " + num(-z.parm[4]));
            lens_command("tlc " + num(z.parm[5]));
        }
        note_unused_parms(s, z, 1, 6);
        break;
    case kKindEvenAsphere: {
        // Parameter n belongs to r^(2n), so 2 to 5 cover r^4 to r^10 and fit the fixed
        // coefficients. A nonzero value at 1 or from 6 on calls for the general form.
        bool beyond = false;
        int highest = 0;
        for (int n = 1; n < kParms; ++n)
            if (z.parm_given[n] && z.parm[n] != 0) {
                highest = n;
                if (n == 1 || n >= 6) beyond = true;
            }
        if (beyond) {
            // Terms of r^2 and beyond r^10 need the general radial asphere: AS i multiplies r^(2i).
            lens_command("asp asr " + std::to_string(2 * highest));
            for (int n = 1; n <= highest; ++n)
                if (z.parm[n] != 0) lens_command("as" + std::to_string(n) + " " + num(z.parm[n]));
        } else if (highest > 0) {
            // The two empty names stand for 0 and 1, so the parameter number can index the table
            // directly; the loop starts at 2 and never uses them.
            static const char* const names[] = {"", "", "ad", "ae", "af", "ag"};
            for (int n = 2; n <= 5; ++n)
                if (z.parm_given[n]) lens_command(std::string(names[n]) + " " + num(z.parm[n]));
        }
        break;
    }
    case kKindToroidal: {
        const double r = z.parm[1];
        // A radius of 0 means flat in x and must not be divided by; 20 gives a curvature of 0.05.
        lens_command("cvx " + num(r != 0 ? 1.0 / r : 0.0));
        note_unused_parms(s, z, 1, 1);
        break;
    }
    case kKindGrating: {
        const double lines = z.parm[1];  // per micrometre
        if (lines != 0) {
            // 0.6 lines per micrometre are 600 per millimetre, a spacing of about 0.001667 mm. It
            // is then divided by the millimetres per lens unit, 25.4 in an inch lens. With no
            // lines there is no spacing to form, and the surface gets no grating.
            const double spacing_mm = 1.0 / (1000.0 * lines);
            lens_command("gsp " + num(spacing_mm / (lens.lens_units > 0 ? lens.lens_units : 1.0)));
            lens_command("gor " + std::to_string(static_cast<int>(std::lround(z.parm[2]))));
        }
        note_unused_parms(s, z, 1, 2);
        break;
    }
    case kKindStandard:
        // The range 9 to 0 is empty, so each nonzero parameter is noted.
        note_unused_parms(s, z, 9, 0);
        break;
    default:
        note_unused_parms(s, z, 9, 0);
        break;
    }
    // Apertures do not depend on the surface type and are entered for all of them.
    enter_apertures(s, z);
}

// ---- Glasses ----

bool find_in_catalogs_of_file(const std::string& name, int* slot, std::string* padded)
{
    // The first catalog of the list that has the glass wins, so the order of GCAT decides between
    // glasses of the same name. The outputs are written only on success.
    for (int c : zmx.catalogs) {
        const std::string p = import_find_in_slot(c, name);
        if (!p.empty()) {
            *slot = c;
            *padded = p;
            return true;
        }
    }
    return false;
}

// The ordinary lookup of the program, then the "O_" and "H_" forms.
bool find_in_all_catalogs(const std::string& name, int* slot, std::string* padded)
{
    for (const char* prefix : {"", "O_", "H_"}) {
        const std::string n = prefix + upper(name);
        // Checked with the prefix included, as p holds kGlassNameLength characters and one more.
        if (n.size() > kGlassNameLength) continue;
        char p[kGlassNameLength + 1];
        pad_glass_name(n.c_str(), p);
        int found = -1;
        if (find_catalog_glass(p, &found) >= 0) {
            *slot = found;
            *padded = p;
            return true;
        }
    }
    return false;
}

// Looks for the glass in the file's own catalogs, then in all of them, then builds a model glass
// from the index and V-number on the line. If none of these works, a message is given and the
// medium stays as it was.
void glass_row(int s)
{
    const std::string name = value_text(0);
    const std::string u = upper(name);
    if (u == "MIRROR") {
        lens_command("gla reflect");
        // Turns to 1 after an odd number of mirrors and back after the next; the sign of later
        // thicknesses in glass depends on it.
        import_state.mirror_parity ^= 1;
        return;
    }
    int slot = -1;
    std::string padded;
    if (find_in_catalogs_of_file(name, &slot, &padded) || find_in_all_catalogs(name, &slot, &padded)) {
        import_use_catalog_glass(s, slot, padded);
    } else if (value_count() > 4 && number_argument(3) != 0 && number_argument(4) != 0) {
        const double nd = number_argument(3), vd = number_argument(4);
        std::string model = u;
        // A name that cannot serve as a glass name is replaced by one made from the surface
        // number, SRF5GL for surface 5.
        if (model.empty() || model.size() > kGlassNameLength || model[0] == '_' || !import_name_is_safe(model))
            model = "SRF" + std::to_string(s) + "GL";
        if (nd == 1.5 && vd == 40)
            import_note(s, "GLAS " + name,
                        "in no catalog; its index and V-number are the placeholders 1.5 and 40, entered as a model glass");
        import_use_model_glass(s, model, nd, vd);
    } else {
        char b[160];
        std::snprintf(b, sizeof b, "%.60s", name.c_str());
        import_message(kMsgImportGlassMissing, {fmt_int(s), fmt_text(b)});
        return;
    }
    SurfaceRecord& r = surface_table[s];
    // Covers a DISZ line read before the glass was known; the DISZ case covers the other order.
    // Testing for a positive thickness keeps the sign from being turned twice.
    if (r.medium_kind == kMediumCatalogGlass && import_state.mirror_parity == 1 && r.thickness > 0)
        lens_command("th " + num(-r.thickness));
}

// ---- Field and wavelengths ----

void field_row(bool x)
{
    int n = value_count();
    // FTYP tells how many values are real fields, so the ones after them are cut off. Without it
    // the whole row counts.
    if (zmx.field_count >= 0 && zmx.field_count < n) n = zmx.field_count;
    double best = 0;
    for (int i = 0; i < n; ++i) {
        const double v = number_argument(i);
        // The largest field by size wins and keeps its sign: from 0, 10 and -14 it takes -14.
        if (std::fabs(v) > std::fabs(best)) best = v;
    }
    if (x) {
        if (best != 0) import_lens_note(import_statement_text(), "the field is given by y values only");
        return;
    }
    switch (zmx.field_code) {
    case 0:
        lens.field_kind = 1;
        // A zero field is replaced by a tiny one, here and in the cases below, so the field is
        // never exactly 0. The angle is in radians, so 0.001 is not multiplied by kDegree.
        lens.field_angle = best != 0 ? best * kDegree : 0.001;
        break;
    case 1:
        lens.field_kind = 0;
        lens.object_height = best != 0 ? best : 1e-10;
        break;
    case 2:
    case 3:
        import_state.pending_field_height = best != 0 ? best : 1e-10;
        break;
    default:
        break;
    }
}

// Sets the field kind to angle, which agrees with field_code 0, so a file without an FTYP line is
// read the same way throughout.
void zmx_start()
{
    zmx = ZmxState{};
    import_state.aperture_fix = 7;
    lens.field_kind = 1;
}

// Passes a line on as one statement without its leading blanks. NAME is the exception: its text is
// put in quotes, with inner double quotes and backslashes escaped, so the reader takes it as a
// single value.
void zmx_statements(const std::string& line, std::vector<std::string>& out)
{
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::string body = line.substr(i);
    if (body.size() > 5 && upper(body.substr(0, 4)) == "NAME") {
        // The title is the rest of the line as it stands, quotes and all.
        std::string t;
        for (char c : body.substr(5)) {
            if (c == '"' || c == '\\') t.push_back('\\');
            t.push_back(c);
        }
        out.push_back("NAME \"" + t + "\"");
        return;
    }
    out.push_back(body);
}

void zmx_before_end()
{
    close_surface();
    auto& w = import_state.wavelengths;
    // Trims the list here because WAVL does not check the count, and FTYP may come after the
    // wavelengths.
    if (zmx.wavelength_count > 0 && static_cast<int>(w.size()) > zmx.wavelength_count)
        w.resize(static_cast<std::size_t>(zmx.wavelength_count));
    // The reference is set last, when the list has its final length.
    if (zmx.reference_wavelength > 0) import_reference_wavelength(zmx.reference_wavelength);
}

}  // namespace

const ImportFormat zmx_import_format = {'z', 262, kZmxSilent, ".zmx", zmx_start, zmx_statements, zmx_before_end, nullptr, true, nullptr};

// Carries out one keyword. Lines that describe a surface use the number in s, which is read before
// SURF can move on.
int import_zmx_keywords()
{
    import_take_values();
    const int s = import_state.surface;
    switch (current_command) {
    case kZmxSurf: {
        // Must come before the move, since close_surface takes the surface number from
        // import_state.
        close_surface();
        int n = value_int(0);
        // A negative number means the surface after the current one.
        if (n < 0) n = import_state.surface + 1;
        if (!import_go_to_surface(n)) return 0;
        // Reached only if the move worked; otherwise zmx.open stays false and later qualifier
        // lines are never entered.
        zmx.surface = ZmxSurface{};
        zmx.open = true;
        return 0;
    }
    case kZmxType: {
        const std::string w = upper(value_text(0));
        // The word is kept for the notes on unused parameters, which name the type as the file
        // wrote it.
        zmx.surface.type_word = w;
        if (w == "STANDARD") zmx.surface.kind = kKindStandard;
        else if (w == "COORDBRK") zmx.surface.kind = kKindCoordinateBreak;
        else if (w == "EVENASPH") zmx.surface.kind = kKindEvenAsphere;
        else if (w == "TOROIDAL") zmx.surface.kind = kKindToroidal;
        else if (w == "DGRATING") zmx.surface.kind = kKindGrating;
        else {
            zmx.surface.kind = kKindOther;
            import_note(s, "TYPE " + w, "a surface type the program does not have; read as a standard surface");
        }
        return 0;
    }
    case kZmxCurv: {
        // The second value tells the kind of solve; p and q are its data. The curvature itself is
        // written first in each case, and the solve follows it.
        const int code = value_int(1);
        const double c = number_argument(0), p = number_argument(2), q = number_argument(3);
        switch (code) {
        case 0:
        case 1: lens_command("cv " + num(c)); break;
        case 2: lens_command("cv " + num(c)); lens_command("pu " + num(p)); break;
        case 3: lens_command("cv " + num(c)); lens_command("puc " + num(p)); break;
        case 4: {
            const int from = static_cast<int>(p);
            if (std::fabs(std::fabs(q) - 1.0) > 1e-12)
                import_note(s, import_statement_text(), "a curvature pickup takes only the sign of its factor");
            lens_command("cv " + num(c));
            // The source is given relative to this surface: on surface 5, a pickup from 3 becomes
            // -2. A negative factor picks up with the opposite sign.
            lens_command(std::string("pk ") + (q < 0 ? "cvm " : "cv ") + std::to_string(from - s));
            break;
        }
        case 5: lens_command("cv " + num(c)); lens_command("pi " + num(p)); break;
        case 6: lens_command("cv " + num(c)); lens_command("pic " + num(p)); break;
        case 7: lens_command("cv " + num(c)); lens_command("al 0"); break;
        default:
            lens_command("cv " + num(c));
            import_note(s, import_statement_text(), "a curvature solve the program does not have");
            break;
        }
        return 0;
    }
    case kZmxDisz: {
        double t;
        const std::string text = value_is_text(0) ? upper(value_text(0)) : std::string();
        // Any word starting with INF is an infinite distance, entered as 1e20.
        if (text.rfind("INF", 0) == 0) t = 1e20;
        else t = number_argument(0);
        // After an odd number of mirrors the light runs backwards, so a positive thickness in a
        // catalog glass is turned. A negative one is taken as already signed.
        if (surface_table[s].medium_kind == kMediumCatalogGlass && import_state.mirror_parity == 1 && t > 0) t = -t;
        lens_command("th " + num(t));
        return 0;
    }
    case kZmxGlas: glass_row(s); return 0;
    case kZmxConi: lens_command("cc " + num(number_argument(0))); return 0;
    case kZmxDiam: {
        const double a = std::fabs(number_argument(0));
        // Goes in at once, so an aperture from CLAP, entered when the surface closes, comes after
        // it. A diameter line of 0 leaves the surface without this aperture.
        if (s > 0 && a > 0) lens_command("ap " + num(a));
        return 0;
    }
    case kZmxClap: take_pair(zmx.surface.clap); return 0;
    case kZmxObsc: take_pair(zmx.surface.obsc); return 0;
    case kZmxSqap: take_pair(zmx.surface.sqap); return 0;
    case kZmxObdc: take_pair(zmx.surface.obdc); return 0;
    case kZmxStop: import_set_stop(s); return 0;
    case kZmxParm: {
        const int n = value_int(0);
        // Index 0 is unused, so 1 to 8 are stored, whatever the type; a number outside is noted
        // only if its value is not zero.
        if (n >= 1 && n < kParms) {
            zmx.surface.parm[static_cast<std::size_t>(n)] = number_argument(1);
            zmx.surface.parm_given[static_cast<std::size_t>(n)] = true;
        } else if (number_argument(1) != 0) {
            import_note(s, import_statement_text(), "not a parameter the program takes");
        }
        return 0;
    }
    case kZmxXdat:
        // XDAT 1 and 2 are the count of terms and their normalization radius: data only with terms.
        if (value_int(0) >= 3 && value_count() > 1 && number_argument(1) != 0)
            import_note(s, import_statement_text(), "extra data of a surface type are not taken");
        return 0;
    case kZmxName: {
        const std::string t = value_text(0);
        // 32 characters fit whole; a longer title is cut to 29 and three dots.
        if (t.size() <= 32) {
            std::snprintf(lens.title, sizeof lens.title, "%s", t.c_str());
        } else {
            std::snprintf(lens.title, sizeof lens.title, "%.29s...", t.c_str());
        }
        std::memcpy(lens.title_saved, lens.title, sizeof lens.title);
        return 0;
    }
    case kZmxUnit: {
        const std::string u = upper(value_text(0));
        // Stays 0 for an unknown word, in which case lens_units is not touched and a note is left.
        // Otherwise it is the millimetres in one lens unit.
        double mm = 0;
        if (u == "MM") mm = 1;
        else if (u == "CM") mm = 10;
        else if (u == "IN") mm = 25.4;
        else if (u == "METER" || u == "M") mm = 1000;
        if (mm > 0) lens.lens_units = mm;
        else import_lens_note("UNIT " + u, "not a lens unit the program knows; millimetres kept");
        return 0;
    }
    case kZmxEnpd: import_entrance_pupil(number_argument(0)); return 0;
    case kZmxFnum: import_f_number(number_argument(0)); return 0;
    case kZmxObna:
        lens.na_object = number_argument(0);
        lens.aperture_spec_kind = 1;
        // Takes back the value zmx_start set, since the aperture is now given on the object side.
        import_state.aperture_fix = 0;
        return 0;
    case kZmxFtyp: {
        const int code = value_int(0);
        // Stored even for an unknown code; field_row then finds no case for it and leaves the
        // field as it is.
        zmx.field_code = code;
        if (code == 0) lens.field_kind = 1;
        else if (code == 1) lens.field_kind = 0;
        else if (code == 2) import_state.field_fix = true;
        else if (code == 3) {
            import_state.field_fix = true;
            import_lens_note(import_statement_text(),
                             "a real image height is taken as the paraxial image height");
        } else {
            import_lens_note(import_statement_text(), "a field kind the program does not have");
        }
        if (value_count() > 2) zmx.field_count = value_int(2);
        if (value_count() > 3) zmx.wavelength_count = value_int(3);
        return 0;
    }
    case kZmxYfln: field_row(false); return 0;
    case kZmxXfln: field_row(true); return 0;
    case kZmxWavm: {
        const int n = value_int(0);
        // A wavelength beyond the count from FTYP is skipped here; if FTYP comes later,
        // zmx_before_end trims it instead.
        if (zmx.wavelength_count > 0 && n > zmx.wavelength_count) return 0;
        import_set_wavelength(n, number_argument(1), value_count() > 2 ? number_argument(2) : 1.0);
        return 0;
    }
    case kZmxWavl:
        import_state.wavelengths.clear();
        // Values are already in micrometres and need no scaling. Each weight starts at 1, so a
        // WWGT line counts only if it follows.
        for (int i = 0; i < value_count(); ++i) import_set_wavelength(i + 1, number_argument(i), 1.0);
        return 0;
    case kZmxWwgt:
        for (int i = 0; i < value_count() && i < static_cast<int>(import_state.wavelengths.size()); ++i)
            import_state.wavelengths[static_cast<std::size_t>(i)].weight = number_argument(i);
        return 0;
    // Only kept here and applied in zmx_before_end, because wavelength lines may still follow.
    case kZmxPwav: zmx.reference_wavelength = value_int(0); return 0;
    case kZmxRopd: {
        const int code = value_int(0);
        // The codes are in another order than wrsp: 0, 1 and 2 become 2, 0 and 1. Other codes
        // leave it unchanged.
        if (code == 0) lens.wrsp = 2;
        else if (code == 1) lens.wrsp = 0;
        else if (code == 2) lens.wrsp = 1;
        return 0;
    }
    case kZmxGfac:
        if (value_int(1) != 0 || value_int(0) != 0)
            import_message(kMsgImportApodization, {fmt_text(import_statement_text().c_str())});
        return 0;
    case kZmxPzup: {
        const int from = static_cast<int>(number_argument(0));
        const double f = number_argument(1), offset = value_count() > 2 ? number_argument(2) : 0.0;
        if (std::fabs(std::fabs(f) - 1.0) > 1e-12)
            import_note(s, import_statement_text(), "a thickness pickup takes only the sign of its factor");
        // On surface 6 a pickup from 4 with factor -1 and no offset becomes a thm pickup from -2.
        // The size of the factor is lost, which the note above reports.
        lens_command(std::string("pk ") + (f < 0 ? "thm " : "th ") + std::to_string(from - s) + " " + num(offset));
        return 0;
    }
    case kZmxPpar:
        import_note(s, import_statement_text(), "the parameter's value is taken, its link to the other surface is not");
        return 0;
    case kZmxGcat:
        for (int i = 0; i < value_count(); ++i) {
            const int slot = import_maker_slot(value_text(i));
            // Unknown makers are skipped and the others are added in order, which is the order in
            // which glass_row searches them.
            if (slot >= 0) zmx.catalogs.push_back(slot);
        }
        return 0;
    default:
        return 0;  // the keywords that carry nothing for the lens
    }
}

}  // namespace vr
