// The demo's HUD in one tree, as the golden frames and the HUD benchmark draw it: the health and
// mana meters cut from the disc's gauge picture, the stealth meter's picture, ten messages in the
// message list and a subtitle long enough to wrap. The rows come from the caller's template
// database (the suites' fixtures).
#pragma once

#include <cstring>
#include <functional>
#include <string>

#include "Engine/Sound/SoundDataBase.h"
#include "Game/GUI/FontSheetTexture.h"
#include "Game/GUI/GUIControls.h"
#include "Game/GUI/SubtitleTextbox.h"
#include "Game/HUD/GUIGameMessageList.h"
#include "Game/HUD/HUDVarMeter.h"
#include "Game/HUD/StealthMeter.h"
#include "support/GameObjectTestSupport.h"
#include "tools/lib/TextureWriter.h"

namespace hudtest {

class DemoHUDScene {
public:
    using Rows = std::function<int(unsigned int classId)>;
    using Set = std::function<void(int row, int index, int value)>;

    // The spoken line's sound: its subtitle and length.
    class Line : public SoundDataBase {
    public:
        bool Sound_GetSubtitle(DataUnitID, char* text, unsigned int size) override {
            std::strncpy(text,
                         "So this is the valley. Stay close, and mind the traps beyond the crate; the "
                         "guards by the chest do not sleep.",
                         size - 1);
            text[size - 1] = 0;
            return true;
        }
        float Sound_GetLength(DataUnitID) override { return 6.0f; }
        int Play(DataUnitID, const VECTOR3D&, unsigned int, float) override { return 0; }
    };

    // False, with the reason, when a picture does not load.
    bool Build(const Rows& row, const Set& set, std::string* error) {
        using V = HUDVariableMeterDef;
        using E = HUDElement::BasicDef;
        using D = GUI::CommonDef;
        tools::Image image;
        if (!tools::ReadPng(std::string(TALVO_SOURCE_DIR) + "/data/interface/hud-meter.png", &image, error))
            return false;
        gauge = guitest::SheetTexture(image);
        // The stealth meter's pictures: a grey, an amber and a red eye.
        const uint8_t colour[3][3] = {{90, 90, 110}, {240, 180, 40}, {230, 40, 30}};
        for (int i = 0; i < 3; ++i) {
            tools::Image eye;
            eye.width = eye.height = 32;
            eye.rgba.assign(32 * 32 * 4, 0);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    const int dx = x - 16, dy = (y - 16) * 2;
                    if (dx * dx + dy * dy > 15 * 15) continue;
                    uint8_t* px = eye.At(x, y);
                    const bool pupil = dx * dx + dy * dy / 4 < 25;
                    for (int k = 0; k < 3; ++k) px[k] = pupil ? 20 : colour[i][k];
                    px[3] = 255;
                }
            eyes[i] = guitest::SheetTexture(eye);
        }
        if (!gauge || !eyes[0] || !eyes[1] || !eyes[2]) {
            *error = "no texture for the HUD's pictures";
            return false;
        }
        const auto place = [&](int r, float x, float y) {
            set(r, E::XPos, gametest::F(x));
            set(r, E::YPos, gametest::F(y));
        };
        const auto meter = [&](float y, int colour) {
            const int r = row(V::kClassId);
            place(r, 3.0f, y);
            set(r, E::Timed, 0);
            set(r, V::Texture, static_cast<int>(gauge->GetID()));
            if (colour) {
                set(r, V::NormalColor, colour);
                set(r, V::LowColor, colour);
            }
            return r;
        };
        health = new HUDVarMeter(100.0f, 100.0f, meter(4.0f, 0));
        // Colours are packed red in the low byte, 0x80 a full channel: the mana's blue.
        mana = new HUDVarMeter(100.0f, 60.0f, meter(10.0f, 0x783818));
        root.Add(health);
        root.Add(mana);
        // The hero's meters stay up once shown.
        health->Show();
        mana->Show();

