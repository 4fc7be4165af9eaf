/*
 * Writes the lens as command lines and keeps a checksum for each kind of section. Every line goes
 * through write_lens_line to put_lens_file_char, which adds the character to the sum chosen by the
 * section mode and then to the line buffer and the open write file. write_lens_file puts a header
 * with zero sums first, writes the data, and then overwrites that header with the final sums. The
 * same path with count_only set gives the sums without storing lines. Values equal to their
 * defaults are mostly left out, and neighbouring modules add their parts through hooks.
 */
#include "optics/files/lens_file_writer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/command/crc16.h"
#include "framework/command/definitions.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "optics/files/file_layer.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/trace/paraxial_constants.h"

namespace vr {

LensFileSums lens_file_sums;
// While set, lines are collected in string_mode_text, each ended by ';', and reach neither the
// file nor the sums.
std::uint8_t string_mode = 0;
std::string string_mode_text;
LensFileWriterHooks lens_file_writer_hooks;

namespace {

// The sink's line buffer.
char sink_line[kLensLineLimit + 1];
std::size_t sink_position = 0;

// A real value this close to its default counts as equal to it.
constexpr double kSuppress = 1e-40;

}  // namespace

// The mask keeps each sum at 65535 or less, so five columns always hold it and the length depends
// on the version text alone.
std::string lens_file_header_text(const char* version, unsigned len, unsigned ope, unsigned opc)
{
    char b[96];
    std::snprintf(b, sizeof b, "// VORN %s %5u %5u %5u", version, len & 0xffffu, ope & 0xffffu, opc & 0xffffu);
    return b;
}

void write_lens_file_header()
{
    if (!write_file_open())
        return;
    const char* version = lens_services.version_text ? lens_services.version_text() : kProgramVersionText;
    std::string header = lens_file_header_text(version, lens_file_sums.len, lens_file_sums.ope, lens_file_sums.opc);
    header += "\r\n";
    std::string& data = write_file_data();
    // The header has the same length whatever the sums, so the final one overwrites the first.
    if (data.size() >= header.size())
        data.replace(0, header.size(), header);
    else
        data = header;
}

// The sum is updated before the check for an open file, so a counting run and a real one arrive at
// the same values. A line end enters the sum as a single '\r', although "\r\n" goes to the file.
void put_lens_file_char(char c)
{
    const auto b = static_cast<std::uint8_t>(c);
    switch (lens_file_sums.section_mode) {
    case kSectionLen: lens_file_sums.len = crc16_update(lens_file_sums.len, b); break;
    case kSectionOpe: lens_file_sums.ope = crc16_update(lens_file_sums.ope, b); break;
    case kSectionOpc: lens_file_sums.opc = crc16_update(lens_file_sums.opc, b); break;
    default: break;
    }
    // Also covers the case where no file is open: the sums are then the only result.
    if (lens_file_sums.count_only || !write_file_open())
        return;
    if (c == '\r') {
        std::string& data = write_file_data();
        data.append(sink_line, sink_position);
        data += "\r\n";
        sink_position = 0;
        return;
    }
    // A line on disk keeps its first 255 characters; the rest still went into the sum.
    if (sink_position < kLensLineLimit)
        sink_line[sink_position++] = c;
}

// The cut limits what goes into the file and the sum, but not what string mode collects.
void write_lens_line(std::string_view text, std::size_t cut)
{
    if (string_mode) {
        string_mode_text.append(text);
        string_mode_text += ';';
        return;
    }
    const std::size_t n = std::min(text.size(), cut);
    for (std::size_t i = 0; i < n; ++i)
        put_lens_file_char(text[i]);
    put_lens_file_char('\r');
}

// A null text becomes an empty pair of quotes, and a quote inside gets a backslash: a"b becomes
// "a\"b".
std::string quoted_text(const char* text)
{
    std::string q = "\"";
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '"')
            q += '\\';
        q += *p;
    }
    q += '"';
    return q;
}

// Leaves the line out when the value is the default, so the default given here has to be the value
// a new lens starts with; otherwise the value would change on reading back.
void put_keyword_real(const char* keyword, double value, double default_value)
{
    if (std::fabs(value - default_value) <= kSuppress)
        return;
    put_keyword_real_plain(keyword, value);
}

void put_keyword_real_plain(const char* keyword, double value)
{
    write_lens_line(std::string(keyword) + " " + lens_file_number(value));
}

// Writes the value even when it is the default, with two blanks after the keyword. The blanks are
// part of the checksum, so changing their number changes the sums.
void put_keyword_real_always(const char* keyword, double value)
{
    write_lens_line(std::string(keyword) + "  " + lens_file_number(value));
}

void put_keyword_int(const char* keyword, long value)
{
    write_lens_line(std::string(keyword) + " " + std::to_string(value));
}

