// The screen adjustment: the arrows move the whole picture on the television in steps, within
// fixed limits, while the player watches; confirm keeps the position in the settings, delete
// discards it, and change-device centres it.
#pragma once

#include "Game/GUI/GUIControls.h"

class GUIScreenAdjust : public GUI {
public:
    using Def = ScreenAdjustmentGUIDef;
    static constexpr int kCmdDiscard = 1010;
    static constexpr int kCmdReset = 1011;
    static constexpr int kMinY = -12, kMaxY = 12, kMinX = -50, kMaxX = 50;
    static constexpr float kFadeSeconds = 0.3f;

    explicit GUIScreenAdjust(int templateId);
    ~GUIScreenAdjust() override = default;

    bool ProcessInput(int command) override;
    bool IsFullscreen() override { return true; }
    bool CanCancel() const override { return false; }
    bool Setup() override;
    int Update() override;
    void FadeOut();

    int GetOffsetX() const { return m_iOffsetX; }
    int GetOffsetY() const { return m_iOffsetY; }
    bool IsLeaving() const { return m_bLeaving != 0; }

private:
    void Apply() const;

    int m_iOffsetX = 0;
    int m_iOffsetY = 0;
    int m_bEnded = 0;
    int m_bLeaving = 0;
};
