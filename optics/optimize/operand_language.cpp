/*
 * Parses operand text such as "-OPR3*2" into two components, prints components back as text, and
 * works out operand values. Operand i owns components 2i and 2i+1 in the shared tables, and the
 * parser, the printer and the plan all rely on that pairing. ope_define parses, stores the pair
 * and marks the plan stale. ope_evaluate_all then rebuilds the plan if needed, runs the operand
 * procedure when a result is used, and combines each pair into one value. The plan is a linked
 * list through the components, sorted by a key built from class, surface and sub-index.
 */
#include "optics/optimize/operand_language.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/runtime_basics.h"
#include "optics/lens/lens_data.h"
#include "optics/optimize/optimizer_engine.h"

namespace vr {

// Indexed by the n of OPRn, 0 to 50. ope_evaluate_all reads it right after the procedure has run,
// and treats a non-finite entry as a failed component.
double operand_procedure_results[kProcedureResults] = {};
bool tol_compensation_mode = false;
const double* tol_nominal_values = nullptr;
bool ope_plan_valid = false;
// Index of the first component in the plan, with plan_next leading on from there; -1 means an
// empty plan.
int ope_plan_head = -1;

namespace {

// The hundreds of a code are the component class and the rest is the item, so these are classes 7,
// 9 and 11. The names must be in upper case and at most 8 characters long, because the tokenizer
// delivers them that way.
const ComponentName kDefaultNames[] = {
    {"OPR_", 700},      // result n of the operand procedure
    {"BLOCK", 900},     // start of an operand group
    {"ENDBLOCK", 1100}, // end of an operand group
};

std::vector<int> plan_order;
int plan_passes = 1;

}  // namespace

const ComponentName* ope_name_list = kDefaultNames;
int ope_name_count = int(std::size(kDefaultNames));

void ope_use_default_names()
{
    ope_name_list = kDefaultNames;
    ope_name_count = int(std::size(kDefaultNames));
}

// ---- tokenizer ----

int OperandTokenizer::next()
{
    token.clear();
    // Blanks, control characters and bytes from 128 up only separate tokens. The casts matter:
    // plain char may be signed, and a negative value passed to the character tests is undefined.
    while (*cursor && (static_cast<unsigned char>(*cursor) <= 32 || static_cast<unsigned char>(*cursor) >= 128))
        ++cursor;
    const char c = *cursor;
    // The cursor stays on the terminator, so further calls keep returning kTokEnd.
    if (!c) return kTokEnd;
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
        token += c;
        ++cursor;
        return scan_number();
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        while (std::isalnum(static_cast<unsigned char>(*cursor)) || *cursor == '_') {
            // Characters past the eighth are consumed but dropped, so "endblocks" still arrives as
            // ENDBLOCK.
            if (token.size() < 8) token += char(std::toupper(static_cast<unsigned char>(*cursor)));
            ++cursor;
        }
        return kTokName;
    }
    // From here the token is one character, except "**". Both "**" and "^" give kTokPower, so a
    // definition typed with "^" prints back with "**".
    ++cursor;
    token = c;
    switch (c) {
    case '-': return kTokMinus;
    case '+': return kTokPlus;
    case '*':
        if (*cursor == '*') {
            ++cursor;
            token = "**";
            return kTokPower;
        }
        return kTokTimes;
    case '/': return kTokDivide;
    case '^': return kTokPower;
    case '<': return kTokLess;
    case '>': return kTokGreater;
    case '(': return kTokOpen;
    case ')': return kTokClose;
    case ',': return kTokComma;
    default: return kTokInvalid;
    }
}

