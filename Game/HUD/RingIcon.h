// The ring in one of two images, not worn and worn, cross-fading over the flash time when it
// changes.
#pragma once

#include "Game/HUD/HUDElement.h"

enum ERingImage : int {
    eRingNormal = 0,
    eRingActive = 1,
};

class RingIcon : public HUDElement {
public:
    using Def = RingIconDef;

    explicit RingIcon(int templateId);
    ~RingIcon() override = default;

    bool Setup() override;
    bool DrawBeforeChildren() override;

    void SetRingImage(ERingImage image) {
        m_eRingImage = image;
        Flash();
    }
    ERingImage GetRingImage() const { return m_eRingImage; }

private:
    ERingImage m_eRingImage = eRingNormal;
};
