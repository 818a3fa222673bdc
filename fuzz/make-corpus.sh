#!/usr/bin/env bash
# Writes the fuzz targets' seed corpora into fuzz/corpus/ with the content tools of a build
# (default: build/tools). Run it again when a format changes, and commit the result.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/tools}
corpus=fuzz/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$corpus"
mkdir -p "$corpus"/{container_fuzzer,tools_container_fuzzer,stream_fuzzer,descriptor_fuzzer,card_metadata_fuzzer,iop_request_fuzzer,pad_script_fuzzer,level_fuzzer,land_layers_fuzzer,anim_reader_fuzzer,visgraph_fuzzer,lighting_reader_fuzzer,texture_reader_fuzzer,model_loader_fuzzer,template_db_fuzzer,sound_reader_fuzzer,scene_reader_fuzzer,save_reader_fuzzer,gs_dump_fuzzer,spu_batch_fuzzer,font_sheet_fuzzer,movie_reader_fuzzer,level_list_fuzzer}

# Containers: plain, compressed, a scrambled text, and a string database's data file.
printf 'Hello, world' > "$work/text"
printf 'the quick brown fox jumps over the lazy dog, the quick brown fox\n%.0s' 1 2 3 4 > "$work/prose"
printf '\x01\x02\x03\x04\x05\x06\x07\x08' > "$work/bin"
"$bin/rsrctool" build "$work/plain.rsc" 7:1=$work/bin 7:2:3=$work/prose
"$bin/rsrctool" build "$work/zlib.rsc" -z 7:1=$work/prose 9:4=$work/bin
"$bin/rsrctool" build "$work/text.rsc" -t 1024:8192=$work/text +t -z 1024:8193=$work/prose
printf '1\tgreeting\tHello\tHallo\tBonjour\tCiao\tHola\n2\tfarewell\tBye\tTschuess\tAdieu\tCiao\tAdios\n' \
  > "$work/strings.txt"
"$bin/dbtool" "$work/strings" 3 "$work/strings.txt"
for t in container_fuzzer tools_container_fuzzer; do
  cp "$work/plain.rsc" "$work/zlib.rsc" "$work/text.rsc" "$corpus/$t/"
  cp "$work/strings.xdu" "$corpus/$t/strings.xdu"
done

# Typed streams: the string units' resources as the data file holds them.
"$bin/rsrctool" extract "$work/strings.xdu" "$work/units"
"$bin/rsrctool" extract "$work/zlib.rsc" "$work/zunits"
cp "$work"/units/1024_1_0.bin "$corpus/stream_fuzzer/string-unit-1.bin"
cp "$work"/units/1024_2_0.bin "$corpus/stream_fuzzer/string-unit-2.bin"
cp "$work"/zunits/7_1_0.bin "$corpus/stream_fuzzer/deflated.bin"

# Levels: the demo level and one whose instances use every field.
"$bin/leveltool" --unchecked "$corpus/level_fuzzer/demo.lvl" data/levels/demo/level.json
cat > "$work/fields.json" <<'JSON'
{"name": "Fields", "width": 2, "height": 3, "databases": ["A.db", "../B.db"], "instances": [
 {"id": 1, "template": [2, 1], "layer": 3, "position": [1, 2, 3], "angles": [10, 20, 30], "scale": [1, 2, 3],
  "visible": false, "not_at_difficulty": [1], "cull_distance": 5, "shadows": {"cast": true},
  "dont_occlude_camera": true, "links": [2, 9], "overrides": [{"index": 1, "name": "K", "int": 7}],
  "lighting": 5},
 {"id": 2, "template": [2, 2], "never_created": true}]}
JSON
"$bin/leveltool" --unchecked "$corpus/level_fuzzer/fields.lvl" "$work/fields.json"

# Vertex lighting: the demo level's, as the lighting writer makes it.
"$bin/lighttool" "$work/lighting" 20 data/levels/demo/lighting.json
cp "$work/lighting.ldu" "$corpus/lighting_reader_fuzzer/demo.ldu"

# Database descriptors.
cp "$work/strings.db" "$corpus/descriptor_fuzzer/strings.db"
printf 'version 1.05\r\nid 65535\r\n' > "$corpus/descriptor_fuzzer/old-version.db"

# Card metadata, as the memory card writes it.
printf 'talvo-memcard 1\nformatted 1\nentry 32951 2004 6 5 10 20 30 2004 6 5 10 20 30 SAVE1\nentry 32919 2004 6 5 10 20 30 2004 6 5 10 21 0 SAVE1/game.qsg\n' \
  > "$corpus/card_metadata_fuzzer/two-entries"
