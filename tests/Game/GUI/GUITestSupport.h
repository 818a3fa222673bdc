// Fixtures of the GUI tests: a display, a backend that records every screen-space draw, the UI
// template with a white texture, and template rows of the screen and control classes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Render/Display.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/Texture/TextureHardware.h"
#include "Game/GUI/GUI.h"
#include "Game/GUI/Interface.h"
#include "tests/support/GameObjectTestSupport.h"

namespace guitest {

using TextureHardware::ScreenVertex;

// One screen-space draw: its rectangle in screen pixels, the texture and the first corner colour.
struct Draw {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
    Texture* texture;
    PackedColor colour;
};

class RecordingBackend : public TextureHardware::Backend {
public:
    unsigned int GetRenderCaps() override { return TextureHardware::kConsoleCaps; }
    bool RemoveTextureFromAllStages(Texture*, bool) override { return false; }
    void ReleaseTextureOnHardware(Texture* t) override { t->SetCacheID(-1); }
    bool AllocateTextureAndDownload(Texture*, bool) override { return true; }
    int UploadTexture(Texture*) override { return 0; }
    int DownloadTexture(Texture*) override { return -6; }
    void MakeEntryNewest(int) override {}
    void SyncDMA() override {}
    TextureHardware::ScreenInfo GetScreen() override { return {640, 448, 0.0f, 0.0f, {0, 0, 0, 0}}; }
    bool SetTexture(Texture* t, int) override {
        m_pCurrent = t;
        return true;
    }
    void DrawSprite(const ScreenVertex* v) override {
        draws.push_back(
            {v[0].x, v[0].y, v[1].x, v[1].y, v[0].u, v[0].v, v[1].u, v[1].v, m_pCurrent, v[0].color});
    }
    void DrawPolygon(const ScreenVertex* v, int n) override {
        if (n < 3) return;
        draws.push_back(
            {v[0].x, v[0].y, v[2].x, v[2].y, v[0].u, v[0].v, v[2].u, v[2].v, m_pCurrent, v[0].color});
    }

    std::vector<Draw> draws;

private:
    Texture* m_pCurrent = nullptr;
};

// An owner that keeps the sender of each end callback, in order.
class CallbackRecorder : public GUICallback {
public:
    int EndCallbackFunc(GUI* sender) override {
        senders.push_back(sender);
        return 0;
    }
    std::vector<GUI*> senders;
};

class GUITest : public gametest::GameObjectTest {
protected:
    void SetUp() override {
        GameObjectTest::SetUp();
        g_pDisplay = &m_Display;
        m_pPreviousBackend = TextureHardware::SetBackend(&backend);
        Interface::ResetUITemplateIndex();
        white = g_Texturedb.CreateUniqueTexture(8, 8, 32, Texture::kHardwareValid, nullptr);
        ASSERT_NE(white, nullptr);
        white->FillColor(PackedColor(0xFFFFFFFFu), true);
        ui = Row(UserInterfacePropertiesDef::kClassId);
        SetParam(ui, UserInterfacePropertiesDef::WhiteTexture, static_cast<int>(white->GetID()));
        g_GameState.SetTimeStep(0.0625f);
        // Found once here, so that the tests' own messages are all the sink holds.
        Interface::GetUITemplate();
        ErrorSink::Clear();
    }
    void TearDown() override {
        Interface::UnlockWhiteTexture();
        Interface::ResetUITemplateIndex();
        if (white) white->Release(0);
        TextureHardware::SetBackend(m_pPreviousBackend);
        g_pDisplay = nullptr;
        GameObjectTest::TearDown();
    }

    // A screen template (object type 18) at the given percentages of the screen.
    int Screen(unsigned int classId, float x, float y, float w, float h, float transparency = 100.0f) {
        using D = GUI::CommonDef;
        const int row = Row(classId);
        SetParam(row, D::XPos, gametest::F(x));
        SetParam(row, D::YPos, gametest::F(y));
        SetParam(row, D::XSize, gametest::F(w));
        SetParam(row, D::YSize, gametest::F(h));
        SetParam(row, D::Transparency, gametest::F(transparency));
        SetParam(row, D::WrapFocus, 1);
        SetParam(row, D::ChangeFocusAxis, 1);
        return row;
    }

    RecordingBackend backend;
    Texture* white = nullptr;
    int ui = -1;

private:
    Display m_Display;
    TextureHardware::Backend* m_pPreviousBackend = nullptr;
};

}  // namespace guitest
