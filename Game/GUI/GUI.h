// The base of every screen, dialog, control and HUD element: a tree of elements with a position
// and size in screen pixels, an alignment to the parent, a status, an opacity with timed fades and
// a focused child. The GUI manager is the root; it updates and draws the tree once a frame.
#pragma once

#include "Engine/Math/PackedColor.h"
#include "Engine/Math/RECT.h"
#include "Engine/Math/VECTOR2D.h"
#include "Game/Core/GUICallback.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/Dynarray.h"

class GUI;
class GUIBackground;
class ObjectTemplate;
class Texture;

enum EGUIState : int {
    eGUIEnded = 0,
    eGUIPaused = 1,
    eGUIHidden = 2,
    eGUIInactive = 3,
    eGUIActive = 4,
    eGUIFocused = 5,
};

enum EGUIAlignment : int {
    eGUIAlignFixed = 0,
    eGUIAlignLeft = 1,  // or top
    eGUIAlignCenter = 2,
    eGUIAlignRight = 3,  // or bottom
};

// 0 draws no border; any other value a one-pixel outline.
enum EGUIBorderStyle : int {
    eGUIBorderNone = 0,
    eGUIBorderLine = 1,
};

// The front-end commands every element understands; screens give the others their own meaning.
enum EGUICommand : int {
    eGUICmdFirst = 1001,
    eGUICmdUp = 1005,
    eGUICmdDown = 1006,
    eGUICmdLeft = 1007,
    eGUICmdRight = 1008,
    eGUICmdSelect = 1009,
    eGUICmdLastLocked = 1013,
    eGUICmdCancel = 1014,
};

// A rectangle of floats {left, top, right, bottom}.
struct GUIClipRect {
    float left, top, right, bottom;
};

class GUI {
public:
    // The parameters every screen and control template begins with, by the indices of one
    // definition that stands for all (a test holds them in every definition of object type 18).
    using CommonDef = StaticTextControlDef;

    explicit GUI(int templateId);
    GUI(const VECTOR2D& pos, const VECTOR2D& size, int templateId);
    GUI(const GUI&) = delete;
    GUI& operator=(const GUI&) = delete;

    // ---- Virtual operations, in slot order ----
    virtual ~GUI();
    virtual int GetGUIType() { return 0; }
    virtual void Add(GUI* child);
    virtual bool ProcessInput(int command);
    virtual bool IsFullscreen() { return m_bFullScreen; }
    virtual void NeedToSetup();
    virtual void DrawAll();
    virtual void DrawBorder(int borderTemplate, int sizePx) const;
    virtual void AlignToParent(bool alignX, bool alignY);
    virtual bool PausesGame() const { return true; }
    virtual bool CanCancel() const { return true; }
    virtual void SetStatus(EGUIState status);
    virtual void PauseGUI() { SetStatus(eGUIPaused); }
    virtual void UnpauseGUI();
    virtual bool UnhideWhenTopLevel(EGUIState*) { return false; }
    virtual int GetTemplateObjectID() const { return 0; }
    virtual GUIClipRect GetClipRect();
    virtual bool Init(int templateId, int uiParam);
    virtual bool Init(const VECTOR2D& pos, const VECTOR2D& size, int templateId);
    virtual bool Setup();
    virtual int Update() { return 0; }
    virtual bool DrawBeforeChildren() { return true; }
    virtual void DrawAfterChildren() {}
    virtual bool CanGetFocus() const { return true; }
    virtual void DrawShadedBackground();
    virtual void Remove(int index);

    // Once a frame from the root down: the fade, Update, then the children from the top; 1 when the
    // element has ended.
    int UpdateAll();

    // ---- Set-up and template ----
    // The element's template record, resolved; null for none.
    ObjectTemplate* GetTemplate() const;
    void SetTemplateID(int id) { m_iTemplateId = id; }
    int GetTemplateID() const { return m_iTemplateId; }
    bool IsSetupComplete() const { return m_bSetupComplete; }
    void SetupAll();
    bool SetupChildren();

    // ---- Tree ----
    void Remove(GUI* child);
    void RemoveAll();
    GUI* GetChild(int index) const {
        return index >= 0 && index < m_Children.Count() ? m_Children[index] : nullptr;
    }
    int GetChildIndex(const GUI* child) const;
    int GetNumChildren() const { return m_Children.Count(); }
    GUI* GetParent() const { return m_pParent; }
    void SetParent(GUI* parent) { m_pParent = parent; }
    void SetEndCallback(GUICallback* callback) { m_pEndCallback = callback; }
    GUICallback* GetEndCallback() const { return m_pEndCallback; }
    GUIBackground* GetScreenBackground() const { return m_pScreenBackground; }
    // Takes ownership.
    void SetScreenBackground(GUIBackground* background);

