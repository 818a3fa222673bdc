// One texture, or a rectangle of one, stretched over the element: the reticule, the pending-pause
// icon and the stealth meter.
#pragma once

#include "Game/HUD/HUDElement.h"
#include "Shared/DataTypes.h"

class HUDTexture : public HUDElement {
public:
    using Def = HUDTextureDef;

    explicit HUDTexture(int templateId);
    ~HUDTexture() override = default;

    bool Setup() override;
    bool DrawBeforeChildren() override;

    void SetTexture(DataUnitID id) { m_Texture = id; }
    DataUnitID GetTexture() const { return m_Texture; }
    // The element's centre while its texture is loaded, else (0, 0).
    VECTOR2D GetCenter() const;

protected:
    DataUnitID m_Texture = 0;
};
