#pragma once

// The demo level's landscape, built from its source by the landscape tool and read into g_Land as
// the game reads it, with every layer seeing every other (these tests place no zones).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Engine/Land/LandFiles.h"
#include "Engine/Land/Landscape.h"
#include "Include/RsrcFileRead.h"
#include "Include/RsrcTestFile.h"
#include "tools/lib/LandscapeWriter.h"
#include "tools/lib/RsrcContainer.h"

namespace testsupport {

// `name` is the in-memory file it is read through, gone again afterwards.
inline void LoadDemoLandscape(const std::string& name) {
    g_Land.Reset();
    std::ifstream in(TALVO_SOURCE_DIR "/data/levels/demo/landscape.json");
    ASSERT_TRUE(in.good());
    const nlohmann::json desc = nlohmann::json::parse(in);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(tools::BuildLandscapeResource(desc, TALVO_SOURCE_DIR "/data/levels/demo", bytes, error))
        << error;
    MemFileStore::Files()[name] = tools::BuildContainer({{1, 0, 0, bytes, false, false}});
    RsrcFileBase<MemFile> file(name.c_str());
    ASSERT_EQ(file.Open(), 0);
    ASSERT_EQ(g_Land.SetSize(32, 32), 0);
    ASSERT_EQ(g_Land.ReadLayersFrom(&file), 0);
    file.Close();
    MemFileStore::Files().erase(name);
    for (int i = 0; i < g_Land.NumLayers(); ++i) {
        Layer* k = g_Land.GetLayer(i);
        while (k->GetVisibilitySet().Count() > 0) k->GetVisibilitySet().RemoveLast();
        for (int j = 0; j < g_Land.NumLayers(); ++j) k->GetVisibilitySet().Add(static_cast<uint16_t>(j));
        k->UpdateBoundingBox();
    }
}

}  // namespace testsupport
