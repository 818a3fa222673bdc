// The milestone run's input script: a play of the demo level that the milestone test replays and
// the frame benchmark times.
#pragma once

#include <string>

namespace testsupport {

// Frames (pad reads) of the script below; the level is up well before frame 30. The stick steers
// relative to the following camera, so the route is what this camera makes of these turns.
inline constexpr char kMilestoneScript[] =
    "talvo-input 1\n"
    "0 0 dualshock2\n"
    "30 0 dualshock2 lx=255\n"  // turn east, up the ramp onto the raised platform
    "40 0 dualshock2 lx=255 ly=0\n"
    "68 0 dualshock2 ly=0\n"   // across the course, south through the north doorway, off the ledge
    "172 0 dualshock2 lx=0\n"  // landed: turn round to the west
    "244 0 dualshock2 ly=0\n"
    "262 0 dualshock2 lx=255\n"  // bear south-west, through the south doorway
    "268 0 dualshock2 ly=0\n"
    "336 0 dualshock2 cross ly=0\n"  // jump
    "340 0 dualshock2 ly=0\n"
    "372 0 dualshock2\n"         // let go in the air, land and stand
    "392 0 dualshock2 rx=255\n"  // orbit the camera
    "432 0 dualshock2 ry=0\n"    // zoom in
    "462 0 dualshock2 ry=255\n"  // and out
    "492 0 dualshock2 ly=0\n";   // walk on under the turned camera
inline constexpr int kMilestoneFrames = 515;

// The demo's fight, played with "+fixedcamera" (the stick's right is then east): the walk that
// takes the sword from the chest, by frame 200, then a walk west into the reach of the swordsman,
// whose lunges carry it back and forth, and five chains of three swings at it.
inline std::string FightScript() {
    std::string script =
        "talvo-input 1\n0 0 dualshock2\n30 0 dualshock2 lx=255 ly=128\n72 0 dualshock2\n"
        "212 0 dualshock2 lx=0 ly=128\n234 0 dualshock2\n";
    for (int press : {240, 255, 270, 300, 315, 330, 360, 375, 390, 450, 465, 480, 520, 535, 550})
        script +=
            std::to_string(press) + " 0 dualshock2 square\n" + std::to_string(press + 2) + " 0 dualshock2\n";
    return script;
}

}  // namespace testsupport