// Continues a number whose first character is already in token, with the cursor just past it. A
// point or an exponent makes it real: "12" is an integer, "12." and "1e3" are reals. A 42nd digit
// is refused as a bad number, and an integer may have at most 40 characters.
int OperandTokenizer::scan_number()
{
    int digits = std::isdigit(static_cast<unsigned char>(token[0])) ? 1 : 0;
    bool point = token[0] == '.', exponent = false;
    for (;;) {
        const char c = *cursor;
        if (std::isdigit(static_cast<unsigned char>(c))) {
            if (++digits > 41) return kTokBadNumber;
        } else if (c == '.' && !point) {
            // A second point is not taken: it ends this number and starts the next token.
            point = true;
        } else if ((c == 'e' || c == 'E') && digits > 0) {
            // An exponent needs a digit before it and one to three digits after it, so "2e" and
            // "1e1000" are bad numbers.
            token += c;
            ++cursor;
            if (*cursor == '+' || *cursor == '-') token += *cursor++;
            int e = 0;
            while (std::isdigit(static_cast<unsigned char>(*cursor))) {
                if (++e > 3) return kTokBadNumber;
                token += *cursor++;
            }
            if (e == 0) return kTokBadNumber;
            exponent = true;
            break;
        } else {
            break;
        }
        token += c;
        ++cursor;
    }
    // Reached with no digit for a lone "." or for ".e5", where the exponent is not accepted.
    if (digits == 0) return kTokInvalid;
    if (point || exponent) return kTokReal;
    return token.size() < 41 ? kTokInteger : kTokInvalid;
}

// ---- parser ----

namespace {

// The list entry a name matches and its code; -1 when none.
int match_name(const std::string& name)
{
    // Whole names are tried first, so an entry that itself ends in digits wins over the suffix
    // form.
    for (int i = 0; i < ope_name_count; ++i)
        if (name == ope_name_list[i].name) return ope_name_list[i].code;
    // A typed number suffix matches the entry written with '_' in its place.
    std::size_t d = name.size();
    while (d > 0 && std::isdigit(static_cast<unsigned char>(name[d - 1]))) --d;
    if (d == name.size() || d == 0) return -1;
    const std::string base = name.substr(0, d) + "_";
    for (int i = 0; i < ope_name_count; ++i)
        if (base == ope_name_list[i].name) {
            // The suffix becomes the last three digits of the combined code, hence the limit of
            // 999. OPR12 finds "OPR_" with code 700 and gives 700 * 1000 + 12 = 700012.
            const long suffix = std::strtol(name.c_str() + d, nullptr, 10);
            if (suffix > 999) return -1;
            return ope_name_list[i].code * 1000 + int(suffix);
        }
    return -1;
}

// Decodes a code into the component; 0 or a failure.
int decode(int code, OperandComponent& c)
{
    // Undoes the packing of match_name: 700012 splits into suffix 12 and code 700, which is class
    // 7 with item 0, and the suffix then replaces the item. A plain code below 100000 keeps suffix
    // -1, which leaves the fields after class and item alone.
    int suffix = -1;
    if (code >= 100000) {
        suffix = code % 1000;
        code /= 1000;
    }
    int cls = code / 100, item = code % 100;
    // Codes 200 to 299 continue class 1 with items from 100 up, so 221 becomes class 1, item 121.
    // append_component gets 221 back as 1 * 100 + 121.
    if (cls == 2) {
        cls = 1;
        item += 100;
    }
    c.cls = std::int16_t(cls);
    c.item = std::int16_t(item);
    if (suffix >= 0) {
        if (cls == 1) c.sub_index = std::int16_t(suffix);
        else if (cls == 6) c.item = std::int16_t(suffix);
        else if (cls == 7) {
            // Keeps the item inside operand_procedure_results, whose last index is 50.
            if (suffix > 50) {
                format_message_string(kMsgResultNumber, {fmt_int(50)});
                return -9998;
            }
            c.item = std::int16_t(suffix);
        }
    }
    return 0;
}

// Puts the bracketed integers into the fields that the class uses. Class 1 takes a surface, or a
// sub-index and a surface from item 121 on; class 3 takes a wavelength and a surface, or just a
// surface for items 7 to 10. Returns 0 or a message number.
int store_arguments(OperandComponent& c, const int* a, int n)
{
    if (c.cls == 1) {
        if (c.item >= 121) {
            if (n > 0) c.sub_index = std::int16_t(a[0]);
            if (n > 1) c.surface = std::int16_t(a[1]);
        } else if (n > 0) {
            c.surface = std::int16_t(a[0]);
        }
    } else if (c.cls == 3) {
        if (c.item >= 7 && c.item <= 10) {
            if (n > 0) c.surface = std::int16_t(a[0]);
        } else {
            if (n > 0) {
                if (a[0] < 0) return -2861;
                // The wavelength must stay inside the plan's wavelength table.
                if (a[0] > (pref_int(9) > 0 ? pref_int(9) : max_wavelengths)) return -2869;
                // Wavelengths are typed from 1 and stored from 0: (3,5) gives sub_index 2 and
                // surface 5. A typed 0 also means the first wavelength.
                c.sub_index = std::int16_t(a[0] > 0 ? a[0] - 1 : 0);
            }
            if (n > 1) c.surface = std::int16_t(a[1]);
        }
    } else if (c.cls == 5) {
        if (n < 2) return -2853;
        // No command defines operand rays or field points: every ray is out of range.
        return -2933;
    } else if (c.cls == 4) {
        // No operand ray sets exist: the last ray-set index is -1.
        return kMsgRaySetArgument;
    } else if (c.cls == 11) {
        if (n > 0) c.surface = std::int16_t(a[0]);
    }
    return 0;
}

// Reads one component starting at token kind t; 0 or a failure.
int parse_component(OperandTokenizer& tk, int t, OperandComponent& c)
{
    if (t == kTokReal || t == kTokInteger) {
        const double v = std::strtod(tk.token.c_str(), nullptr);
        // A literal beyond 1e300 (1e999 scans as infinity) would reach the lens as a non-number.
        if (!std::isfinite(v) || std::fabs(v) > 1e300) return -2869;
        c.cls = 8;
        // The rounded value is what is stored, so digits beyond the twelfth do not reach
        // evaluation or printing.
        c.value = round_significant(v, 12);
        return 0;
    }
    if (t != kTokName) return -2869;
    const int code = match_name(tk.token);
    if (code < 0) return -2869;
    if (const int r = decode(code, c)) return r;
    return 0;
}

}  // namespace

