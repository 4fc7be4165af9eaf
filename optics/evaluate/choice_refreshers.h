// Commands the argument definitions run to make a choice list current before an argument is
// asked: each loads the list of one argument record; most then make the entry of value 1 the
// default of the next record, two offer only the first entry in afocal mode.
#pragma once

namespace vr {

int refresh_choices_375();   // handler 56
int refresh_choices_609();   // handler 60
int refresh_choices_750();   // handler 66
int refresh_choices_757();   // handler 67
int refresh_choices_994();   // handler 72
int refresh_choices_997();   // handler 73
int refresh_choices_999();   // handler 74
int refresh_choices_1003();  // handler 75

}  // namespace vr
