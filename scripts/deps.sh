#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
#   cmake, ninja-build, g++     the build
#   lld                         the linker (several times faster than the default one)
#   zlib1g-dev                  compressed resources and saves
#   libpng-dev                  PNG images into the texture tool (the reference reader, well kept)
#   libbullet-dev               the landscape benchmark's peer (Bullet's height-field ray tests), bench/ only
#   libavcodec-dev              the peer decoders of the sound processor's and the image decoder's benchmarks (adpcm_psx, mpeg2video), and the movie tool's video decoders
#   libavformat-dev, libswscale-dev  video files into the movie tool: the containers, and the pictures' conversion to RGBA at the movie's size
#   libboost-graph-dev          the path-search benchmark's peer (the Boost Graph Library's A*), bench/ only
#   libboost-dev                the record-heap benchmark's peer (Boost.Pool's object_pool), bench/ only
#   libspatialindex-dev         the radius-damage benchmark's peer (its R-tree), bench/ only
#   liborocos-kdl-dev           the inverse-kinematics benchmark's peer (Orocos KDL's position solver), bench/ only
#   libimgui-dev                the HUD benchmark's CPU reference (Dear ImGui's draw lists), bench/ only
#   libopenscenegraph-dev       the instance scatter benchmark's peer (OpenSceneGraph's groups of transforms), bench/ only
#   libfreetype-dev             the font tool's rasteriser of TrueType glyphs
#   fonts-dejavu-core           the TrueType fonts the disc's two bitmap fonts are made from
#   libassimp-dev               mesh files (glTF 2.0, OBJ, ...) into the model tool, one well-kept importer
#   libsndfile1-dev             WAV, FLAC and Ogg files into the sound tool, one well-kept reader
#   libsamplerate0-dev          the sound tool's resampler, the reference converter of the field
#   nlohmann-json3-dev          level descriptions (JSON) into the level tool, one well-kept parser
#   libsdl2-dev                 window, audio and controllers of the host backend
#   libgtest-dev, libgmock-dev  the test suites
#   libbenchmark-dev            the benchmarks
#   libglm-dev                  the math benchmark's reference
#   clang, libclang-rt-14-dev   the fuzz targets (libFuzzer)
#   clang-format                the format check
#   xvfb                        a virtual X display for the window test
#   time                        GNU time: a tool's own peak memory in the hostile-input tests
#   libegl-dev, libgl1-mesa-dri the GS benchmark's peer: Mesa's llvmpipe through EGL surfaceless
set -euo pipefail
pkgs=(cmake ninja-build g++ lld zlib1g-dev libpng-dev libassimp-dev libsndfile1-dev libsamplerate0-dev nlohmann-json3-dev libbullet-dev libavcodec-dev libavformat-dev libswscale-dev libboost-graph-dev libboost-dev libspatialindex-dev liborocos-kdl-dev libimgui-dev libopenscenegraph-dev libfreetype-dev fonts-dejavu-core libsdl2-dev libgtest-dev libgmock-dev libbenchmark-dev libglm-dev clang libclang-rt-14-dev clang-format xvfb time libegl-dev libgl1-mesa-dri)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
