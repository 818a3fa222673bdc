// The scripted-scene writer: a database of scenes (resource 0x311 in the ".qdu" data file) from a
// readable description, one JSON object:
//
//   "scenes": [ {"unit": 1 to 65535, "name": at most 31 characters,
//                "looped": bool, "flush_on_stop": bool, "skippable": bool, "flags": extra bits,
//                "actors": [ {"name": at most 31 characters, "id": actor id (unique in the scene),
//                             "instance": the level instance id (1 up), "flags": actor flags,
//                             "events": [ event, ... ]} ]} ]
//
// Every event has a "time" (seconds from the scene's start) and a "type", with these fields
// (defaults in brackets):
//   "key"        "position" [x, y, z] world units, "orientation" [x, y, z, w] quaternion or "yaw"
//                degrees about y [identity], "scale" factor [1], "interpolate" "none", "linear" or
//                "spline" [none], "ease_in", "ease_out", "keep_position", "keep_orientation",
//                "keep_scale", "position_not_eased" bools
//   "animation"  "animation" unit id, "channel" [0], "start" [0], "transition" [0], "speed"
//                [none given], "flags" root-motion modes and switches [0]
//   "sound"      "sound" unit id, "volume" 0 to 6.5535 of the sound's own [1], "flat" (2-D), "notify"
//   "attach"     "actor" the id of the actor attached (0 detaches) [0], "channel" [0]
//   "run"        "release" bool: the object runs by itself (else the scene holds it)
//   "show"       "visible" bool [true]
//   "message"    "message" number 1 to 65535, "value" [0]
//   "music"      "music" unit id, "play" [true], "continue" [false], "fade_in", "fade_out",
//                "attenuation" [1], "attenuation_time" [0]
//   "timescale"  "scale" [1], "fov" degrees [0: left alone]
//   "chapter"    a point the scene can be skipped to
// A "comment" string may stand in the description and in each scene. Unknown keys, numbers out of range or
// not whole where whole numbers are needed, an attach to an actor the scene lacks, and a unit or actor id
// given twice are refused, naming the field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tools {

constexpr uint16_t kSceneResourceType = 0x311;

struct EncodedScene {
    uint16_t unit = 0;
    std::vector<uint8_t> bytes;  // resource 0x311
};

// Encodes every scene of the description; false with a message naming the field.
bool EncodeScenes(const nlohmann::json& description, std::vector<EncodedScene>* scenes, std::string* error);
// Encodes one scene object (the elements of "scenes"); `where` names it in messages.
bool EncodeScene(const nlohmann::json& scene, const std::string& where, EncodedScene* out,
                 std::string* error);
// Encodes the description and writes BASE.db and BASE.qdu.
bool BuildSceneDatabase(const nlohmann::json& description, const std::string& base, uint16_t databaseId,
                        std::string* error);

}  // namespace tools
