// A renderer that records which hardware setters run, for tests of the platform-neutral parts.
#pragma once

#include <string>
#include <vector>

#include "Engine/Render/RendererBase.h"

class StateRecordingRenderer : public RendererBase {
public:
    std::vector<std::string> calls;

    void InitializeHardwareSpecific() override {}
    int Initialize() override { return 1; }
    int FindHardwareDevice() override { return 1; }
    bool InitDevice(Display*) override {
        Call("InitDevice");
        return initDeviceResult;
    }
    bool initDeviceResult = true;
    int Platform_RenderBegin() override { return 1; }
    int Platform_RenderEnd() override { return 1; }
    int ClearBuffer(RECT r, bool, PackedColor*) override {
        Call("ClearBuffer " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
             std::to_string(r.right) + " " + std::to_string(r.bottom));
        return 1;
    }
    void RSHW_SetTextureMatrix(const TextureMatrix*, int) override {}
    void RSHW_SetFogColor(PackedColor) override { Call("FogColor"); }
    void RSHW_SetAlphaRef(unsigned int ref, eAlphaTest t, eDstAlphaTest d) override {
        Call("AlphaRef " + std::to_string(ref) + " " + std::to_string(t) + " " + std::to_string(d));
    }
    void RSHW_SetBlendMode(EBlendMode m) override { Call("BlendMode " + std::to_string(m)); }
    void RSHW_SetFogValue(float v) override { Call("FogValue " + std::to_string(static_cast<int>(v))); }
    void RSHW_SetTextureFilter(ETextureFilter f) override { Call("TextureFilter " + std::to_string(f)); }
    void RSHW_SetAlphaBlend(bool b) override { Flag("AlphaBlend", b); }
    void RSHW_SetAlphaFromStage1(bool b, bool) override { Flag("AlphaFromStage1", b); }
    void RSHW_SetAntiAliasing(bool b) override { Flag("AntiAliasing", b); }
    void RSHW_SetBackFacing(bool b) override { Flag("BackFacing", b); }
    void RSHW_SetBumpMapping(bool b) override { Flag("BumpMapping", b); }
    void RSHW_SetClipping(bool b) override { Flag("Clipping", b); }
    void RSHW_SetDithering(bool b) override { Flag("Dithering", b); }
    void RSHW_SetEnvMapping(bool b) override { Flag("EnvMapping", b); }
    void RSHW_SetFog(bool b) override { Flag("Fog", b); }
    void RSHW_SetFrameBufferMask(bool b) override { Flag("FrameBufferMask", b); }
    void RSHW_EnableAlphaFromTexture(bool b) override { Flag("AlphaFromTexture", b); }
    void RSHW_SetTexureEnable(bool b) override { Flag("Texture", b); }
    void RSHW_SetTextureWrap(bool b) override { Flag("TextureWrap", b); }
    void RSHW_SetSpecular(bool b) override { Flag("Specular", b); }
    void RSHW_SetStencilWrite(bool b) override { Flag("StencilWrite", b); }
    void RSHW_SetZBias(int b) override { Call("ZBias " + std::to_string(b)); }
    void RSHW_SetZCheck(bool b) override { Flag("ZCheck", b); }
    void RSHW_SetZWrite(bool b) override { Flag("ZWrite", b); }
    void SetFogParams(const FogParam*) override {}
    void SendPacket(bool, bool) override { Call("SendPacket"); }
    int UploadTexture(Texture*) override { return 0; }
    int ReadBackTexture(Texture*) override { return 0; }
    void EmptyTextureMemory() override { Call("EmptyTextureMemory"); }
    void MakeTextureNewest(int) override {}

    void SetCaps(uint32_t caps) { m_dwRenderCaps = caps; }
    void SetGuardBand(RECT r) { m_GuardBandRect = r; }

private:
    void Call(const std::string& s) { calls.push_back(s); }
    void Flag(const char* name, bool b) { calls.push_back(std::string(name) + (b ? " on" : " off")); }
};
