// The milestone run's input script: a play of the demo level that the milestone test replays and
// the frame benchmark times.
#pragma once

namespace testsupport {

// Frames (pad reads) of the script below; the level is up well before frame 30.
inline constexpr char kMilestoneScript[] =
    "talvo-input 1\n"
    "0 0 dualshock2\n"
    "30 0 dualshock2 ly=0\n"         // walk away from the camera
    "100 0 dualshock2 cross ly=0\n"  // jump on the way
    "104 0 dualshock2 ly=0\n"
    "150 0 dualshock2 ly=0 lx=0\n"  // turn left while walking
    "190 0 dualshock2 rx=255\n"     // stand; orbit the camera
    "230 0 dualshock2 ry=0\n"       // zoom in
    "260 0 dualshock2 ry=255\n"     // and out
    "290 0 dualshock2 ly=0\n";      // walk on under the turned camera

}  // namespace testsupport
