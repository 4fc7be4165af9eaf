// Listings of the variables and operands (with each operand's share of the error function), the
// variable- and operand-entry modes, and the command that sets the damping weights or the
// derivative increments of a range of variables.
#pragma once

namespace vr {

// Listing flags of the operands: every operand (group members and "_" names too), and the
// values with their percentages.
extern bool ope_list_all;
extern bool ope_list_values;
extern double ope_group_percent, ope_group_weight;

// The range of the listing commands from arguments k and k + 1 (1-based numbers): one number
// lists one entry, a and b > a a range, a missing or non-positive first number everything.
// start and end hold 0 and last on entry.
void var_parse_range(int k, int last, int* start, int* end);

// One variable line: mode -1 the bounds, weight, increment and live value; any other mode the
// change of the last iterate command in place of the value.
void var_print(int index, int mode);
void var_print_range();
void var_print_range_values();

// One operand line; group carries the open-group state between the lines of one listing.
void ope_print(int index, bool* group);
void ope_print_range();

// Handlers: variable listings and entry (rows 824, 831), damping weights and increments of a
// range, operand listings and entry (rows 822, 820).
int var_list_command();
int var_increments_command();
int ope_list_command();

}  // namespace vr
