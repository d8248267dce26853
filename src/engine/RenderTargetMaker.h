#pragma once
// Screen-sized render targets that only some screens draw into (the light map of a night battle, a
// battle's distortion, the second scene target that only a frame with two full-screen passes draws, the
// selected units' silhouettes) or only for a moment (the copy a screen transition wipes away): made the
// first time one is asked for instead of at start-up, some at a fraction of the screen's size. The
// software renderer keeps every target's pixels in memory from its creation, so the menu holds none of
// them and a day battle no light map.

#include "platform/Device.h"

class GTexture9;

// Where the game's screen-sized targets take their size (the game registers it). Without
// it, or while it gives no size, a target takes the screen's size.
using ScreenTargetSizeQuery = void (*)(int& width, int& height);
void SetScreenTargetSizeQuery(ScreenTargetSizeQuery query);

// The named on-demand target, made now at the screen-target size and its own format if
// it does not exist yet. Null (and an error logged) for a name that is not made on
// demand, or when there is no device to make it on.
GTexture9* ScreenTargetOnDemand(const char* name);
// The same at a scale of the screen (0 to 1): below 1, made only as large as the screen
// at that scale and one texel more, which filtering it up reads at the edges. A target
// of another size (the last frame's scale, another screen size) is made again.
GTexture9* ScreenTargetOnDemand(const char* name, float scale);
// The named render target at this size: the one held when it has it, else made (again)
// at it. One the device could not make stays unmade, null, until a reset lets every
// target go.
GTexture9* RenderTargetAtSize(const char* name, int width, int height, platform::Format format);
// Whether the name is one of those targets, which start-up does not make.
bool IsOnDemandScreenTarget(const char* name);