printf 'talvo-memcard 1\nformatted 0\n' > "$corpus/card_metadata_fuzzer/unformatted"

# File-server calls (function, length, request): open a data file expecting version 7, read 16
# bytes to main memory, seek, read again, close; and opens of a plain file and a link out.
open_data='\x00\x1d\x00\x00\x00\x00\x07\x00\x00\x00cdrom0:\\DATA\\A.SDU;1\x00'
read16='\x02\x0c\x01\x00\x00\x00\x00\x00\x10\x00\x10\x00\x00\x00'
seek4='\x04\x08\x01\x00\x00\x00\x04\x00\x00\x00'
close1='\x01\x04\x01\x00\x00\x00'
printf "$open_data$read16$seek4$read16$close1" > "$corpus/iop_request_fuzzer/open-read-seek-close"
printf '\x00\x1d\x00\x00\x00\x00\x00\x00\x00\x00cdrom0:\\README.TXT;1\x00\x02\x0c\x01\x00\x00\x00\x00\x00\x10\x00\x40\x00\x00\x00' \
  > "$corpus/iop_request_fuzzer/plain-file"
printf '\x00\x10\x00\x00\x00\x00\x00\x00\x00\x00OUT.TXT\x00' > "$corpus/iop_request_fuzzer/link-out"
# Landscape layers, as the level tool writes them: the demo level's and a small uncompressed one.
"$bin/landtool" data/levels/demo/landscape.json "$corpus/land_layers_fuzzer/demo.bin"
printf '{"compress": false, "layers": [{"id": 1, "origin": [0, 0], "size": [2, 2], "flatHeight": 10,
  "texture": 5, "splat": {"base": 9, "size": 64, "texels": [0, 64, 0, 64]}}, {"id": 2, "kind": "ceiling",
  "origin": [1, 1], "size": [1, 1], "flatHeight": 900, "uniformNormal": true, "holes": [[0, 0, 1, 1]]}]}' \
  > "$work/small.json"
"$bin/landtool" "$work/small.json" "$corpus/land_layers_fuzzer/small.bin"
# Scripted input, as the recorder writes it: both ports, pads changed, pressures and sticks.
printf 'talvo-input 1\n# frame port kind [buttons] [sticks]\n0 0 dualshock2\n0 1 digital\n12 0 dualshock2 up cross:40 lx=0 ry=255\n30 1 none\n31 0 dualshock l1 r3 start rx=17\n' \
  > "$corpus/pad_script_fuzzer/session"
# Characters and animations: the demo hero as animtool writes it (model and animation files).
"$bin/herogen" "$work/hero.gltf"
# Seeds stay under the fuzzer's input limit: the character and two short animations.
printf 'character 1 hero.gltf lods=0,12,24 default=1\nanimation 1 hero.gltf jump once from=2:0.2 event=message:0.4:root:4096\nanimation 2 hero.gltf land once event=sound:0.1:l_foot:0 sound=65537\n' \
  > "$work/hero.txt"
"$bin/animtool" "$work/HERO" 19 "$work/hero.txt"
cp "$work/HERO.mdu" "$work/HERO.adu" "$corpus/anim_reader_fuzzer/"
# The non-player figure, whose forearm's channel names a cuttable part's draw group at each level.
"$bin/herogen" npc "$work/npc.gltf"
printf 'character 3 npc.gltf lods=0,12,24\n' > "$work/npc.txt"
"$bin/animtool" "$work/NPC" 19 "$work/npc.txt"
cp "$work/NPC.mdu" "$corpus/anim_reader_fuzzer/"
# Sounds: short generated ones as soundtool writes them (mono, looping, stereo, with a subtitle).
"$bin/soundgen" "$work/snd"
printf 'sound 1 snd/step_grass_1.wav name=step category=effect volume=0.8 dropoff=2:20 pitch=0.1 lipsync=100\nsound 2 snd/hit.wav subtitle="Ouch" priority=3:2 killiflate\n' \
  > "$work/sfx.txt"
"$bin/soundtool" "$work/SFX" 24 "$work/sfx.txt"
printf 'sound 3 snd/ambient_wind.wav loop category=ambient rate=4000\nsound 4 snd/music.wav category=music rate=3000\n' \
  > "$work/loops.txt"
