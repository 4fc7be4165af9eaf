// The pen stream and the CAD export: pen_move and pen_draw send each point of a drawing to the
// graphics window or, while an export runs, into the DXF file; the export commands name and
// open the file, draw into it and close it on every way out.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <sys/stat.h>

#include "framework/command/arguments.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/file_trust.h"
#include "framework/command/interpreter.h"
#include "framework/command/preferences.h"
#include "framework/command/running_command.h"
#include "framework/windows/display_list.h"
#include "framework/windows/line_primitives.h"
#include "optics/draw/cad_text.h"
#include "optics/draw/draw_conditions.h"
#include "optics/draw/drawing_internal.h"
#include "optics/draw/lens_drawing.h"
#include "optics/draw/ray_fans.h"
#include "optics/draw/solid_model.h"
#include "optics/lens/data_command_support.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/surface_frames.h"

namespace vr {

namespace {

// Preference whose text is the folder that open_export_file gives to relative names.
constexpr int kPrefPrivateDirectory = 82;

// Mode 0 keeps the point in the coordinates it came in; any other mode turns it through the view
// matrix. Mode 2 also flattens the depth, but only later, in write_vertex.
void written_coordinates(const double p[3], double out[3])
{
    if (drawing.export_coordinates == 0) {
        out[0] = p[0], out[1] = p[1], out[2] = p[2];
    } else {
        matrix_times_vector(p, drawing.view, out);
    }
}

// Expects a point that written_coordinates has already converted. The layer and the three
// coordinates each follow their DXF group code on a line of their own, so the order of these calls
// is the file format.
void write_vertex(const double w[3])
{
    cad_write_line("  0");
    cad_write_line("VERTEX");
    dxf_write_layer(drawing.cad_layer);
    cad_write_line(" 10");
    dxf_write_real(w[0]);
    cad_write_line(" 20");
    dxf_write_real(w[1]);
    cad_write_line(" 30");
    dxf_write_real(drawing.export_coordinates == 2 ? 0.0 : w[2]);
    cad_write_line(" 70");
    cad_write_line("    32");
}

}  // namespace

// Does nothing without an open file. The line end is written out as CR LF because the file is
// opened in binary mode, which adds none.
void cad_write_line(const char* text)
{
    if (!drawing.export_file) return;
    std::fputs(text, drawing.export_file);
    std::fputs("\r\n", drawing.export_file);
}

void dxf_write_layer(int layer)
{
    cad_write_line("  8");
    char t[16];
    std::snprintf(t, sizeof t, "%d", layer);
    cad_write_line(t);
}

void dxf_write_real(double value)
{
    if (std::fabs(value) < 1e-40) cad_write_line("0.0");
    else cad_write_line(cad_real_text(value).c_str());
}

void dxf_comment(const char* text)
{
    cad_write_line("999");
    cad_write_line(text);
}

// Kind 0 writes the heading and opens the ENTITIES section, 12 ends the open polyline and 13 ends
// the section and the file. Another kind writes nothing. Kind 12 must come before 13, or the last
// polyline would lack its SEQEND.
void dxf_section(int kind)
{
    if (kind == 0) {
        dxf_comment("VORN Optical Design Program DXF Output, Version 6.03");
        dxf_comment((std::string("Lens ID: ") + lens.title).c_str());
        dxf_comment((std::string("Designer: ") + lens.designer).c_str());
        dxf_comment((std::string("mm per LENS UNIT (1=mm, 25.4=inches, etc.): ") + cad_real_text(lens.lens_units)).c_str());
        for (const char* t : {"  0", "SECTION", "  2", "ENTITIES"}) cad_write_line(t);
    } else if (kind == 13) {
        for (const char* t : {"  0", "ENDSEC", "  0", "EOF"}) cad_write_line(t);
    } else if (kind == 12) {
        if (!drawing.curve_open) return;
        // A pen_move with no pen_draw after it leaves one vertex. The point is repeated so that
        // the polyline has two; a move and two draws count 3 and need no repeat.
        if (drawing.polyline_vertices == 1) write_vertex(drawing.last_cad_point);
        cad_write_line("  0");
        cad_write_line("SEQEND");
        dxf_write_layer(drawing.cad_layer);
        drawing.curve_open = false;
    }
}

// Starts a new curve at p on the current device. In a DXF export this writes the polyline header
// and the first vertex at once, so each move costs a whole entity even when nothing is drawn from
// it.
void pen_move(const double p[3])
{
    if (drawing.device == kDeviceDxf) {
        // The previous polyline is ended first, while last_cad_point still holds its point and not
        // the new one.
        if (drawing.curve_open) dxf_section(12);
        double w[3];
        written_coordinates(p, w);
        std::memcpy(drawing.last_cad_point, w, sizeof w);
        for (const char* t : {"  0", "POLYLINE"}) cad_write_line(t);
        dxf_write_layer(drawing.cad_layer);
        // Code 66 announces that vertices follow, and flag 8 marks a 3D polyline, which the flag
        // 32 in write_vertex matches.
        for (const char* t : {" 66", "     1", " 10", "0.0", " 20", "0.0", " 30", "0.0", " 70", "     8"}) cad_write_line(t);
        write_vertex(w);
        drawing.curve_open = true;
        drawing.polyline_vertices = 1;
        return;
    }
    if (drawing.device == kDeviceIges) return iges_pen_move(p);
    if (drawing.device != kDeviceWindow) return;
    // The hidden-line solid hands over points already in view space.
    if (drawing.style == kStyleHiddenLine) return move_to(p[0], p[1]);
    double v[3];
    matrix_times_vector(p, drawing.view, v);
    move_to(v[0], v[1]);
}

// Continues the curve that pen_move started. A DXF vertex belongs to the POLYLINE header written
// there, so a move has to come first.
void pen_draw(const double p[3])
{
    if (drawing.device == kDeviceDxf) {
        double w[3];
        written_coordinates(p, w);
        std::memcpy(drawing.last_cad_point, w, sizeof w);
        write_vertex(w);
        ++drawing.polyline_vertices;
        return;
    }
    if (drawing.device == kDeviceIges) return iges_pen_draw(p);
    if (drawing.device != kDeviceWindow) return;
    if (drawing.style == kStyleHiddenLine) return draw_to(p[0], p[1]);
    double v[3];
    matrix_times_vector(p, drawing.view, v);
    draw_to(v[0], v[1]);
}

// Ends the curve in the way the current device needs. A second call is harmless for DXF, as
// dxf_section(12) returns when no curve is open.
void end_curve()
{
    if (drawing.device == kDeviceDxf) dxf_section(12);
    else if (drawing.device == kDeviceIges) iges_section(12);
    else if (drawing.device == kDeviceWindow) end_picture(0);
}

// Returns an empty string for an empty or refused name, which open_export_file turns into a
// refusal. Absolute names are used as typed. With folder "/home", the name "plans\a.dxf" gives
// "/home/dwg/plans/a.dxf" if the dwg folder exists, otherwise "/home/plans/a.dxf".
std::string export_path(const char* typed, const char* private_directory)
{
    std::string name = typed ? typed : "";
    for (char& c : name)
        if (c == '\\') c = '/';
    if (name.empty()) return "";
    if (name[0] == '/') return name;
    // A relative name stays inside its folder: no component may climb out of it.
    std::size_t start = 0;
    // Whole components are compared, so "a/../b" is refused while "a..b" passes.
    while (start <= name.size()) {
        const std::size_t end = name.find('/', start);
        const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..") return "";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::string folder = private_directory ? private_directory : "";
    if (!folder.empty() && folder.back() != '/') folder += '/';
    struct stat st {};
    const std::string dwg = folder + "dwg/";
    if (::stat(dwg.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return dwg + name;
    return folder + name;
}

namespace {

// Opens the export file of the typed name: 0, or the refusal (-9998) with nothing written.
int open_export_file(const char* typed)
{
    if (reading_outside_file()) return refuse(kMsgExportFromFile);
    const char* priv = pref_string(kPrefPrivateDirectory);
    const std::string path = export_path(typed, priv ? priv : "");
    if (path.empty()) return refuse(kMsgExportNameClimbs, {fmt_text(typed ? typed : "")});
    // This mode empties an existing file, so the refusals above have to come first.
    drawing.export_file = std::fopen(path.c_str(), "wb+");
    if (!drawing.export_file) return refuse(kMsgExportOpen, {fmt_text(path.c_str())});
    return 0;
}

// Puts the device back to the window. Without that, later drawing would still go to the export
// path, and export_dxf and export_iges would return at once because they start only from the
// window.
void close_export()
{
    if (drawing.export_file) std::fclose(drawing.export_file);
    drawing.export_file = nullptr;
    drawing.device = kDeviceWindow;
    drawing.curve_open = false;
}

}  // namespace

// Runs the lens drawing and then the ray sets with the pen stream sent to the file. The device
// changes only after the file has opened, so a refusal leaves the window in use. The end of the
// file is written even when drawing fails.
int export_dxf()
{
    if (drawing.device != kDeviceWindow) return 0;  // an export never starts another
    const int type = argument_int_or(0, 1);
    const int e = open_export_file(argument_text(5));
    if (e) return e;
    DrawConditions& dc = drawdetail::conditions();
    const int saved = dc.export_coordinates;
    // The faces of the hidden-line solid are written in lens coordinates.
    if (type == 4) dc.export_coordinates = 0;
    // The pen functions read this copy, so it is taken after the override for type 4. The user's
    // own setting in the conditions record is put back at the end.
    drawing.export_coordinates = dc.export_coordinates;
    drawing.device = kDeviceDxf;
    drawing.curve_open = false;
    drawing.polyline_vertices = 0;
    dxf_section(0);
    int result = draw_lens_command();
    if (result == 0 && !drawing.failed) result = draw_ray_sets();
    dxf_section(12);
    dxf_section(13);
    close_export();
    dc.export_coordinates = saved;
    return result;
}

int export_iges()
{
    if (drawing.device != kDeviceWindow) return 0;  // an export never starts another
    const char* typed = argument_text(4);
    const int e = open_export_file(typed);
    if (e) return e;
    // Keeps the name as typed, not the resolved path that was opened.
    iges_file_name = typed ? typed : "";
    drawing.device = kDeviceIges;
    drawing.curve_open = false;
    // The curve table lives in the facet model's rows: without them nothing can be stored.
    int result = 0;
    if (prepare_solid_buffers(false)) {
        iges_section(0);
        result = draw_lens_command();
        if (result == 0 && !drawing.failed) result = draw_ray_sets();
        iges_section(12);
        iges_section(13);
    }
    close_export();
    return result;
}

namespace {

// Runs one export as the command `row` with whole-number values `ints` and the file name
// `name` after them; the history keeps the export as that command with these values.
int run_rewritten_export(std::initializer_list<int> ints, const std::string& name, int row,
                         int (*exporter)())
{
    // The cell built below points into this string, so it is static and outlives the call. The
    // next rewritten export replaces its text.
    static std::string text_store;
    text_store = name;
    ArgumentCell** cells = reset_value_slots();
    int k = 0;
    for (int v : ints) {
        cells[k]->type = 1, cells[k]->mark = 0, cells[k]->length = 0, cells[k]->value.i = v;
        ++k;
    }
    cells[k]->type = 3;
    cells[k]->mark = 0;
    // The length counts the terminator: "a.dxf" gives 6.
    cells[k]->length = std::int16_t(text_store.size() + 1);
    cells[k]->second_dimension = 0;
    cells[k]->value.p = text_store.data();
    ArgumentCell** saved_vector = arg_vector;
    const int saved_count = arg_count, saved_row = current_command;
    // The command state is switched before the history entry is made, so the entry shows the new
    // row and values. All three saved values are restored after the export.
    arg_vector = cells;
    arg_count = k + 1;
    current_command = row;
    drawdetail::record_rewritten_command();
    const int result = exporter();
    arg_vector = saved_vector;
    arg_count = saved_count;
    current_command = saved_row;
    return result;
}

}  // namespace

// Translates one general command into the argument layout of export_dxf or export_iges. The number
// of values fixes where the name lands: four before it put it at argument 4, which export_iges
// reads, and five put it at argument 5, which export_dxf reads. A format other than 0 or 1 does
// nothing.
int export_cad_command()
{
    const int format = argument_int_or(0, 0);
    if (format != 0 && format != 1) return 0;
    const int option = argument_int_or(3, 0), first = argument_int_or(4, 0), last = argument_int_or(5, 0);
    if (format == 1) {
        // The IGES form: drawing type, option, first and last surface and the IGES name.
        const char* name = argument_text(7);
        return run_rewritten_export({argument_int_or(2, 1), option, first, last}, name ? name : "",
                                    kRowExportIges, export_iges);
    }
    // Choice 11 becomes type 4 with the third value set to 1. Choice 4 drops the option; choice 2
    // with option 3 and surfaces 1 to 6 becomes 2, 3, 0, 1, 6.
    const int choice = argument_int_or(1, 1);
    const char* name = argument_text(6);
    if (choice == 11)
        return run_rewritten_export({4, 0, 1, first, last}, name ? name : "", kRowExportDxf, export_dxf);
    return run_rewritten_export({choice, choice == 4 ? 0 : option, 0, first, last}, name ? name : "",
                                kRowExportDxf, export_dxf);
}

}  // namespace vr
