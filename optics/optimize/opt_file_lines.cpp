/*
 * Writes the optimization conditions, variables and operands as command lines for the lens file,
 * and carries out the variable and operand lines when they are read back. The writers skip unused
 * slots and number the rest from 1. The line commands take their arguments in the order the
 * writers put them, so a change to one side needs the same change on the other. The actual editing
 * goes through the variable and operand editors.
 */
#include "optics/optimize/opt_file_lines.h"

#include <cstdio>
#include <cstring>

#include "framework/command/arguments.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "optics/files/lens_file_writer.h"
#include "optics/lens/lens_data.h"
#include "optics/optimize/operand_language.h"
#include "optics/optimize/opt_listings.h"
#include "optics/optimize/opt_tables.h"
#include "optics/optimize/variable_editor.h"

namespace vr {

// Puts text in double quotes with a backslash before each quote and backslash, so these characters
// cannot end the argument early. Null gives an empty pair of quotes. Control characters are copied
// as they are.
std::string opt_quoted(const char* text)
{
    std::string q = "\"";
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '"' || *p == '\\') q += '\\';
        q += *p;
    }
    q += '"';
    return q;
}

// Refuses any character below 32, tabs and line breaks included, since these would break up the
// one-line records. Null counts as empty and passes. The message is formatted here with the
// field's name, so the caller gets -9998 and has no number to report.
int opt_refuse_control_characters(const char* text, const char* field)
{
    for (const char* p = text ? text : ""; *p; ++p)
        if (static_cast<unsigned char>(*p) < 32) {
            format_message_string(kMsgControlCharacter, {fmt_text(field)});
            return -9998;
        }
    return 0;
}

void opt_write_conditions()
{
    const OptConditions& c = opt_conditions();
    put_keyword_real("OPDF", c.opdf, 0.001);
    put_keyword_real("OPDS", c.opds, 1e-8);
    put_keyword_real("OPDM", c.opdm, 0.6158);
    put_keyword_real("OPDI", c.opdi, 1e-7);
    put_keyword_real("OPBW", c.opbw, 1000);
    put_keyword_real("OPST", c.opst, 0.01);
    put_keyword_real("OPCT", c.opct, 1e-6);
    put_keyword_real("OMNA", c.omna, 0.1);
    put_keyword_real("OMXA", c.omxa, 10000);
    put_keyword_real("OMNG", c.omng, 0.5);
    put_keyword_real("OMXG", c.omxg, 100);
    // Switches are written only when they differ from the state a reader assumes: off for all but
    // OPVI, which is assumed on. Changing such a default would alter the meaning of files that
    // leave the line out.
    if (c.opvd) write_lens_line("OPVD On");
    if (c.opvi != 1) write_lens_line("OPVI Off");
    if (c.opac) write_lens_line("OPAC On");
    if (c.opzw) write_lens_line("OPZW On");
    if (c.opss) write_lens_line("OPSS On");
    if (std::strcmp(c.opoc, "oprds") != 0) write_lens_line("OPOC " + opt_quoted(c.opoc), kLensLineLimit);
}

void var_write_file_block()
{
    if (!opt_variables) return;
    bool any = false;
    // Item 0 marks an unused slot, and opt_variable_last is an index, hence the inclusive loops. A
    // table with nothing but unused slots writes no block.
    for (int i = 0; i <= opt_variable_last; ++i) any = any || opt_variables[i].item != 0;
    if (!any) return;
    write_lens_line("VAR NEW");
    int n = 0;
    for (int i = 0; i <= opt_variable_last; ++i) {
        const OptVariable& v = opt_variables[i];
        if (v.item == 0) continue;
        char head[64];
        // Numbers run on without gaps: used slots 0, 2 and 5 are written as variables 1, 2 and 3.
        std::snprintf(head, sizeof head, "V %d %d %d %s", ++n, v.surface, v.configuration, v.name);
        write_lens_line(std::string(head) + " " + lens_file_number(v.minimum) + " " + lens_file_number(v.maximum) +
                            " " + lens_file_number(v.damping_weight) + " " + lens_file_number(v.increment),
                        kLensLineLimit);
    }
    write_lens_line("END");
}

int ope_write_file_block()
{
    // The operands have a sum of their own in the file's header.
    if (lens_file_sums.section_mode != kSectionNone) lens_file_sums.section_mode = kSectionOpe;
    if (!opt_operands || opt_operand_count == 0) return 0;
    bool any = false;
    for (int i = 0; i < opt_operand_count; ++i) any = any || opt_components[2 * i].cls != 0;
    if (!any) return 0;
    write_lens_line("OPE NEW");
    int n = 0;
    for (int i = 0; i < opt_operand_count; ++i) {
        if (opt_components[2 * i].cls == 0) continue;
        const Operand& o = opt_operands[i];
        std::string line = "O " + std::to_string(++n) + " " + opt_quoted(ope_definition_text(i).c_str());
        // A constraint writes its target in place of the weight, which the file then does not
        // hold.
        if (o.mode == 1) line += " CON " + lens_file_number(o.target);
        else line += " " + lens_file_number(o.weight);
        line += " " + opt_quoted(o.name);
        write_lens_line(line, kLensLineLimit);
    }
    write_lens_line("END");
    return 0;
}

int var_line_command()
{
    if (opt_alloc_tables(kRowAllocVariables)) return -10;
    if (refuse_non_finite_reals(4)) return -9998;
    VariableEdit e;
    e.number = argument_int(0);
    e.action = 0;
    e.surface = argument_int(1);
    e.item = argument_int(3);
    e.minimum = argument_real(4);
    e.maximum = argument_real(5);
    e.damping_weight = argument_real(6);
    e.increment = argument_real(7);
    const int configuration = argument_int(2);
    // Tested before the editor runs, so a line with a negative configuration defines nothing.
    if (configuration < 0) return -2869;
    const int rc = var_command_body(e);
    // The editor defines for every configuration; the line keeps the one it names.
    if (rc == 0) opt_variables[e.number - 1].configuration = std::int16_t(configuration);
    return rc;
}

int ope_line_command()
{
    if (opt_alloc_tables(kRowAllocOperands)) return -10;
    if (refuse_non_finite_reals(2)) return -9998;
    const int number = argument_int(0);
    const char* definition = argument_text(1);
    // The type of argument 3 tells the two forms apart. In "CON 2.5" followed by a name it is a
    // number, so it is the target and the name is argument 4; after a plain weight it is the name
    // itself.
    const int after = argument_present(3) ? argument_type(3) : 0;
    const bool constraint = after == 1 || after == 2;
    const char* name = constraint ? (argument_present(4) ? argument_text(4) : "") : (after == 3 ? argument_text(3) : "");
    if (const int rc = opt_refuse_control_characters(name, "operand name")) return rc;
    OperandEdit e;
    e.number = number;
    e.action = 0;
    e.definition = definition;
    // A constraint line has no weight to read, as CON stands in that place, so 1 is used.
    e.weight = constraint ? 1.0 : argument_real(2);
    e.name = name;
    if (const int rc = ope_command_body(e)) return rc;
    if (constraint) {
        // The CON form carries the constraint's mode and target back.
        e.target = argument_real(3);
        // Has to follow the definition, because ope_define sets mode and target to 0.
        if (const int rc = ope_set_field(number - 1, 6, e)) return rc;
    }
    return 0;
}

}  // namespace vr