void put_keyword_int_default(const char* keyword, long value, long default_value)
{
    if (value != default_value)
        put_keyword_int(keyword, value);
}

void put_keyword_text(const char* keyword, const char* text)
{
    write_lens_line(std::string(keyword) + " " + quoted_text(text));
}

namespace {

void put_word(const char* line) { write_lens_line(line); }

// "WV" (or "WW") with as many values as keep the line within 89 characters, then one numbered
// line per value that did not fit.
void put_value_row(const char* keyword, int count, double (*value)(int))
{
    // Once one value does not fit, all later ones go on lines of their own, numbered from 1: if
    // eight values fit on the "WV" line, the next is written as "WV9".
    std::string line = keyword;
    int i = 0;
    for (; i < count; ++i) {
        std::string piece = " " + lens_file_number(value(i));
        if (line.size() + piece.size() > 89)
            break;
        line += piece;
    }
    write_lens_line(line);
    for (; i < count; ++i)
        write_lens_line(std::string(keyword) + std::to_string(i + 1) + " " + lens_file_number(value(i)));
}

double lens_wavelength(int i) { return lens.wavelength_table[i].wavelength; }
double lens_weight(int i) { return lens.wavelength_table[i].weight; }

// Gives 0 for an afocal lens or a focal length that is not finite, so the "LEN NEW" line always
// has a plain number in this place.
double focal_length_of_lens()
{
    if (lens.afocal)
        return 0.0;
    ParaxialConstants c{};
    paraxial_constants(false, false, &c, nullptr);
    return std::isfinite(c.value[0]) ? c.value[0] : 0.0;
}

void write_lens_wide_lines()
{
    // The kind selects keyword and value together, so the file keeps the quantity the user
    // specified; an unlisted kind falls back to the entrance beam radius.
    const char* aperture = "EBR";
    double av = lens.entrance_beam_radius;
    switch (lens.aperture_spec_kind) {
    case 1: aperture = "NAO"; av = lens.na_object; break;
    case 2: aperture = "PUK"; av = lens.paraxial_image_slope; break;
    case 3: aperture = "NAP"; av = lens.na_image; break;
    case 4: aperture = "FNO"; av = lens.f_number; break;
    default: break;
    }
    put_keyword_real(aperture, av, 0.0);
    // The angle is held in radians and written in degrees: 0.1 becomes about 5.73.
    if (lens.field_kind == 1)
        put_keyword_real("ANG", lens.field_angle * 57.29577951308232, 0.0);
    else if (lens.field_kind == 2)
        put_keyword_real("GIH", lens.image_height, 0.0);
    else
        put_keyword_real("OBH", lens.object_height, 0.0);
    put_keyword_real("TEM", lens.temperature, 20.0);
    put_keyword_real("PRE", lens.pressure, 1.0);
    put_keyword_text("DES", lens.designer);
    // A new lens has the unit 1.0 (millimetres); only another unit is worth a line.
    put_keyword_real("UNI", lens.lens_units, 1.0);
    put_keyword_int_default("GCS", lens.global_coordinate_surface, 1);
    if (lens_file_writer_hooks.element_drawing_defaults)
        lens_file_writer_hooks.element_drawing_defaults();
    // Notes keep the number of their slot, so with the second one empty the file has "SNO1" and
    // "SNO3".
    for (int k = 0; k < kNoteLines; ++k)
        if (lens.notes[k][0])
            put_keyword_text(("SNO" + std::to_string(k + 1)).c_str(), lens.notes[k]);
}

}  // namespace

