// The reading frame of foreign lens files. A reader decodes the file, makes a new lens and runs
// each line through its import dictionary: the commands of one context letter, served by one
// handler. The frame knows nothing of any format; a format is a small table (its letter, a start,
// the rewriting of a line into statements, an end), so further families are added as further
// tables without touching it.
//
// Foreign text never reaches the command language as it stands: each statement is cut into
// words, its keyword must name a command of the dictionary, and the command line that runs is
// composed from that keyword, numbers re-formatted by the frame and every other word as a
// quoted, escaped text. So no foreign word can name a program command, a function or a variable.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "framework/command/checked_format.h"

namespace vr {

// ---- Decoding ----
// A byte-order mark FF FE or FE FF: UTF-16 little or big endian; EF BB BF: UTF-8; the text
// becomes 8-bit, Latin-1 where the character fits and '?' otherwise. Without a mark the bytes
// stay as they are (ASCII and Latin-1 files).
std::string decode_foreign_text(std::string_view bytes);

struct ImportFormat;

// ---- Statements ----
// The words of a statement: blanks and tabs separate them, a double-quoted text is one word
// (its quotes kept).
std::vector<std::string> split_foreign_words(const std::string& statement);
// The command line for a statement under the dictionary letter, or false with the reason.
// Only keywords whose command row the dictionary's handler serves are taken.
// A keyword of the silent row gives an empty command: nothing needs to run.
bool compose_foreign_statement(const std::string& statement, const ImportFormat& format, std::string* command,
                               std::string* why);

// ---- Import state shared by the readers and their dictionaries ----
struct ImportWavelength {
    double wavelength;  // micrometres
    double weight;
};
// One value of the running keyword, kept: the commands a dictionary runs for it have arguments
// of their own.
struct ImportValue {
    int type = 0;  // 1 int, 2 real, 3 text
    int integer = 0;
    double real = 0;
    std::string text;
};
struct ImportState {
    int surface = 0;          // the import surface (kept current)
    int mirror_parity = 0;    // flipped by each reflecting surface
    double pending_fno = 0;   // the f-number of an image-space aperture (fix kind 6)
    double pending_field_height = 0;  // a paraxial image height (field fix)
    int aperture_fix = 0;     // 5 entrance pupil, 6 f-number, 7 stop aperture, 0 none
    bool field_fix = false;   // the field is a paraxial image height
    int line_number = 0;
    std::string keyword;      // the foreign keyword of the running statement
    std::vector<ImportValue> values;  // its values
    std::vector<ImportWavelength> wavelengths;  // kept while reading, entered at the end
    bool wavelengths_given = false;
    bool stopped = false;     // a fault ended the reading (the rest of the file is not run)
    bool lens_replaced = false;  // the new lens was made (also when the reading failed after it)
    int stop_result = 0;
};
extern ImportState import_state;

// ---- A format ----
struct ImportFormat {
    char letter;                     // the dictionary's context letter (lower case)
    int handler;                     // the handler entry that serves the dictionary
    int silent_row;                  // the row of the keywords that carry nothing for the lens
    const char* name;                // ".zmx", for messages
    void (*start)();                 // after the new lens is made
    // The statements of one decoded line (rewrites, joins, comments); none for a line that is
    // only a comment or is held for a later line.
    void (*statements)(const std::string& line, std::vector<std::string>& out);
    void (*before_end)();            // before the lens entry ends (wavelengths, held data)
    // After the entry ended, before the fixes: 0 or the reader's failure (a post-processing
    // that can fail, as the ".len"/".lns" family has). Null: nothing.
    int (*after_end)();
    bool fixes;                      // the aperture and field fixes run after a clean end
    // A format whose file is a sequence of records rather than command lines reads it here,
    // from the open read file, instead of the frame's line loop. Null: lines as commands.
    int (*read_records)();
};

// Reads path with the format: 0, or a failure (-9998 after a reported error). The lens is
// always replaced.
int import_foreign_file(const ImportFormat& format, const std::string& path);
// The same over text already in memory (the fuzz target and the benchmark).
int import_foreign_text(const ImportFormat& format, std::string_view bytes);

// ---- What dictionaries use ----
// The text in upper case (ASCII letters).
std::string import_upper(const std::string& text);
// A real as the command language reads it back exactly: a point or an exponent always.
std::string import_number(double v);
// Keeps the running keyword's values (the handlers call it first).
void import_take_values();
inline int value_count() { return static_cast<int>(import_state.values.size()); }
inline bool value_is_text(int i) { return i >= 0 && i < value_count() && import_state.values[static_cast<std::size_t>(i)].type == 3; }
inline int value_type(int i) { return i >= 0 && i < value_count() ? import_state.values[static_cast<std::size_t>(i)].type : 0; }
inline int value_int(int i) { return i >= 0 && i < value_count() ? import_state.values[static_cast<std::size_t>(i)].integer : 0; }
inline double value_real(int i) { return i >= 0 && i < value_count() ? import_state.values[static_cast<std::size_t>(i)].real : 0.0; }
inline std::string value_text(int i)
{
    return i >= 0 && i < value_count() ? import_state.values[static_cast<std::size_t>(i)].text : std::string();
}
// Runs a program command composed by a dictionary (numbers and checked names only) with the
// lens context pushed; 0 or its failure.
int run_lens_command(const std::string& command);
// Makes n the import surface and the current surface (the lens grows to it). False when n is
// beyond the lens table: message -474 with Max_surfaces is reported and the reading stops.
bool import_go_to_surface(int n);
// A datum not taken, named by surface, keyword and value, with the reason.
void import_note(int surface, const std::string& datum, const std::string& reason);
// A lens-wide datum not taken.
void import_lens_note(const std::string& datum, const std::string& reason);
// Message n with its values, printed while text output is off.
void import_message(int n, std::initializer_list<FormatArg> values);
// The running statement's keyword and its values, as the file wrote them (for the notes).
std::string import_statement_text();
// True when a name may go into a lens: printable, no '"' and no ';'.
bool import_name_is_safe(const std::string& name);
// The aperture the file gives: an entrance-pupil diameter (fixed after reading, kind 5) or an
// f-number (kind 6, the beam radius 1 until the fix).
void import_entrance_pupil(double diameter);
void import_f_number(double f);
// The aperture stop moves to s (the reference surface with it when they were the same).
void import_set_stop(int s);
// Keeps wavelength n (1-based), growing the count to it, within Max_wavelengths; false (with a
// note) beyond it.
bool import_set_wavelength(int n, double wavelength, double weight);
// Reference wavelength w first, then the shortest, then the longest of the rest.
void import_reference_wavelength(int w);

// Messages.
constexpr int kMsgImportApodization = -1102;   // text keyword and values
constexpr int kMsgImportGlassMissing = -1105;   // int surface, text name
constexpr int kMsgImported = -1238;             // text path
constexpr int kMsgImportNote = -3971;           // int surface, text datum and reason
constexpr int kMsgImportLensNote = -3972;       // text datum and reason
constexpr int kMsgImportTooLarge = -3973;       // text path, int limit
constexpr int kMsgImportNoDialog = -3974;
constexpr int kMsgImportNoReader = -3975;      // text path

}  // namespace vr

