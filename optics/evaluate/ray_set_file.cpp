// The ray-set conditions as lens-file lines: each condition that differs from its default
// becomes the line of its condition row, so reading the file back sets the same conditions.
#include "optics/evaluate/ray_set.h"

#include "optics/files/lens_file_writer.h"
#include "optics/lens/lens_data.h"

namespace vr {

void write_spot_conditions()
{
    const RaySetConditions* c = lens.spot_conditions;
    if (!c) return;
    RaySetConditions d{};
    set_spot_conditions_defaults(d);
    put_keyword_real("SDAD", c->aperture_divisions, d.aperture_divisions);
    put_keyword_real("SDGX", c->gaussian_x, d.gaussian_x);
    put_keyword_real("SDGY", c->gaussian_y, d.gaussian_y);
    put_keyword_real("SDMS", c->mtf_wavefront_limit, d.mtf_wavefront_limit);
    put_keyword_real("SDTF", c->through_focus_frequency, d.through_focus_frequency);
    if (c->polychromatic != 1) write_lens_line("SDPC Off");
    if (c->apodization == 1) write_lens_line("SDAS Sps");
    if (c->apodization == 2) write_lens_line("SDAS Nap");
    if (c->show_airy_disk) write_lens_line("SDSA On");
}

}  // namespace vr