    // ---- Geometry, in pixels unless named percent ----
    const VECTOR2D& GetPosition() const { return m_vPosition; }
    const VECTOR2D& GetSize() const { return m_vSize; }
    void SetSize(const VECTOR2D& size) { m_vSize = size; }
    void MoveBy(const VECTOR2D& d);
    void MoveTo(const VECTOR2D& p);
    void MoveChildrenBy(const VECTOR2D& d);
    VECTOR2D GetPositionPercent() const;
    void SetSizePercent(const VECTOR2D& p);
    void SetPositionPercent(const VECTOR2D& p);
    static float PercXToPx(float p);
    static float PercYToPx(float p);
    void SetAlignment(EGUIAlignment x, EGUIAlignment y) {
        m_eXAlign = x;
        m_eYAlign = y;
    }
    EGUIAlignment GetAlignmentX() const { return m_eXAlign; }
    EGUIAlignment GetAlignmentY() const { return m_eYAlign; }
    void SetFullScreen(bool on) { m_bFullScreen = on; }

    // ---- Status and opacity ----
    EGUIState GetStatus() const { return m_eStatus; }
    EGUIState GetPrevStatus() const { return m_ePrevStatus; }
    void SetAlpha(float alpha);
    float GetAlpha() const { return m_fAlpha; }
    void StartFade(float target, float seconds);
    bool IsFading() const { return m_fTargetAlpha > -0.5f; }
    int GetPriority() const { return m_iPriority; }
    int GetLastCommand() const { return m_iLastCommand; }

    // ---- Focus and input ----
    bool SetFocus(int index);
    bool FocusNext(bool* wrapped);
    bool FocusPrev(bool* wrapped);
    int FocusFirstActive();
    bool TryInputChangeFocus(int command, bool* wrapped);
    int GetFocusedIndex() const { return m_iFocusIndex; }
    int GetFocusAxis() const { return m_iFocusAxis; }
    bool GetWrapFocus() const { return m_bWrapFocus; }

    // ---- Sounds ----
    void PlayChangeFocusSound() const;
    void PlaySelectSound() const;
    static void PlayUISound(int uiParam);

    // ---- Scrolling over the children ----
    bool CanScrollUp() const;
    bool CanScrollDown() const;
    int GetScrollPercentage() const;
    static float GetAccelScrollDistance(float from, float to, float speed);

    // ---- Drawing ----
    void DrawFilledRect(VECTOR2D pos, VECTOR2D size, const PackedColor& colour);
    void DrawOutlineRect(VECTOR2D pos, const VECTOR2D& size, const PackedColor& colour);
    void DrawBox(const VECTOR2D& pos, const VECTOR2D& size, EGUIBorderStyle style, const PackedColor& colour,
                 bool filled, const PackedColor* fillColour);
    void DrawTextureRect(Texture* texture, const VECTOR2D& srcPos, const VECTOR2D& srcSize,
                         VECTOR2D screenPos, const VECTOR2D& destSize, const PackedColor& colour, bool repeat,
                         float scaleX, float scaleY) const;
    void DrawTextureRect(Texture* texture, float x, float y, float srcX, float srcY, float srcW, float srcH,
                         PackedColor& colour, float countX, float countY, float scaleX, float scaleY) const;
    void DrawTexture(Texture* texture, const VECTOR2D& screenPos, const VECTOR2D& srcSize,
                     const VECTOR2D& srcPos, int alpha) const;
    void DrawTexture(int textureId, const VECTOR2D& screenPos, const VECTOR2D& srcSize,
                     const VECTOR2D& srcPos, int alpha) const;

    // A template parameter of the element's own template, or the fallback without one.
    int ParamInt(int index, int fallback) const;
    float ParamFloat(int index, float fallback) const;

    // The display's size in pixels; 0 while there is no display.
    static float DisplayWidth();
    static float DisplayHeight();
    // A colour with an alpha of 0 ... 255 in the half-intensity form.
    static PackedColor ColorWithAlpha(PackedColor colour, int alpha);

protected:
    void UpdateFade();
    int UpdateChildren();
    bool IsReadyForSetup() const;

    bool m_bSetupComplete = false;
    bool m_bWrapFocus = true;
    bool m_bFullScreen = false;
    int m_iFocusIndex = -1;
    int m_iTemplateId = -1;
    int m_iPriority = 0;
    float m_fAlpha = 1.0f;
    float m_fTargetAlpha = -1.0f;
    float m_fFadeRate = 0.0f;
    int m_iLastCommand = 0;
    EGUIState m_eStatus = eGUIActive;
    EGUIState m_ePrevStatus = eGUIHidden;
    int m_iFocusAxis = 1;
    EGUIAlignment m_eXAlign = eGUIAlignFixed;
    EGUIAlignment m_eYAlign = eGUIAlignFixed;
    VECTOR2D m_vPosition{0.0f, 0.0f};
    VECTOR2D m_vSize{0.0f, 0.0f};
    DynamicArray<GUI*, 0> m_Children;
    GUIBackground* m_pScreenBackground = nullptr;
    GUICallback* m_pEndCallback = nullptr;
    GUI* m_pParent = nullptr;

private:
    void StepFocus(int direction, bool* wrapped, bool* found);
};
