// HUD elements lined up side by side, each placed by its own vertical alignment; the box is as
// tall as its tallest child and ends at its last child's right edge.
#pragma once

#include "Game/HUD/HUDElement.h"

class HUDHBox : public HUDElement {
public:
    explicit HUDHBox(int templateId);
    HUDHBox();
    ~HUDHBox() override = default;

    int GetGUIType() override { return 3; }
    bool Setup() override;
};
