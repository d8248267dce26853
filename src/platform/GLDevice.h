#pragma once
// The OpenGL 3.3 core back end of the device (libepoxy for entry points, an SDL2 GL
// context on the main window; Mesa's software rasteriser where there is no GPU).
#include <memory>

#include "platform/Device.h"

namespace platform {
std::unique_ptr<Direct3D> CreateGLDirect3D();
// True for the renderer names of Mesa's CPU drivers (llvmpipe, softpipe, swrast). They
// decode a compressed texel on every sample, so art is better handed to them decoded.
bool IsSoftwareRasteriser(const char* glRenderer);
}  // namespace platform