"$bin/soundtool" "$work/LOOPS" 24 "$work/loops.txt"
cp "$work/SFX.sdu" "$work/LOOPS.sdu" "$corpus/sound_reader_fuzzer/"
# Movies: a few of the demo's generated pictures as movietool writes them (two movies, coarse).
"$bin/moviegen" "$work/mov"
printf 'movie 1 mov/intro/frame%%03d.png count=3 first=60 quantiser=16\nmovie 2 mov/fall/frame%%03d.png count=2 rate=10 quantiser=24\n' \
  > "$work/movies.txt"
"$bin/movietool" "$work/MOVIES" 24 "$work/movies.txt"
cp "$work/MOVIES.vdu" "$corpus/movie_reader_fuzzer/"
# Sound-server calls as the console layer sends them: a voice set up and keyed on (envelope,
# volumes, pitch, start address, key on), its stop onto the silent block, and a memory move.
printf '\x07\x40\x01\x00\x06\x03\x0f\x1e\x00\x00\x01\x00\x06\x04\xdf\x1f\x00\x00\x01\x00\x06\x00\xff\x3f\x00\x00\x01\x00\x06\x01\xff\x3f\x00\x00\x01\x00\x06\x02\x00\x10\x00\x00\x03\x00\x46\x20\x00\x50\x00\x00\x02\x00\x00\x15\x08\x00\x00\x00\x02\x00\x00\x16\x08\x00\x00\x00' \
  > "$corpus/spu_batch_fuzzer/key_on_off"
printf '\x80\x20\x00\x60\x00\x00\x40\x50\x00\x00\x00\x08\x00\x00\x00\x10\x01\x00\x81\x09\xff\x3f\x00\x00' \
  > "$corpus/spu_batch_fuzzer/move_and_master"
# Textures, as texturetool writes them: one resource each, in every stored format, palettised with a
# key, compressed, padded rows and mip levels; the demo's font too.
cp data/textures/debugfont.txt "$work/"
printf '1\tfont:debugfont.txt\tp8\tautokey\n2\tchecker:16:4\trgb565\tcompress\n3\tgradient:32\trgba32\tmip=8\n4\tchecker:8:2\targb1555\tpad=4\n5\tgradient:16\tp8\tcompress\n6\tgradient:16\tp8-16\tkey=3\n7\tchecker:16:8\targb4444\n8\tgradient:8\targb8332\n9\tgradient:8\trgb24\tpad=2\n10\tchecker:8:4\trgb32\trate=12 next hq\n11\tgradient:16\trgba32\tcompress mip=4\n' \
  > "$work/textures.txt"
"$bin/texturetool" "$work/TEXTURES" 16 "$work/textures.txt"
"$bin/rsrctool" extract "$work/TEXTURES.tdu" "$work/tunits"
for f in "$work"/tunits/64_*.bin; do cp "$f" "$corpus/texture_reader_fuzzer/"; done
# Glyph sheets, as fonttool renders them and texturetool stores them: the two fonts of the disc.
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
"$bin/fonttool" --width 256 /usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf 18 "$work/font-large.png"
"$bin/fonttool" --width 256 "$font" 14 "$work/font-small.png"
printf '1\tfont-large.png\targb4444\n2\tfont-small.png\targb4444\n' > "$work/fonts.txt"
"$bin/texturetool" "$work/FONTS" 48 "$work/fonts.txt"
"$bin/rsrctool" extract "$work/FONTS.tdu" "$work/funits"
for f in "$work"/funits/64_*.bin; do cp "$f" "$corpus/font_sheet_fuzzer/"; done
# Level lists: the disc's, as its build copies it, and one with blanks, an empty line, a backup and
# a carriage return.
cp data/levels/LevelList.txt "$corpus/level_list_fuzzer/disc.txt"
printf '  Levels/a.lvl \t\n\nLevels/old-backup.lvl\nLevels/b.lvl\r\n' > "$corpus/level_list_fuzzer/mixed.txt"
# Models, as modeltool writes them: the demo's static models (linked levels of detail included).
"$bin/modeltool" "$work/MODELS" 18 data/models/models.txt
cp "$work/MODELS.mdu" "$corpus/model_loader_fuzzer/demo.mdu"
cp "$work/HERO.mdu" "$corpus/model_loader_fuzzer/hero.mdu"
# Object templates, as templatetool writes them: the demo level's.
"$bin/templatetool" "$work/Demo" 2 data/templates/Demo.txt
cp "$work/Demo.odu" "$corpus/template_db_fuzzer/demo.odu"
# Scripted scenes, as scenetool writes them: the demo's, and one with every event type.
"$bin/scenetool" "$work/SCENES" 21 data/scenes/scenes.json
cp "$work/SCENES.qdu" "$corpus/scene_reader_fuzzer/demo.qdu"
cat > "$work/events.json" <<'JSON'
{"scenes": [{"unit": 1, "name": "every event", "skippable": true, "actors": [
 {"name": "one", "id": 1, "instance": 3, "flags": 7, "events": [
  {"type": "key", "time": 0, "position": [1, 2, 3], "yaw": 90, "scale": 2, "interpolate": "spline", "ease_in": true},
  {"type": "animation", "time": 0.5, "animation": 1245185, "channel": 1, "speed": 2, "flags": 577},
  {"type": "sound", "time": 1, "sound": 1572894, "volume": 0.5, "flat": true, "notify": true},
  {"type": "attach", "time": 1, "actor": 2, "channel": 1}, {"type": "run", "time": 1.5, "release": true},
  {"type": "show", "time": 2, "visible": false}, {"type": "message", "time": 2, "message": 300, "value": 7},
  {"type": "music", "time": 2.5, "music": 1572884, "continue": true, "fade_in": 1, "attenuation": 0.5},
  {"type": "timescale", "time": 3, "scale": 0.5, "fov": 40}, {"type": "chapter", "time": 3}]},
 {"name": "two", "id": 2, "instance": 4, "events": [{"type": "key", "time": 4, "interpolate": "linear"}]}]},
 {"unit": 2, "looped": true}]}
