// Small reads of the ray set shared by the analyses: where a wavelength's rays start, how many
// there are, the wavelength and its weight, and the message line of the configuration.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>

#include "framework/command/error_reporting.h"
#include "optics/evaluate/ray_set.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/ray_record.h"

namespace vr::rs {

inline int slots() { return int(wavelength_ray_counts.size()); }
inline int first_ray(int w)
{
    int f = 0;
    for (int i = 0; i < w && i < slots(); ++i) f += wavelength_ray_counts[std::size_t(i)];
    return f;
}
inline int rays(int w) { return w >= 0 && w < slots() ? wavelength_ray_counts[std::size_t(w)] : 0; }
inline double lambda(int w) { return lens.wavelength_table[w].wavelength; }
inline double weight(int w) { return w >= 0 && w < lens.wavelength_count ? lens.wavelength_table[w].weight : 0; }
inline bool frame_in_use() { return curved_image_frame && reference_ray.image_frame; }
inline void configuration_note()
{
    if (lens.current_configuration > 1) print_message(-415, {fmt_int(lens.current_configuration)});
}
// The 0-based wavelength of a 1-based number (0: the ray set's), or -1 when it has no rays; the
// refusal -2442 is formatted into the buffer then.
inline int wavelength_with_rays(int number)
{
    const int w = number == 0 ? ray_set_wavelength : number - 1;
    if (number < 0 || w < 0 || w >= slots() || w >= lens.wavelength_count || rays(w) <= 0) {
        format_message_string(-2442, {fmt_int(number)});
        return -1;
    }
    return w;
}

// Heap sort of keys[1..n] ascending, moving ray_sort_index[1..n] along (entry 0 unused).
template <class Key>
void heap_sort_with_ray_index(Key* keys, int n)
{
    std::int32_t* idx = ray_sort_index.data();
    auto sift = [&](int root, int count) {
        for (;;) {
            int child = 2 * root;
            if (child > count) break;
            if (child + 1 <= count && keys[child + 1] > keys[child]) ++child;
            if (keys[root] >= keys[child]) break;
            std::swap(keys[root], keys[child]);
            std::swap(idx[root], idx[child]);
            root = child;
        }
    };
    for (int i = n / 2; i >= 1; --i) sift(i, n);
    for (int k = n; k > 1; --k) {
        std::swap(keys[1], keys[k]);
        std::swap(idx[1], idx[k]);
        sift(1, k - 1);
    }
}

}  // namespace vr::rs
