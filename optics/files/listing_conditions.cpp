// The operating-condition listing (the general conditions and the lens notes; the drawing,
// optimization and spot-diagram parts wait for their records), the wavelength listing and the
// command that makes a wavelength the current one.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/program_entry.h"
#include "optics/files/lens_listings.h"
#include "optics/files/listing_support.h"
#include "optics/lens/data_command_support.h"

namespace vr {

namespace {

// Prints lens-wide settings, notes and wavelengths as numbered messages with values between them,
// so the order of the calls is the layout on screen. The operating-condition command prints a
// heading with the part's name, then branches on the part number. The wavelength command either
// prints the table or changes the current wavelength and clears the result bits that depended on
// it.
constexpr int kPartNamesList = 967;
constexpr int kMsgNoRecord = -1601;
constexpr int kMsgWavelengthRange = -1599;
constexpr int kMsgCurrentWavelength = -1833;

std::string part_name(int part)
{
    // The list is loaded into the shared current_list, so this has to come before the search.
    // Entry values are strings, hence the part number is turned into text for the comparison.
    load_list(kPartNamesList);
    char value[16];
    std::snprintf(value, sizeof value, "%d", part);
    for (int k = 0; k < current_list_count; ++k) {
        const ListEntry& e = current_list[k];
        if (e.value && e.name && std::strcmp(e.value, value) == 0) {
            std::string name = e.name;
            // An entry name may carry its short form in braces: "{gen}general".
            if (!name.empty() && name[0] == '{') {
                // "{gen}general" becomes "general" and then "GENERAL". Without a closing brace the
                // name is kept whole.
                const std::size_t close = name.find('}');
                if (close != std::string::npos) name.erase(0, close + 1);
            }
            // The cast to unsigned char matters: toupper is undefined for negative values other
            // than EOF.
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return name;
        }
    }
    // A part the list does not name is shown by its number.
    return std::to_string(part);
}

void unit_column(double unit)
{
    struct Word {
        double unit;
        const char* text;
    };
    static const Word words[] = {{1, "\\10mm"}, {10, "\\10cm"}, {25.4, "\\10in"}, {0.001, "\\10mu"}, {1000, "\\11m"}};
    for (const Word& w : words) {
        // The match is exact: 25.4 prints the inch text, while a unit of 5 matches no row and is
        // printed as a number.
        if (unit == w.unit) {
            lt(w.text);
            return;
        }
    }
    lput(unit);
}

void general_part()
{
    lmsg(-1635);
    lint(lens.image_surface);
    lmsg(-1636);
    lint(lens.aperture_stop_surface);
    lnl();
    lmsg(-1637);
    lmsg(lens.afocal ? -1638 : -1639);
    lmsg(-1650);
    lint(lens.reference_surface);
    lnl();
    // The aperture mode has no setting of its own yet: mode 0.
    lmsg(-1646);
    lmsg(-1647);
    lmsg(-1865);
    // A switched-off aperture check decides the message alone; grck is looked at only when the
    // check is on.
    lmsg(!lens.aperture_check ? -1866 : lens.grck ? -1867 : -1868);
    lnl();
    lmsg(-1657);
    lint(lens.fan_rays);
    lmsg(-1641);
    char designer[16];
    // The format pads on the left and cuts, giving a column of ten characters: "Ada" comes out
    // after seven blanks. The buffer has room for these and the terminator.
    std::snprintf(designer, sizeof designer, "%10.10s", lens.designer);
    luser(designer);
    lnl();
    lmsg(-1640);
    unit_column(lens.lens_units);
    lmsg(-1662, {fmt_text(application_hooks.product_name ? application_hooks.product_name : ""),
                 fmt_text(application_hooks.version_text ? application_hooks.version_text : "")});
    lnl();
    lmsg(-1739);
    // Only 0 and 2 have messages of their own; 1 and any other value share the last one.
    lmsg(lens.wrsp == 0 ? -1740 : lens.wrsp == 2 ? -1741 : -1742);
    lmsg(-1645);
    lmsg(flag_word(lens.opd_wavefront));
    lnl();
    lmsg(-1655);
    lint(lens.callback_level);
    lmsg(-1656);
    lmsg(flag_word(lens.gprt));
    lnl();
    lspaces(39);
    lmsg(-1852);
    lt(lens.zrxr ? "X" : "Y");
    lnl();
    lmsg(-1858);
    switch (lens.ray_aiming_mode) {
    case 0: lmsg(-1859); break;
    case 2: lmsg(-1861); break;
    case 3: lmsg(-1862); break;
    case 4: lmsg(-1863); break;
    case 5: lmsg(-1864); break;
    // Mode 1 and values outside the list both end up here.
    default: lmsg(-1860); break;
    }
    lmsg(-1820);
    lreal(lens.xaba);
    lnl();
    lmsg(-1750);
    lreal(lens.sasd);
    lmsg(-1652);
    lmsg(lens.epxy ? -1825 : -1826);
    lnl();
    lmsg(-1819);
    lmsg(flag_word(lens.htnu));
    lmsg(-1855);
    lint(lens.global_coordinate_surface);
    lnl();
    lspaces(38);
    lmsg(-1928);
    lmsg(lens.evza ? -1929 : -1930);
    lnl();
    lmsg(-1760);
    lreal(lens.temperature);
    lmsg(-1761);
    lreal(lens.pressure);
    lnl();
}

void notes_part()
{
    bool any = false;
    for (int k = 0; k < kNoteLines; ++k) {
        if (!lens.notes[k][0]) continue;
        any = true;
        // The number is that of the slot, not a running count: with only slots 0 and 2 filled, the
        // lines are numbered 1 and 3.
        lf("%d: ", {fmt_int(k + 1)});
        luser(lens.notes[k]);
        lnl();
    }
    if (!any) {
        lmsg(kMsgNoRecord);
        lnl();
    }
}

}  // namespace

int list_operating_conditions()
{
    const int part = listing_argument(0);
    // The heading is printed before the part is checked, so an unknown part gives a heading alone
    // and still returns 0.
    lmsg(-1600);
    luser(part_name(part).c_str());
    lnl();
    switch (part) {
    case 0:
    case 3:
    case 4:
        // The drawing, optimization and spot-diagram conditions are kept by subsystems that
        // keep no record of them yet.
        lmsg(kMsgNoRecord);
        lnl();
        break;
    case 6: general_part(); break;
    case 7: notes_part(); break;
    default: break;
    }
    return 0;
}

void list_wavelengths()
{
    const int count = lens.wavelength_count;
    const WavelengthEntry* t = lens.wavelength_table;
    lmsg(-1561);
    lnl();
    lmsg(-1562);
    for (int w = 2; w <= 6; ++w) {
        lt("  ");
        lmsg(-1563, {fmt_int(w), fmt_int(w)});
    }
    lnl();
    lt(" ");
    // The current wavelength is stored from 0 and shown from 1.
    lint(lens.current_wavelength + 1);
    // The first block is fixed at six columns. With a count of 3, three values are followed by
    // three zeros, and the entries past the count are not read.
    for (int w = 0; w < 6; ++w) lput(w < count && t ? t[w].wavelength : 0.0);
    lnl();
    lspaces(4);
    for (int w = 0; w < 6; ++w) lput(w < count && t ? t[w].weight : 0.0);
    lnl();
    // Later blocks hold only what exists: a count of 8 gives one more block, with wavelengths 7
    // and 8 and no padding.
    for (int block = 6; block < count; block += 6) {
        lnl();
        lspaces(4);
        for (int w = block; w < block + 6 && w < count; ++w) {
            // One-digit numbers get two extra blanks; in these blocks that concerns 7, 8 and 9.
            if (w + 1 < 10) lt("  ");
            lmsg(-1563, {fmt_int(w + 1), fmt_int(w + 1)});
        }
        lnl();
        lspaces(4);
        for (int w = block; w < block + 6 && w < count; ++w) lput(t ? t[w].wavelength : 0.0);
        lnl();
        lspaces(4);
        for (int w = block; w < block + 6 && w < count; ++w) lput(t ? t[w].weight : 0.0);
        lnl();
    }
}

int current_wavelength_command()
{
    if (!argument_given(0)) {
        list_wavelengths();
        return 0;
    }
    const int n = argument_int(0);
    // A number at or below 0 names no wavelength either: refused like one above the count,
    // never stored as the current wavelength.
    if (n > lens.wavelength_count || n <= 0) return refuse(kMsgWavelengthRange, {fmt_int(n)});
    lens.current_wavelength = n - 1;
    lmsg(kMsgCurrentWavelength, {fmt_int(n)});
    lnl();
    // Both ends are included, so bits 43 to 46 are cleared, even when n was already the current
    // wavelength. Left set, they would keep marking results that belong to the previous choice.
    for (int bit = kBitFieldSet; bit <= kBitWavelengthResultsLast; ++bit) flag_clear(bit);
    return 0;
}

}  // namespace vr
