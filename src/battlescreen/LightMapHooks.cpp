/*
 * Routes the battle screen's light-map requests through one process-wide hook table. Each entry
 * point checks its hook before calling it, so with nothing registered, projectiles add no light
 * and unit quads stay out of the light map.
 */
#include "battlescreen/LightMapHooks.h"

#include <algorithm>
#include <iterator>

#include "engine/Sprites.h"

LightMapHooks& GetLightMapHooks() {
  static LightMapHooks hooks;
  return hooks;
}

void LightProjectile(float x, float y, float heading, float radius, float strength) {
  if (auto light = GetLightMapHooks().projectileLight) light(x, y, heading, radius, strength);
}

int UnitLightingNow() {
  const LightMapHooks& s = GetLightMapHooks();
  return s.unitLighting ? s.unitLighting() : LightMapHooks::UNITS_UNLIT;
}

namespace {
// Copies the texture and all four vertices, leaving the queued scene quad itself unchanged.
void CopyQuad(const CTexturedSprite& from, CTexturedSprite& to) {
  to.texture = from.texture;
  std::copy(std::begin(from.v), std::end(from.v), std::begin(to.v));
}
}  // namespace

void LightUnitQuad(const CTexturedSprite& quad, CTexturedSprite& nightCopy, CTexturedSprite& lightCopy,
                   float strength, bool nightVisionOnly) {
  const LightMapHooks& s = GetLightMapHooks();
  switch (UnitLightingNow()) {
    case LightMapHooks::UNITS_NIGHT_VISION:
      // A missing fade hook drops the quad rather than falling back to the lit path.
      if (!s.addFaded) return;
      CopyQuad(quad, nightCopy);
      s.addFaded(&nightCopy, strength);
      return;
    case LightMapHooks::UNITS_LIT:
      // Layers marked nightVisionOnly enter the light map only under night vision.
      if (nightVisionOnly || !s.addLight) return;
      CopyQuad(quad, lightCopy);
      s.addLight(&lightCopy);
      return;
    default:
      return;
  }
}
