// The demo level's landscape, built from its description and read the way the game reads it, for
// the benchmarks that cast or walk against it.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Engine/Land/LandFiles.h"
#include "Engine/Land/Landscape.h"
#include "Include/RsrcFileRead.h"
#include "Include/RsrcFileWrite.h"
#include "Include/RsrcTestFile.h"
#include "tools/lib/LandscapeWriter.h"
#include "tools/lib/RsrcContainer.h"

// Reads the description's layers at the given positions, in that order (all of them when none are
// given), into land. With oneDiagonal the ground is cut along one diagonal everywhere, as the
// peers' height fields are. False, with the reason on stderr, when anything fails or a layer is
// missing.
inline bool LoadDemoLandscape(Landscape& land, const std::vector<int>& layers, bool oneDiagonal) {
    std::ifstream in(TALVO_SOURCE_DIR "/data/levels/demo/landscape.json");
    nlohmann::json desc = nlohmann::json::parse(in);
    if (oneDiagonal) desc["layers"][0]["diagonal"] = "none";
    if (!layers.empty()) {
        nlohmann::json kept = nlohmann::json::array();
        for (int i : layers) {
            if (i < 0 || i >= static_cast<int>(desc["layers"].size())) {
                std::fprintf(stderr, "the demo landscape has no layer %d\n", i);
                return false;
            }
            kept.push_back(desc["layers"][static_cast<size_t>(i)]);
        }
        desc["layers"] = kept;
    }
    const size_t wanted = desc["layers"].size();
    std::vector<uint8_t> bytes;
    std::string error;
    if (!tools::BuildLandscapeResource(desc, TALVO_SOURCE_DIR "/data/levels/demo", bytes, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    MemFileStore::Files()["demo"] = tools::BuildContainer({{1, 0, 0, bytes, false, false}});
    RsrcFileBase<MemFile> file("demo");
    file.Open();
    land.SetSize(32, 32);
    const bool ok = land.ReadLayersFrom(&file) == 0 && static_cast<size_t>(land.NumLayers()) == wanted;
    file.Close();
    if (!ok) std::fprintf(stderr, "the demo landscape did not read back\n");
    return ok;
}