// Reads one or two components with one token of lookahead in t. "-OPR3*2" gives first.op 1 with
// class 7, item 3, then second.op 3 with class 8, value 2. The outputs are cleared at the start
// and may be partly filled when a failure is returned, so callers should use them only after a 0.
int ope_parse_definition(OperandComponent& first, OperandComponent& second, const char* text)
{
    ope_clear_component(first);
    ope_clear_component(second);
    OperandTokenizer tk;
    tk.cursor = text ? text : "";
    int t = tk.next();
    int read = 0;
    for (int k = 0; k < 2; ++k) {
        OperandComponent& c = k == 0 ? first : second;
        if (t == kTokEnd) break;
        // The operator kinds are consecutive, 1 to 7, and the kind itself is stored as op; combine
        // and operator_text depend on the same numbers. Reordering the enum would change what
        // stored operands mean.
        if (t >= kTokMinus && t <= kTokGreater) {
            // Only a sign may stand before the first component, while the second one cannot do
            // without an operator.
            if (k == 0 && t != kTokMinus && t != kTokPlus) return -2869;
            c.op = std::int16_t(t);
            t = tk.next();
        } else if (k == 1) {
            return -2869;
        }
        if (const int r = parse_component(tk, t, c)) return r;
        ++read;
        t = tk.next();
        // A bracket after a number is not consumed here; it is left in t and refused as a missing
        // operator or as trailing text.
        if (c.cls != 8 && t == kTokOpen) {
            if (!(c.cls <= 7 || c.cls == 11)) return -2869;
            int args[5], n = 0;
            for (;;) {
                t = tk.next();
                bool negative = false;
                if (t == kTokMinus) {
                    negative = true;
                    t = tk.next();
                }
                if (t != kTokInteger) return -2869;
                // An overlong integer saturates in strtoll, and the length test below refuses it
                // too. With the sign counted separately, -32768 is accepted and 32768 is not.
                const long long v = std::strtoll(tk.token.c_str(), nullptr, 10);
                // The fields are 16 bits wide.
                if (tk.token.size() > 6 || v > 32767 + (negative ? 1 : 0)) return -2869;
                // Checked before the store, so a sixth argument cannot write past args.
                if (n == 5) return -2869;
                args[n++] = int(negative ? -v : v);
                t = tk.next();
                if (t == kTokComma) continue;
                if (t != kTokClose) return -2869;
                break;
            }
            if (const int r = store_arguments(c, args, n)) return r;
            t = tk.next();
        } else if (c.cls == 5) {
            return -2868;
        } else if (c.cls == 4) {
            return -2962;
        }
    }
    // Empty text ends with read at 0, and "1+2+3" ends with the second "+" still in t; both are
    // refused.
    if (read == 0 || t != kTokEnd) return -2869;
    return 0;
}

