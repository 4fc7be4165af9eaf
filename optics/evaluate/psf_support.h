// What the diffraction PSF and the fiber field share: the quiet traces of the pupil footprint
// and the Gaussian apodization of the pupil samples.
#pragma once

namespace vr {

// Text output off and the aperture check cleared while it lives; each is switched back on only
// when it was on.
struct QuietTrace {
    QuietTrace();
    ~QuietTrace();
    QuietTrace(const QuietTrace&) = delete;
    QuietTrace& operator=(const QuietTrace&) = delete;
    bool text_was_on, apck_was_on;
};

// The Gaussian apodization of the spot-diagram conditions, derived as the ray set derives it;
// off when the conditions have none, the beam radius is 0 or a parameter comes out 0. The ray
// set's own parameters and the message buffer are left as they were.
struct PupilApodization {
    bool on;
    double gx, gy;
};
PupilApodization psf_apodization();

}  // namespace vr
