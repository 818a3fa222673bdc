// The picture behind a top-level screen: the six textures of a "Screen Background" template laid
// out as three columns by two rows over the display.
#pragma once

class GUIBackground {
public:
    explicit GUIBackground(int templateId) : m_iTemplateId(templateId) {}

    // Asks for the six textures; true once all six are loaded.
    bool Prefetch();
    // Draws the six textures; false when the template is missing or a texture is not loaded yet.
    bool Render();
    int GetTemplateID() const { return m_iTemplateId; }

private:
    // The six textures' ids; false without the template.
    bool GetTextureIds(unsigned int* ids) const;

    int m_iTemplateId;
};