// Opens a gap at index by moving later operands and their component pairs up by one. The slot at
// index keeps its old contents until the caller fills it. A full table is refused before anything
// moves.
int ope_insert_slot(int index)
{
    if (opt_operand_count >= ope_capacity) return -2866;
    ++opt_operand_count;
    // Both loops run from the top down so that each entry is copied before it is overwritten. With
    // 3 operands and index 1, operands move 2 to 3 and 1 to 2, and components 5 to 7, 4 to 6, 3 to
    // 5 and 2 to 4.
    for (int i = opt_operand_count - 1; i > index; --i) opt_operands[i] = opt_operands[i - 1];
    for (int c = 2 * opt_operand_count - 1; c >= 2 * index + 2; --c) {
        ope_copy_component(opt_components[c - 2], opt_components[c]);
        OperandComponent& m = opt_components[c];
        if (m.cls == 10 && m.item >= index) ++m.item;
    }
    if (ope_next_number < ope_capacity) ++ope_next_number;
    return 0;
}

// Parses into local components and makes room only after that succeeds, so a bad definition or a
// full table leaves the existing operands as they were. Redefining also resets mode and target to
// 0, so a constraint has to be applied again afterwards.
int ope_define(int mode, int index, const char* text, double weight, const char* name)
{
    if (!text || std::strlen(text) > kMaxDefinitionLength) return kMsgDefinitionTooLong;
    if (!std::isfinite(weight)) return -2869;
    if (index >= opt_operand_count) mode = 3;
    OperandComponent first, second;
    if (const int r = ope_parse_definition(first, second, text)) return r;
    // Group markers yield no quantity of their own: any sign, second component and weight given
    // with them are dropped.
    if (first.cls == 9 || first.cls == 11) {
        first.op = second.op = 0;
        ope_clear_component(second);
        weight = 0;
    }
    if (mode == 3)
        if (const int r = ope_insert_slot(index)) return r;
    Operand& o = opt_operands[index];
    // A name longer than the field is cut, and a null name is stored as empty.
    std::snprintf(o.name, sizeof o.name, "%s", name ? name : "");
    o.value = o.previous_value = 0;
    o.mode = 0;
    o.target = 0;
    o.weight = weight;
    o.defined = 1;
    ope_copy_component(first, opt_components[2 * index]);
    ope_copy_component(second, opt_components[2 * index + 1]);
    // The stored components have changed, so their keys and links no longer hold; the next
    // evaluation rebuilds them.
    ope_plan_valid = false;
    return 0;
}

// ---- printer ----

