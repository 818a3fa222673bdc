// Everything drawn over the running game: an element made hidden, shown on demand, that may slide
// in from a start position off-screen, flash, and hide itself again after a time-out, sliding out
// and optionally removing itself.
#pragma once

#include "Game/GUI/GUI.h"

enum ESlideState : int {
    eSlideNone = 0,
    eSlideIn = 1,
    eSlideOut = 2,
    eSlideDone = 3,  // slid in, in place
};

class HUDElement : public GUI {
public:
    // The parameters every HUD template holds, by the indices of one definition that stands for all.
    using BasicDef = HUDHBoxDef;

    explicit HUDElement(int templateId);
    ~HUDElement() override = default;

    int GetGUIType() override { return 2; }
    bool ProcessInput(int) override { return false; }
    bool PausesGame() const override { return false; }
    bool CanCancel() const override { return false; }
    bool Init(int templateId, int uiParam) override;
    using GUI::Init;
    int Update() override;
    bool CanGetFocus() const override { return false; }

    virtual void Show();
    virtual void Flash();
    virtual bool IsFlashing() const { return m_fFlashTime > 0.0f; }
    virtual void Hide();
    virtual void SetTimeout(float seconds);
    virtual void SetSlideState(ESlideState state, float seconds);

    float GetMaxTimeout() const { return m_fMaxTimeout; }
    float GetTimeRemaining() const { return m_fTimeRemaining; }
    void SetTimeRemaining(float t) { m_fTimeRemaining = t; }
    bool IsTimed() const { return m_bTimed != 0; }
    ESlideState GetSlideState() const { return m_eSlideState; }
    float GetSlideTime() const { return m_fSlideTime; }
    float GetFlashTime() const { return m_fFlashTime; }
    float GetFullAlpha() const { return m_fFullAlpha; }
    const VECTOR2D& GetSlideStart() const { return m_vSlideStart; }
    const VECTOR2D& GetFinalSlidePosition() const { return m_vFinalSlidePosition; }
    void MoveFinalSlidePositionBy(const VECTOR2D& d) { m_vFinalSlidePosition += d; }
    void DieAfterTimeout(bool die) { m_bDieAfterTimeout = die ? 1 : 0; }

protected:
    // The template's slide length in seconds; 0 without a template.
    float TemplateSlideTime() const { return ParamFloat(BasicDef::SlideTime, 0.0f); }
    float TemplateFlashTime() const { return ParamFloat(BasicDef::Flash, 1.0f); }
    // Alpha for the element and every child.
    void SetAlphaAll(float alpha) { SetAlpha(alpha); }

    int m_bTimed = 0;
    int m_bDieAfterTimeout = 0;
    float m_fFullAlpha = 1.0f;
    float m_fMaxTimeout = 0.0f;
    float m_fTimeRemaining = 0.0f;
    float m_fFlashTime = 0.0f;
    float m_fSlideTime = 0.0f;
    ESlideState m_eSlideState = eSlideNone;
    VECTOR2D m_vSlideStart;
    VECTOR2D m_vFinalSlidePosition;
};
