#pragma once
// Screen-sized render targets that only some screens draw into (the light map of a night
// battle) or only for a moment (the copy a screen transition wipes away): made the first
// time one is asked for instead of at start-up. The software
// renderer keeps every target's pixels in memory from its creation, so a day battle holds
// none of them.

class GTexture9;

// Where the game's screen-sized targets take their size (the game registers it). Without
// it, or while it gives no size, a target takes the screen's size.
using ScreenTargetSizeQuery = void (*)(int& width, int& height);
void SetScreenTargetSizeQuery(ScreenTargetSizeQuery query);

// The named on-demand target, made now at the screen-target size and its own format if
// it does not exist yet. Null (and an error logged) for a name that is not made on
// demand, or when there is no device to make it on.
GTexture9* ScreenTargetOnDemand(const char* name);
// Whether the name is one of those targets, which start-up does not make.
bool IsOnDemandScreenTarget(const char* name);