namespace {

// Reverse lookup for printing. "OPR_" becomes "OPR" and the caller appends the number; a code that
// is not in the list prints as "?".
std::string list_name(int code)
{
    for (int i = 0; i < ope_name_count; ++i)
        if (ope_name_list[i].code == code) {
            std::string s = ope_name_list[i].name;
            for (char& ch : s)
                if (ch == '_') ch = ' ';
            if (!s.empty() && s.back() == ' ') s.pop_back();
            return s;
        }
    return "?";
}

// Writes one component in the form the parser reads, without its operator. For classes 6 and up
// the list is searched by class alone, since the item there is a typed number or an index and not
// part of the code.
void append_component(std::string& out, const OperandComponent& c)
{
    if (c.cls == 8) {
        out += format_real(c.value, 2, 0);
        return;
    }
    out += list_name(c.cls < 6 ? c.cls * 100 + c.item : c.cls * 100);
    if (c.cls == 1 && (c.item == 20 || c.item == 21 || c.item == 22 || c.item == 24 || c.item == 31 || c.item == 108))
        out += std::to_string(c.sub_index);
    if (c.cls == 6 || c.cls == 7) out += std::to_string(c.item);
    if (c.cls == 10) out += std::to_string(c.item + 1);
    // Argument list: (value, written-when) pairs; the last one whose condition holds ends it.
    int v[6];
    bool w[6];
    int n = 0;
    auto add = [&](int value, bool when) { v[n] = value, w[n] = when, ++n; };
    if (c.cls == 1 && c.item >= 121) {
        add(c.sub_index, c.sub_index != 0), add(c.surface, c.surface != 0), add(c.configuration, c.configuration > 1);
    } else if (c.cls == 1 || (c.cls == 3 && c.item >= 7 && c.item <= 10)) {
        add(c.surface, c.surface != 0), add(c.configuration, c.configuration > 1);
    } else if (c.cls == 3) {
        add(c.sub_index + 1, c.sub_index + 1 > 1), add(c.surface, c.surface != 0);
        add(c.configuration, c.configuration > 1);
    } else if (c.cls == 5) {
        add(c.ray + 1, true), add(c.field + 1, true), add(c.sub_index + 1, c.sub_index + 1 > 1);
        if (c.item <= 37) add(c.surface, c.surface != 0);
        add(c.configuration, c.configuration > 1);
    } else if (c.cls == 4 && (c.item == 1 || c.item == 2)) {
        add(c.ray + 1, true), add(c.field, true), add(c.configuration, c.configuration > 1);
    } else if (c.cls == 4 && (c.item == 3 || c.item == 4)) {
        add(c.ray + 1, true), add(c.configuration, c.configuration > 1);
    } else if (c.cls == 6 || c.cls == 7) {
        add(c.configuration, c.configuration > 1);
    } else if (c.cls == 11) {
        add(c.surface, c.surface != 0);
    }
    // Arguments are positional, so defaults ahead of the last needed one must be written too. A
    // class 3 component with sub_index 0 and surface 5 prints "(1,5)", although the 1 alone would
    // have been left out.
    int last = -1;
    for (int i = 0; i < n; ++i)
        if (w[i]) last = i;
    if (last < 0) return;
    out += '(';
    for (int i = 0; i <= last; ++i) {
        if (i) out += ',';
        out += std::to_string(v[i]);
    }
    out += ')';
}

// Indexed by token kind; 0 means no operator and gives empty text.
const char* operator_text(int op)
{
    static const char* const texts[] = {"", "-", "+", "*", "/", "**", "<", ">"};
    return op >= 0 && op <= 7 ? texts[op] : "";
}

}  // namespace

// A second component of class 0 is absent, and then its operator is not printed either.
std::string ope_components_text(const OperandComponent& first, const OperandComponent& second)
{
    std::string out = operator_text(first.op);
    append_component(out, first);
    if (second.cls != 0) {
        out += operator_text(second.op);
        append_component(out, second);
    }
    return out;
}

std::string ope_definition_text(int index)
{
    return ope_components_text(opt_components[2 * index], opt_components[2 * index + 1]);
}

// ---- evaluation plan ----

void ope_invalidate_plan() { ope_plan_valid = false; }

// Gives the index memory back and marks the plan stale, so a later evaluation builds it afresh.
void ope_free_plan()
{
    plan_order.clear();
    plan_order.shrink_to_fit();
    ope_plan_head = -1;
    ope_plan_valid = false;
}

