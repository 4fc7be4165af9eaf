// The frame code's tilt convention for lens setup, which derives the rotation of every
// decenter/tilt record from it. The lens code cannot link the trace code (the trace depends on
// the lens), so the program hands it over here, at load time, before main runs; the rest of the
// lens services are filled in by the lens wiring at start-up.
#include "optics/lens/lens_services.h"
#include "optics/trace/surface_frames.h"

namespace vr {
namespace {

const bool tilt_convention_given = (lens_services.tilt_matrix = tilt_matrix, true);

}  // namespace
}  // namespace vr
