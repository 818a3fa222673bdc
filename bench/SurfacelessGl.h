// The peer the rendering benchmarks measure against: Mesa's llvmpipe through EGL surfaceless,
// drawing into an off-screen colour and depth frame buffer.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

inline bool GlFail(const char* why) {
    std::fprintf(stderr, "llvmpipe: %s (EGL error 0x%x)\n", why, unsigned(eglGetError()));
    return false;
}

// A current desktop OpenGL context with a w x h frame buffer bound and the viewport over it.
inline bool OpenSurfacelessGl(int w, int h, EGLDisplay& dpy, EGLContext& ctx) {
    auto getDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getDisplay) return GlFail("no eglGetPlatformDisplayEXT");
    dpy = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr))
        return GlFail("no surfaceless EGL display");
    if (!eglBindAPI(EGL_OPENGL_API)) return GlFail("no desktop OpenGL API");
    EGLint attrs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig cfg;
    EGLint n = 0;
    if (!eglChooseConfig(dpy, attrs, &cfg, 1, &n) || n < 1) {
        EGLint none[] = {EGL_NONE};
        if (!eglChooseConfig(dpy, none, &cfg, 1, &n) || n < 1) return GlFail("no EGL config");
    }
    ctx = eglCreateContext(dpy, cfg, EGL_NO_CONTEXT, nullptr);
    if (ctx == EGL_NO_CONTEXT || !eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx))
        return GlFail("no surfaceless context");
    GLuint fb, rb[2];
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glGenRenderbuffers(2, rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return GlFail("incomplete frame buffer");
    glViewport(0, 0, w, h);
    return true;
}

// The frame buffer's w x h pixels as RGBA8, top row first.
inline std::vector<uint32_t> ReadGlPicture(int w, int h) {
    std::vector<uint32_t> px(size_t(w) * size_t(h)), out(px.size());
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    for (int y = 0; y < h; ++y)
        std::memcpy(&out[size_t(y) * size_t(w)], &px[size_t(h - 1 - y) * size_t(w)], size_t(w) * 4);
    return out;
}

inline void CloseSurfacelessGl(EGLDisplay& dpy, EGLContext& ctx) {
    if (dpy != EGL_NO_DISPLAY) {
        eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (ctx != EGL_NO_CONTEXT) eglDestroyContext(dpy, ctx);
        eglTerminate(dpy);
    }
    dpy = EGL_NO_DISPLAY;
    ctx = EGL_NO_CONTEXT;
}