// Gives each used component a sort key, orders the indices by it and links the components in that
// order. Keys put class 1 first, then class 3 by sub-index and surface, then procedure results,
// numbers and group markers. With S = 10 and W = 3, M is 30: a class 3 component on surface 4 with
// sub_index 1 gets 14, a result gets 30 and a number 81.
void ope_build_plan()
{
    if (opt_operand_count == 0) {
        ope_plan_head = -1;
        ope_plan_valid = true;
        return;
    }
    const long long S = pref_int(8) > 0 ? pref_int(8) : max_surfaces + 1;
    const long long W = pref_int(9) > 0 ? pref_int(9) : max_wavelengths;
    const long long M = S * W;  // no operand rays or field points: (F R + 1) = 1
    plan_order.clear();
    plan_passes = 1;
    int block_start = -1;
    for (int i = 0; i < opt_operand_count; ++i)
        for (int k = 0; k < 2; ++k) {
            const int ci = 2 * i + k;
            OperandComponent& c = opt_components[ci];
            c.planned = 1;
            // Settled before empty components are skipped, so that a slot whose item is no longer
            // 42 gives up its old work block. If the allocation fails, a message is shown and work
            // stays null while the build goes on.
            if (c.item == 42 && (!c.work || c.work->tag != 42)) {
                delete c.work;
                c.work = new (std::nothrow) ComponentWork{{0, 0, 0, 0}, 42};
                if (!c.work) show_message(-10);
            } else if (c.item != 42 && c.work) {
                delete c.work;
                c.work = nullptr;
            }
            if (c.cls == 0) continue;
            // A surface of 0 or below counts back from the image: 0 is the image surface itself
            // and -1 the one before it.
            const long long surf = c.surface > 0 ? c.surface : lens.image_surface + c.surface;
            long long key = 0;
            switch (c.cls) {
            case 1: key = 0; break;
            case 3: key = surf + c.sub_index * S; break;
            case 4: key = M + c.ray; break;
            case 5: key = S * W + surf + S * c.field; break;
            case 6: case 7: key = M; break;
            case 8: key = M + 51; break;
            case 9: key = M + 51 + ope_capacity; break;
            case 10: key = M + 51 + 2LL * ope_capacity; break;
            default: key = M + 51 + 3LL * ope_capacity; break;
            }
            c.plan_key = std::int32_t(key);
            if (c.configuration > plan_passes) plan_passes = c.configuration;
            // Both markers receive the number of operands between them: a start at operand 2 and
            // an end at operand 6 give 6 - 2 - 1 = 3. Groups do not nest, because a later start
            // replaces the pending one, and an end without a start is passed over.
            if (k == 0 && c.cls == 9) block_start = i;
            if (k == 0 && c.cls == 11 && block_start >= 0) {
                const int between = i - block_start - 1;
                opt_components[2 * block_start].sub_index = std::int16_t(between);
                c.sub_index = std::int16_t(between);
                block_start = -1;
            }
            plan_order.push_back(ci);
        }
    // Selection by key: equal keys keep their order.
    const std::size_t n = plan_order.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (opt_components[plan_order[j]].plan_key < opt_components[plan_order[i]].plan_key)
                std::swap(plan_order[i], plan_order[j]);
    // Once linked, the plan can be walked through plan_next alone, which is how the evaluation
    // uses it.
    for (std::size_t i = 0; i < n; ++i)
        opt_components[plan_order[i]].plan_next = i + 1 < n ? plan_order[i + 1] : -1;
    ope_plan_head = n ? plan_order[0] : -1;
    ope_plan_valid = true;
    // With this preference flag set, each build lists the plan in its sorted order. Dividing a
    // component index by 2 gives the operand it belongs to.
    if (pref_flag(35)) {
        show_message(-2903);
        for (std::size_t i = 0; i < n; ++i) {
            const OperandComponent& c = opt_components[plan_order[i]];
            print_format(" %-4d%-4d%-4d%-4d%-4d%-4d%-4d%-4d%-10d%-11s%f\n", plan_order[i], c.cls, c.item, c.ray,
                         c.field, c.sub_index, c.surface, c.configuration, c.plan_key,
                         opt_operands[plan_order[i] / 2].name, c.value);
        }
        print_format("\n");
    }
}

// Walks the links as they stand, so the answer is only as current as the last build.
bool ope_plan_has_results()
{
    for (int p = ope_plan_head; p >= 0; p = opt_components[p].plan_next)
        if (opt_components[p].cls == 7) return true;
    return false;
}

