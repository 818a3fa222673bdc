// The registry rows of the HUD templates against the designers' labels, keys and defaults: the
// common HUD block every HUD class holds at 14-19, the bar, and the meters' layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Game/GeneratedFiles/Definitions.h"
#include "Game/GeneratedFiles/Registries.h"
#include "Shared/ObjParams.h"

namespace {
namespace hudregistrytest_cpp {

// A default of 0 is what a row without one holds; colours are 0xRRGGBB.
struct Row {
    const char* name;
    const char* key;
    double value;
    bool isFloat;
};

Row F(const char* name, const char* key, double v = 0.0) { return {name, key, v, true}; }
Row I(const char* name, const char* key, double v = 0.0) { return {name, key, v, false}; }

void ExpectRows(unsigned int classId, int first, const std::vector<Row>& rows) {
    const ObjectDefinition* def = FindObjectDefinition(classId);
    ASSERT_NE(def, nullptr);
    for (size_t i = 0; i < rows.size(); ++i) {
        const int index = first + static_cast<int>(i);
        const ObjParam* p = GetObjParam(def, index);
        ASSERT_NE(p, nullptr) << std::hex << classId << std::dec << " " << index;
        EXPECT_STREQ(p->pszDisplayName, rows[i].name) << index;
        EXPECT_STREQ(p->pszKey, rows[i].key) << index;
        if (rows[i].isFloat) {
            float f;
            std::memcpy(&f, &p->uiDefault, sizeof f);
            EXPECT_FLOAT_EQ(f, static_cast<float>(rows[i].value)) << rows[i].key;
        } else {
            EXPECT_EQ(p->uiDefault, static_cast<unsigned int>(rows[i].value)) << rows[i].key;
        }
    }
}

const std::vector<Row> kBasic = {I("Does HUD Timeout?", "Timed", 1),
                                 F("Timeout Duration (s)", "Timeout", 5.0),
                                 F("Flash Duration (s)", "Flash", 1.0),
                                 F("Slide Time Required (sec)", "SlideTime"),
                                 F("Slide X Start Position (% of screen width)", "SlideStartXPos", 110.0),
                                 F("Slide Y Start Position (% of screen height)", "SlideStartYPos", 110.0)};

const std::vector<Row> kBar = {I("Bar Color: Normal", "NormalColor", 0x00FA00),
                               I("Bar Color: Critical", "LowColor", 0xFA0000),
                               I("Special Color", "SpecialColor", 0xAFAF00),
                               F("When To Use Critical Color (%)", "LowThreshhold", 20.0),
                               I("Flash Color: Decreasing", "DamageColor", 0xFFFFFF),
                               I("Flash Color: Increasing", "HealingColor", 0xFFFFFF),
                               F("Bar Animation Speed Factor", "AnimSpeed", 2.0),
                               F("Pixels Per Bar Unit", "Pixels", 1.0),
                               F("Bar Thickness (pixels)", "Thickness", 13.0)};

TEST(HUDRegistry, EveryHUDClassHoldsTheBasicBlockAt14) {
    for (unsigned int id : {HUDVariableMeterDef::kClassId, HUDMeterDef::kClassId, HUDRadialMeterDef::kClassId,
                            HUDHBoxDef::kClassId, HUDTextboxDef::kClassId, HUDTextureDef::kClassId,
                            StealthMeterDef::kClassId}) {
        SCOPED_TRACE(FindObjectDefinition(id)->pszName);
        ExpectRows(id, 14, kBasic);
    }
}

TEST(HUDRegistry, TheBarAndTheVariableMetersLayoutHoldTheirDefaults) {
    ExpectRows(HUDMeterDef::kClassId, 20, kBar);
    ExpectRows(HUDVariableMeterDef::kClassId, 20, kBar);
    ExpectRows(HUDVariableMeterDef::kClassId, 29,
               {I("Texture", "Texture"),
                F("X Position (px)", "LFPosX", 15),
                F("Y Position (px)", "LFPosY", 8),
                F("X Size (px)", "LFSizeX", 22),
                F("Y Size (px)", "LFSizeY", 26),
                F("X Position (px)", "CFPosX", 45),
                F("Y Position (px)", "CFPosY", 8),
                F("X Size (px)", "CFSizeX", 19),
                F("X Position (px)", "RFPosX", 71),
                F("Y Position (px)", "RFPosY", 8),
                F("X Size (px)", "RFSizeX", 21),
                F("X Position (px)", "LGPosX", 15),
                F("Y Position (px)", "LGPosY", 42),
                F("X Size (px)", "LGSizeX", 22),
                F("Y Size (px)", "LGSizeY", 26),
                F("X Position (px)", "CGPosX", 45),
                F("Y Position (px)", "CGPosY", 42),
                F("X Position (px)", "RGPosX", 71),
                F("Y Position (px)", "RGPosY", 42),
                F("X Size (px)", "RGSizeX", 21),
                F("X Position (px)", "IPosX", 102),
                F("Y Position (px)", "IPosY", 2),
                F("X Size (px)", "ISizeX", 15),
                F("Y Size (px)", "ISizeY", 40),
                F("Left Bar X Offset (px)", "LBXOffset", 6),
                F("Right Bar X Offset (px)", "RBXOffset", 6),
                F("Bar Y Offset (px)", "BYOffset", 6),
                F("Left Glass X Offset (px)", "LGXOffset"),
                F("Glass Y Offset (px)", "GYOffset"),
                F("Indicator Y Offset (px)", "IYOffset", -6)});
}

TEST(HUDRegistry, TheFixedAndRadialMetersHoldTheirDefaults) {
    ExpectRows(
        HUDMeterDef::kClassId, 29,
        {I("Texture", "Texture"), F("X Position (px)", "ULPosX"), F("Y Position (px)", "ULPosY"),
         F("Length Along Dec. Direction", "Length"), I("Decrement Direction", "DecrementDir"),
         I("Get Colors from Texture or Parameters?", "ColorSource"), I("Texture", "Texture"),
         F("X Position (px)", "ULPosX", 18), F("Y Position (px)", "ULPosY", 12), F("Width", "Width", 100),
         F("Height", "Height", 50), I("Draw Before or After Meter?", "FrameDrawOrder"),
         F("Left Bar X Offset (px)", "LBXOffset", 2), F("Left Bar Y Offset (px)", "LBYOffset", 2)});
    EXPECT_STREQ(
        GetObjParam(FindObjectDefinition(HUDMeterDef::kClassId), HUDMeterDef::DecrementDir)->pszChoices,
        "Left to Right, Right To Left, Top to Bottom, Bottom to Top");
    ExpectRows(HUDRadialMeterDef::kClassId, 20,
               {I("Texture", "Texture"),
                F("X Position (px)", "FrameULPosX", 18),
                F("Y Position (px)", "FrameULPosY", 12),
                F("Width", "FrameWidth", 100),
                F("Height", "FrameHeight", 50),
                F("X Position (px)", "MeterULPosX", 18),
                F("Y Position (px)", "MeterULPosY", 12),
                F("Width", "MeterWidth", 100),
                F("Height", "MeterHeight", 50),
                F("Minimum Alpha %", "MeterMinAlpha", 80),
                F("Maximum Alpha %", "MeterMaxAlpha", 100),
                F("Fill Interpolate Speed (sec)", "MeterInterpolateSpeed", 1),
                I("Normal Color", "MeterNormalColor", 0xFF0000),
                I("Critical Color", "MeterCriticalColor", 0xFF0000),
                F("Critical Percentage (%)", "MeterCriticalPerc", 20),
                F("X Position (px)", "HaloULPosX", 18),
                F("Y Position (px)", "HaloULPosY", 12),
                F("Width", "HaloWidth", 100),
                F("Height", "HaloHeight", 50),
                F("X Screen Offset", "HaloOffsetX", 5),
                F("Y Screen Offset", "HaloOffsetY", 5),
                I("Normal Color", "HaloNormalColor", 0x00AFAF),
                F("Fade Time", "HaloFadeTime", 1)});
    ExpectRows(HUDTextboxDef::kClassId, 20, {I("TextBox", "TextBox")});
}

TEST(HUDRegistry, TheBoxesListSubtitlesAndTexturesHoldTheirDefaults) {
    ExpectRows(AlertBoxDef::kClassId, 14,
               {I("Buttons", "ButtonList"), I("Default Selection (count from zero)", "DefaultButton"),
                I("Text Box", "TextBox"), I("Text Button", "TextButton")});
    ExpectRows(GameMessageListGUIDef::kClassId, 14,
               {F("Fade Time", "FadeTime", 6), I("Fade Vertically?", "FadeVertically", 1),
                F("Scroll Speed factor", "ScrollSpeed", 5), I("Scroll Direction", "ScrollDir")});
    ExpectRows(SubtitleTextboxDef::kClassId, 26,
               {F("Pause Before Fading (sec)", "PauseTime", 2), F("Time to Fade Out (sec)", "FadeTime", 0.5),
                F("Scroll When % Visible Text Read (%)", "StartScrollPercent", 65)});
    const std::vector<Row> texture = {I("Texture", "Texture"), F("X-Offset (texels)", "XOffset"),
                                      F("Y-Offset (texels)", "YOffset"), F("Width (texels)", "XSize"),
                                      F("Height (texels)", "YSize")};
    ExpectRows(HUDTextureDef::kClassId, 20, texture);
    ExpectRows(StealthMeterDef::kClassId, 20, texture);
    ExpectRows(StealthMeterDef::kClassId, 25,
               {I("Not Detected Texture", "NotDetectedTexture"), I("Been Heard Texture", "HeardTexture"),
                I("Been Seen Texture", "SeenTexture"), I("Been Heard Sound", "BeenHeardSound"),
                I("Been Seen Sound", "BeenSeenSound")});
    ExpectRows(RingMeterDef::kClassId, 20, kBar);
    ExpectRows(RingMeterDef::kClassId, 59, {I("Bar Color: Current Max Resistance", "MaxColor", 0x006400)});
    ExpectRows(RingIconDef::kClassId, 20,
               {I("Ring Texture", "Texture"), F("Normal Ring Image X Pos (tx)", "NormalRingXPos", 192),
                F("Normal Ring Image Y Pos (tx)", "NormalRingYPos"),
                F("Active Ring Image X Pos (tx)", "ActiveRingXPos", 192),
                F("Active Ring Image Y Pos (tx)", "ActiveRingYPos", 67),
                F("Ring Image X Size (tx)", "RingXSize", 64), F("Ring Image Y Size (tx)", "RingYSize", 64)});
}

}  // namespace hudregistrytest_cpp
}  // namespace
