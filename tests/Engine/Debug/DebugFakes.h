// Recording stand-ins for the display, the object debug output and the renderer's debug drawing,
// so the consoles and the primitives can be tested without pixels.
#pragma once

#include <string>
#include <vector>

#include "Engine/Math/PackedColor.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/Render/CoreRenderer.h"
#include "Engine/Render/Display.h"
#include "Engine/Debug/ObjectDebugOutput.h"

class FakeDisplay : public Display {
public:
    explicit FakeDisplay(int height = 448, bool visible = true, bool textConsole = false)
        : m_bVisible(visible) {
        m_iHeight = height;
        m_bTextConsole = textConsole;
    }
    bool IsVisible() const override { return m_bVisible; }
    void SetHeight(int height) { m_iHeight = height; }
    void ClearSurface(bool) override { ++clears; }
    int UpdateFrame() override {
        ++updates;
        return 0;
    }

    bool m_bVisible;
    int clears = 0;
    int updates = 0;
};

class FakeObjectDebugOutput : public ObjectDebugOutput {
public:
    struct Drawn {
        std::string text;
        int x, y;
        PackedColor colour;
        float scaleX, scaleY;
    };
    explicit FakeObjectDebugOutput(bool* destroyed = nullptr) : m_pDestroyed(destroyed) {}
    ~FakeObjectDebugOutput() override {
        if (m_pDestroyed) *m_pDestroyed = true;
    }
    void DrawString(const char* text, int x, int y, PackedColor colour, float scaleX, float scaleY) override {
        drawn.push_back({text, x, y, colour, scaleX, scaleY});
    }

    std::vector<Drawn> drawn;
    bool* m_pDestroyed;
};

class RecordingRenderer : public CoreRenderer {
public:
    struct Call {
        std::string kind;
        std::vector<VECTOR3D> points;
        std::vector<PackedColor> colours;
        float radius = 0.0f;
    };
    void RenderBox(VECTOR3D corner, const VECTOR3D* edges, PackedColor colour) override {
        calls.push_back({"box", {corner, edges[0], edges[1], edges[2]}, {colour}});
    }
    void RenderLine(const VECTOR3D* ends, const PackedColor* colours) override {
        calls.push_back({"line", {ends[0], ends[1]}, {colours[0], colours[1]}});
    }
    void RenderPolyLine(const VECTOR3D* points, const PackedColor* colours, int count) override {
        calls.push_back({"polyline", std::vector<VECTOR3D>(points, points + count),
                         std::vector<PackedColor>(colours, colours + count)});
    }
    void RenderSphere(VECTOR3D centre, float radius, PackedColor colour) override {
        calls.push_back({"sphere", {centre}, {colour}, radius});
    }
    void TransformAndRenderPoly(const VECTOR3D* points, const PackedColor* colours, int count, bool,
                                bool) override {
        calls.push_back({"polygon", std::vector<VECTOR3D>(points, points + count),
                         std::vector<PackedColor>(colours, colours + count)});
    }
    void SetTexture(Texture*) override {}

    std::vector<Call> calls;
};