namespace vr {

// ---- Glasses ----
// Catalog slot of a maker's word (SCHOTT, OHARA, HOYA, HIKARI, SUMITA, CDGM, MISC, INFRARED,
// CORNING), or -1.
int import_maker_slot(const std::string& maker);
// The padded name under which catalog slot holds name: as written, else with hyphens and blanks
// ignored on both sides; "" when the catalog has no such glass.
std::string import_find_in_slot(int slot, const std::string& name);
// Gives surface s the glass of catalog slot: the catalog glass itself when the ordinary lookup
// of its name reaches that catalog, else (another catalog holds a glass of the same name first)
// a table glass of its indices at the lens wavelengths, entered when the wavelengths are known.
void import_use_catalog_glass(int s, int slot, const std::string& padded);
// A table glass for surface s from indices at wavelengths (micrometres), interpolated to the
// lens wavelengths when they are known.
void import_use_table_glass(int s, const std::string& name, const std::vector<double>& wavelengths,
                            const std::vector<double>& indices);
// A model glass of surface s, entered once the lens wavelengths are known (its indices are
// computed for the wavelengths the lens has when it is entered).
void import_use_model_glass(int s, const std::string& name, double nd, double vd);
// Runs "gla ..." on surface s with the name checked: 0, or a note and -1 for an unsafe name.
int import_glass_command(int s, const std::string& words);

}  // namespace vr