        const int eye = row(StealthMeterDef::kClassId);
        place(eye, 88.0f, 4.0f);
        set(eye, D::XSize, gametest::F(5.0f));
        set(eye, D::YSize, gametest::F(7.0f));
        set(eye, E::Timed, 0);
        set(eye, StealthMeterDef::Texture, static_cast<int>(eyes[0]->GetID()));
        set(eye, StealthMeterDef::NotDetectedTexture, static_cast<int>(eyes[0]->GetID()));
        set(eye, StealthMeterDef::HeardTexture, static_cast<int>(eyes[1]->GetID()));
        set(eye, StealthMeterDef::SeenTexture, static_cast<int>(eyes[2]->GetID()));
        stealth = new StealthMeter(eye);
        root.Add(stealth);
        stealth->SetState(eStealthHeard);

        using L = GameMessageListGUIDef;
        const int listRow = row(L::kClassId);
        place(listRow, 60.0f, 8.0f);
        set(listRow, D::XSize, gametest::F(37.0f));
        set(listRow, D::YSize, gametest::F(72.0f));
        set(listRow, D::Transparency, gametest::F(100.0f));
        set(listRow, L::FadeTime, gametest::F(6.0f));
        set(listRow, L::FadeVertically, 1);
        set(listRow, L::ScrollSpeed, gametest::F(5.0f));
        list = new GUIGameMessageList(listRow);
        root.Add(list);
        message = row(HUDHBoxDef::kClassId);
        set(message, E::Timed, 1);
        set(message, E::Timeout, gametest::F(20.0f));
        set(message, D::XSize, gametest::F(36.0f));
        set(message, D::YSize, gametest::F(4.5f));
        set(message, D::Transparency, gametest::F(100.0f));
        Refill();

        using S = SubtitleTextboxDef;
        const int boxRow = row(S::kClassId);
        place(boxRow, 15.0f, 80.0f);
        set(boxRow, D::XSize, gametest::F(70.0f));
        set(boxRow, D::YSize, gametest::F(12.0f));
        set(boxRow, D::Transparency, gametest::F(100.0f));
        set(boxRow, S::Font, 1);
        set(boxRow, S::Justify, 1);
        set(boxRow, S::TextColor, 0xFFFFFF);
        saved = g_pSounddb;
        g_pSounddb = &line;
        box = new SubtitleTextbox(boxRow);
        root.Add(box);
        box->StartSubtitle(1);
        return true;
    }
    // Posts messages until ten are in the list or on their way, the items in turn.
    void Refill() {
        static const char* const kItems[10] = {
            "Arrows (12)", "Health potion", "Rope",     "Old key",           "Torch",
            "Silver ring", "Bread",         "Lamp oil", "Map of the valley", "Sword"};
        while (list->GetNumChildren() + list->GetNumQueued() < 10) {
            auto* m = new HUDElement(message);
            VECTOR2D at(0.0f, 0.0f);
            m->Add(new GUIControl_Text(kItems[posted++ % 10], DrawFont::SmallerFont, &at));
            list->Add(m);
            m->Show();
        }
    }
    // One frame of the HUD's own work.
    void Update() {
        root.SetupAll();
        root.UpdateAll();
    }
    void Release() {
        root.RemoveAll();
        if (gauge) gauge->Release(0);
        for (Texture*& t : eyes)
            if (t) t->Release(0);
        gauge = nullptr;
        eyes[0] = eyes[1] = eyes[2] = nullptr;
        if (saved) g_pSounddb = saved;
        saved = nullptr;
    }

    GUI root{{0.0f, 0.0f}, {640.0f, 448.0f}, -1};
    HUDVarMeter* health = nullptr;
    HUDVarMeter* mana = nullptr;
    StealthMeter* stealth = nullptr;
    GUIGameMessageList* list = nullptr;
    SubtitleTextbox* box = nullptr;
    Texture* gauge = nullptr;
    Texture* eyes[3] = {};
    Line line;
    SoundDataBase* saved = nullptr;
    int message = -1;
    int posted = 0;
};

}  // namespace hudtest
