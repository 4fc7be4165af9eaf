// What the workers in other files share with the run frame: the step protocol (perturb +,
// evaluate, perturb -, evaluate, restore, set up) and the room check for dummy surfaces.
#pragma once
#include <functional>

namespace vr {

// Runs the two steps of a worker whose tolerance is t. A zero tolerance marks the result done
// with applied 0 without calling apply or restore. Returns the result of the final lens set-up.
int tol_run_steps(int kind, int s, double t, const std::function<void(int sign)>& apply,
                  const std::function<void()>& restore);
// Marks the result of a kind done with applied 0 and four zero changes.
void tol_mark_zero(int kind, int s);
// 0 when the lens can take that many more surfaces, else -9998 with -3593 prepared in the
// shared message buffer.
int tol_room_for_dummies(int dummies);

// The workers of the decenters and tilts (decenter_workers.cpp).
int tol_sens_surface_decenter(int s, int axis);
int tol_sens_surface_tilt(int s, int axis);
int tol_sens_element(int s, int kind, const int* marks);

}  // namespace vr