JSON
"$bin/scenetool" "$work/EVENTS" 21 "$work/events.json"
cp "$work/EVENTS.qdu" "$corpus/scene_reader_fuzzer/events.qdu"
echo "corpora written to $corpus"

# Scene and visibility graphs: the demo level's (three zones, doorways both ways, a closed door,
# a nested group) and a small one with nested zones and a disabled portal; each seed is the scene
# graph's byte count, its bytes and the visibility graph's.
graphs() {
  "$bin/rsrctool" extract "$1" "$work/graphs"
  local s="$work/graphs/38_0_0.bin" v="$work/graphs/39_0_0.bin" n
  n=$(stat -c %s "$s")
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((n & 255)) $((n >> 8 & 255)) $((n >> 16 & 255)) $((n >> 24 & 255)))" > "$2"
  cat "$s" "$v" >> "$2"
  rm -rf "$work/graphs"
}
graphs "$corpus/level_fuzzer/demo.lvl" "$corpus/visgraph_fuzzer/demo.bin"
cat > "$work/zones.json" <<'JSON'
{"name": "Zones", "width": 4, "height": 4, "databases": ["A.db"],
 "instances": [{"id": 1, "template": [2, 1], "position": [4096, 0, 2048]},
               {"id": 2, "template": [2, 1], "position": [6144, 0, 4096]}],
 "scene": {"groups": [
   {"name": "outer", "zone": true, "box": [0, -100, 0, 8192, 100, 8192], "groups": [
     {"name": "inner", "zone": true, "box": [0, -100, 0, 4096, 100, 4096]}]},
   {"name": "side", "zone": true, "box": [8192, -100, 0, 16384, 100, 8192]}],
  "portals": [{"instance": 1, "front": "inner", "back": "outer"},
              {"instance": 2, "front": "side", "back": "outer", "disabled": true, "oneWay": true}]}}
JSON
"$bin/leveltool" --unchecked "$work/zones.lvl" "$work/zones.json"
graphs "$work/zones.lvl" "$corpus/visgraph_fuzzer/zones.bin"

# GS dump records: three front-end frames of the game as --gs-dump writes them, without the dump's
# fixed start (the fuzzer plays records from the GS's power-on state).
build=${bin%/tools}
"$build/talvo" --disc "$build/disc" --headless --unpaced --frames 3 --gs-dump "$work/front.gsd" > /dev/null
tail -c +$((8 + 4194304 + 256 * 8 + 7 * 8 + 1)) "$work/front.gsd" > "$corpus/gs_dump_fuzzer/front-end.rec"

# Saved games: the saves the saved-game tests make in memory, in the form a level transition keeps
# a save (the stream's buffers).
TALVO_SAVE_SEEDS="$corpus/save_reader_fuzzer" "$build/tests/tests_Engine" --gtest_filter='SaveGame.*' > /dev/null
