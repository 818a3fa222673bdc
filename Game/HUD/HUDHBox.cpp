#include "Game/HUD/HUDHBox.h"

HUDHBox::HUDHBox(int templateId) : HUDElement(templateId) {}

HUDHBox::HUDHBox() : HUDElement(-1) {}

bool HUDHBox::Setup() {
    float height = 0.0f;
    for (int i = 0; i < m_Children.Count(); ++i)
        if (m_Children[i]->GetSize().y > height) height = m_Children[i]->GetSize().y;
    float x = m_vPosition.x;
    // Without children the box keeps its width.
    float right = m_vPosition.x + m_vSize.x;
    for (int i = 0; i < m_Children.Count(); ++i) {
        GUI* child = m_Children[i];
        const VECTOR2D& size = child->GetSize();
        float y;
        switch (child->GetAlignmentY()) {
            case eGUIAlignLeft:
                y = m_vPosition.y;
                break;
            case eGUIAlignCenter:
                y = m_vPosition.y + (height - size.y) / 2.0f;
                break;
            default:
                y = m_vPosition.y + height - size.y;
                break;
        }
        child->MoveBy({x - child->GetPosition().x, y - child->GetPosition().y});
        x += size.x;
        right = child->GetPosition().x + size.x;
    }
    if (m_Children.Count() > 0) m_vSize = {right - m_vPosition.x, height};
    return GUI::Setup();
}
