#pragma once
// The OpenGL 3.3 core back end of the device (libepoxy for entry points, an SDL2 GL
// context on the main window; Mesa's software rasteriser where there is no GPU).
#include <memory>

#include "platform/Device.h"

namespace platform {
std::unique_ptr<Direct3D> CreateGLDirect3D();
// Asks SDL for the pixel format the device draws into: 8-bit colour, double-buffered, and
// no depth or stencil buffer, which nothing the game draws tests and which a software
// renderer would otherwise clear and carry through every frame. Before the window is made,
// so that its format is chosen with these; again before the context.
void RequestGLPixelFormat();
// True for the renderer names of Mesa's CPU drivers (llvmpipe, softpipe, swrast). They
// decode a compressed texel on every sample, so art is better handed to them decoded.
bool IsSoftwareRasteriser(const char* glRenderer);
}  // namespace platform
