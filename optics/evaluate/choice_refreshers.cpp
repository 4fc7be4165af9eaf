// The choice-list refreshers of the evaluation's argument records.
#include "optics/evaluate/choice_refreshers.h"

#include "framework/command/argument_acquisition.h"
#include "framework/command/lists.h"
#include "optics/lens/lens_data.h"

namespace vr {

namespace {

// Loads record's list and makes its entry of value 1 the default of the next record (entry 0
// when none has that value). A record without a list leaves nothing current.
int load_with_default(int record)
{
    load_argument_list(record);
    ArgumentCell one{};
    one.type = 1;
    one.value.i = 1;
    set_list_argument_default(record + 1, one);
    return 0;
}

// Loads record's list; in afocal mode only its first entry is offered.
int load_first_only_when_afocal(int record)
{
    load_argument_list(record);
    if (lens.afocal && current_list_count > 1) current_list_count = 1;
    return 0;
}

}  // namespace

int refresh_choices_375() { return load_with_default(375); }
int refresh_choices_609() { return load_with_default(609); }
int refresh_choices_750() { return load_with_default(750); }
int refresh_choices_757() { return load_first_only_when_afocal(757); }
int refresh_choices_994() { return load_with_default(994); }
int refresh_choices_997() { return load_with_default(997); }
int refresh_choices_999() { return load_first_only_when_afocal(999); }
int refresh_choices_1003() { return load_with_default(1003); }

}  // namespace vr