namespace {

// A procedure hook, when one is installed, replaces the standard runner and receives the same
// text.
void run_procedure()
{
    const char* text = opt_conditions().opoc;
    if (opt_hooks.run_procedure) opt_hooks.run_procedure(text);
    else opt_run_operand_procedure(text);
}

// Applies the second component's operator to the signed first value. The sign comes before the
// power, so -3**2 gives 9.
double combine(const Operand& o, const OperandComponent& A, const OperandComponent& B)
{
    const double a = A.op == 1 ? -A.value : A.value, b = B.value;
    double v;
    switch (B.cls == 0 ? 0 : B.op) {
    case 0: v = a; break;
    case 1: v = a - b; break;
    case 2: v = a + b; break;
    case 3: v = a * b; break;
    // Division by zero yields a large finite value, not infinity, so the operand is not marked as
    // failed. Its sign follows the leading sign of the definition, not the sign of the first
    // value.
    case 4: v = b == 0 ? (A.op == 1 ? -1e40 : 1e40) : a / b; break;
    case 5:
        // A zero base gives 0 for any exponent, even 0. A negative base needs a whole exponent:
        // -2**3 gives -8, while -2**0.5 gives 1e40.
        if (A.value == 0) v = 0;
        else if (b == 0) v = 1;
        else if (a > 0) v = std::pow(a, b);
        else v = b == std::floor(b) ? std::pow(a, b) : 1e40;
        break;
    // The limits give 0 while they hold and the signed excess otherwise: 5<3 gives 2, 2<3 gives 0
    // and 2>3 gives -1. They return at once, so no target is subtracted from them.
    case 6: return a < b ? 0 : a - b;
    case 7: return a > b ? 0 : a - b;
    default: v = a; break;
    }
    if (o.mode == 1) v -= o.target;
    return v;
}

}  // namespace

// Refreshes the procedure results, then computes each operand in table order and returns the
// operand count, failed ones included. A failed operand has its failed flag set and the value
// 1e20, and the others are still evaluated.
int ope_evaluate_all()
{
    if (!ope_plan_valid) ope_build_plan();
    // The procedure runs once per evaluation whenever the plan holds a result, whatever sorts
    // ahead of the results.
    if (ope_plan_has_results()) {
        run_procedure();
        for (int p = ope_plan_head; p >= 0; p = opt_components[p].plan_next) {
            OperandComponent& c = opt_components[p];
            if (c.cls != 7) continue;
            const double r = operand_procedure_results[c.item];
            // A non-finite result is stored as 0 and only the flag carries the failure, so no NaN
            // stays in the component.
            c.failed = std::isfinite(r) ? 0 : 1;
            c.value = c.failed ? 0 : r;
        }
    }
    for (int i = 0; i < opt_operand_count; ++i) {
        Operand& o = opt_operands[i];
        OperandComponent& A = opt_components[2 * i];
        OperandComponent& B = opt_components[2 * i + 1];
        // Works on the components in place. Procedure results were freshly read above, so the
        // subtraction does not build up over calls: a result of 5.2 with nominal 5 becomes 0.2.
        // Operands with practically no weight are left alone.
        if (tol_compensation_mode && tol_nominal_values && o.weight > 1e-40) {
            if (A.cls != 8 && A.cls != 10 && A.cls != 11) A.value -= tol_nominal_values[2 * i];
            if (B.cls != 8 && B.cls != 10 && B.cls != 11) B.value -= tol_nominal_values[2 * i + 1];
        }
        // The second component's failure counts only when that component takes part in the
        // operand.
        o.failed = A.failed || (B.cls != 0 && B.op != 0 && B.failed);
        if (o.failed) {
            o.value = 1e20;
            continue;
        }
        o.value = combine(o, A, B);
        // Catches overflow in the combination itself, as when 1e300 is squared.
        if (!std::isfinite(o.value)) {
            o.failed = 1;
            o.value = 1e20;
        }
    }
    return opt_operand_count;
}

}  // namespace vr