// Writes a condition only where it differs from the state that goes without saying, so a changed
// default for new lenses has to be changed here as well. The wavelengths and weights at the end
// are written in every case.
void write_operating_conditions()
{
    if (lens.afocal)
        put_word("AFO 1");
    put_keyword_int_default("CBK", lens.callback_level, 0);
    if (lens.afocal_output_mode == 2)
        put_word("AMO UNC");
    else if (lens.afocal_output_mode == 1)
        put_word("AMO ANG");
    if (lens.wrsp != 1)
        put_word(lens.wrsp == 0 ? "WRSP Inf" : "WRSP Lsf");
    if (lens.opd_wavefront != 1)
        put_word("OPDW Off");
    if (lens.aperture_check != 1)
        put_word("APCK Off");
    if (lens.epxy) put_word("EPXY On");
    if (lens.cslv) put_word("CSLV On");
    if (lens.nolc) put_word("NOLC On");
    if (lens.gprt) put_word("GPRT On");
    if (lens.grck) put_word("GRCK On");
    // Mode 1 has no line, being the state assumed when "RAIM" is missing.
    switch (lens.ray_aiming_mode) {
    case 0: put_word("RAIM Enp"); break;
    case 2: put_word("RAIM Rrr"); break;
    case 3: put_word("RAIM Wrm"); break;
    case 4: put_word("RAIM Xrm"); break;
    case 5: put_word("RAIM Tel"); break;
    default: break;
    }
    if (lens.htnu) put_word("HTNU On");
    if (lens.zrxr) put_word("ZRXR On");
    put_keyword_real("TWL", lens.tolerance_wavelength, 0.54607);
    if (lens.txyc != 1)
        put_word("TXYC Off");
    switch (lens.tolerance_angle_unit) {
    case 1: put_word("TTUN Rad"); break;
    case 2: put_word("TTUN Min"); break;
    case 3: put_word("TTUN Sec"); break;
    default: break;
    }
    put_keyword_int_default("FANR", lens.fan_rays, 21);
    put_keyword_real("SASD", lens.sasd, 0.0);
    put_keyword_real("XABA", lens.xaba, 90.0);
    if (lens.evza)
        put_word("EVZA Rnv");
    put_value_row("WV", lens.wavelength_count, lens_wavelength);
    put_value_row("WW", lens.wavelength_count, lens_weight);
}

// Writes the lens from its first configuration, then goes back to the one that was current. Output
// is off meanwhile and is put back at the end.
void write_lens_data()
{
    // Makes sure the lines go to the file and the sums, whatever mode an earlier caller left.
    string_mode = 0;
    const bool text_was_on = text_output_enabled();
    set_text_output_enabled(false);
    const int configuration = lens.current_configuration;
    if (configuration != 1)
        select_configuration(1);

    const int image = lens.image_surface;
    // The image surface must stay the last word of this line: the reader takes it from there to
    // check the size before running the line.
    write_lens_line("LEN NEW " + quoted_text(lens.title) + " " + lens_file_focal_length(focal_length_of_lens()) + " " +
                    std::to_string(image));
    write_lens_wide_lines();
    write_surface(0, "// SRF 0");
    for (int s = 1; s <= image; ++s)
        write_surface(s, ("NXT  // SRF " + std::to_string(s)).c_str());
    write_operating_conditions();
    put_keyword_int("END", image);

    // The conditions count towards a sum of their own, and the mode goes back to the lens sum for
    // the variables. If no section is being summed, the mode stays at none throughout.
    if (lens_file_sums.section_mode != kSectionNone)
        lens_file_sums.section_mode = kSectionOpc;
    if (lens.draw_conditions && lens_file_writer_hooks.draw_conditions)
        lens_file_writer_hooks.draw_conditions();
    if (lens.spot_conditions && lens_file_writer_hooks.spot_conditions)
        lens_file_writer_hooks.spot_conditions();
    if (lens.opt_conditions && lens_file_writer_hooks.opt_conditions)
        lens_file_writer_hooks.opt_conditions();
    if (lens_file_sums.section_mode != kSectionNone)
        lens_file_sums.section_mode = kSectionLen;
    if (lens_file_writer_hooks.variables)
        lens_file_writer_hooks.variables();

    // The same condition as at the start, except that a number below 1 is not selected again.
    if (configuration != 1 && configuration >= 1)
        select_configuration(configuration);
    set_text_output_enabled(text_was_on);
}

void write_lens_file(const char* title)
{
    lens_file_sums.len = lens_file_sums.ope = lens_file_sums.opc = 0;
    // With no section chosen, the header and title lines stay out of the sums; the header could
    // not contain a sum of itself.
    lens_file_sums.section_mode = kSectionNone;
    sink_position = 0;
    if (write_file_open())
        write_file_data().clear();
    // Holds the place at the start of the data; its sums are still 0 here.
    write_lens_file_header();
    if (title) {
        put_lens_file_char('/');
        put_lens_file_char('/');
        put_lens_file_char(' ');
        for (const char* p = title; *p; ++p)
            put_lens_file_char(*p);
        // The line end moves the buffered title into the file data; without it the title would run
        // into the first lens line.
        put_lens_file_char('\r');
    }
    lens_file_sums.section_mode = kSectionLen;
    write_lens_data();
    if (lens_file_writer_hooks.operands)
        lens_file_writer_hooks.operands();
    // Summing stops before the final header is written over the first one.
    lens_file_sums.section_mode = kSectionNone;
    write_lens_file_header();
}

// Runs the whole writer for its sums alone. The shared sums are overwritten by this, while
// count_only is put back so that the next real save stores its lines again.
LensFileSums count_lens_file_sums()
{
    const int saved = lens_file_sums.count_only;
    lens_file_sums.count_only = 1;
    write_lens_file(nullptr);
    lens_file_sums.count_only = saved;
    return lens_file_sums;
}

}  // namespace vr
