// The vertex array's transforms into the renderer's view and onto the display: the model keeps
// the points, the renderer knows the view.
#include "Engine/Model/VertexArray.h"

#include "Engine/Render/Display.h"
#include "Engine/Render/RendererBase.h"

void VertexArray::TransformToViewSpace() {
    const SimpleFrame& f = g_pRender->GetWorldViewSF();
    for (int i = 0; i < m_iCount; ++i) m_pVertices[i] = f.TransformPoint(m_pVertices[i]);
}

void VertexArray::TransformToScreenSpace() {
    const SimpleFrame& f = g_pRender->GetWorldViewSF();
    const float sx = g_pDisplay->GetWorldToPixelX(), sy = g_pDisplay->GetWorldToPixelY();
    const float cx = g_pDisplay->GetXCenter(), cy = g_pDisplay->GetYCenter();
    for (int i = 0; i < m_iCount; ++i) {
        const VECTOR3D p = f.TransformPoint(m_pVertices[i]);
        const float w = 1.0f / -p.z;
        m_pVertices[i] = VECTOR3D(cx + p.x * w * sx, cy - p.y * w * sy, w * 134217728.0f);
    }
}
