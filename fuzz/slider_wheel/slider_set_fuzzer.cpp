// An arbitrary text read as a slider-set file on a fixed four-surface lens: it is refused with a
// line and a reason, or every slot it gives names a quantity of that lens, so that reading and
// writing the slots stays inside the lens tables.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/optimize/lens_items.h"
#include "optics/slider/slider_wheel.h"

namespace {

bool ready()
{
    vr::lens_services.max_surfaces = 8;
    vr::lens_services.max_wavelengths = 4;
    if (vr::allocate_lens() != 0) return false;
    vr::lens.image_surface = 4;
    vr::lens.wavelength_count = 2;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ok = ready();
    if (!ok) std::abort();
    if (size > 4096) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    vr::SliderSetup setup;
    int line = 0;
    std::string what;
    if (!vr::sw_parse_file(text, setup, line, what)) {
        if (what.empty() || line < 1) std::abort();
        return 0;
    }
    if (setup.count < 0 || setup.count > vr::kSliderSlots) std::abort();
    for (int i = 0; i < setup.count; ++i) {
        vr::SliderSlot& s = setup.slots[i];
        if (s.surface < 0 || s.surface > vr::lens.image_surface) std::abort();
        if (!s.item) continue;
        s.value = vr::lens_item_get(s.item, s.surface, s.sub_index);
        vr::lens_item_set(&s, s.value);
    }
    return 0;
}
