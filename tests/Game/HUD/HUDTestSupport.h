// Fixtures of the HUD tests: the GUI tests' display and recording backend, HUD template rows at a
// given position, and a texture sheet the meters cut their pieces from.
#pragma once

#include "../GUI/GUITestSupport.h"
#include "Game/HUD/HUDElement.h"

namespace hudtest {

using guitest::Draw;
using E = HUDElement::BasicDef;

class HUDTest : public guitest::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        sheet = g_Texturedb.CreateUniqueTexture(128, 128, 32, Texture::kHardwareValid, nullptr);
        ASSERT_NE(sheet, nullptr);
    }
    void TearDown() override {
        if (sheet) sheet->Release(0);
        GUITest::TearDown();
    }
    // A HUD row of the class at (x, y) percent; timed or not, with a slide time and a time-out.
    int Hud(unsigned int classId, float x, float y, bool timed, float timeout, float slide) {
        const int row = Row(classId);
        SetParam(row, E::XPos, gametest::F(x));
        SetParam(row, E::YPos, gametest::F(y));
        SetParam(row, E::Timed, timed ? 1 : 0);
        SetParam(row, E::Timeout, gametest::F(timeout));
        SetParam(row, E::SlideTime, gametest::F(slide));
        return row;
    }
    void SetFloat(int row, int index, float v) { SetParam(row, index, gametest::F(v)); }
    // Runs `frames` frames of the element's update at the fixture's time step.
    static void Run(GUI& element, int frames) {
        for (int i = 0; i < frames; ++i) element.UpdateAll();
    }
    static float W(const Draw& d) { return d.x1 - d.x0; }
    static float H(const Draw& d) { return d.y1 - d.y0; }

    Texture* sheet = nullptr;
};

}  // namespace hudtest
