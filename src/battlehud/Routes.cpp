/*
 * Draws three route layers on the battle map. The path manager builds one GUI_BS_Path per linked
 * square from the scenario grid, holding arrows towards up to kMaxLinks neighbours and an outline.
 * It adds exit markers as well, and fades the whole network in or out whenever the showPaths flag
 * changes. The arrow pool gathers each frame the route steps of selected player units into a
 * fixed-size, deduplicated set of red arrows. The target UI draws a line and head from each
 * selected unit to its live target. Each layer is drawn through one free function at the end.
 */
#include "battlehud/Routes.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "battle/Battle.h"
#include "battle/BattleArmy.h"
#include "battle/BattleUnit.h"
#include "battle/PathManager.h"
#include "battle/Squadron.h"
#include "battlehud/HudBatch.h"
#include "battlehud/LiveUnits.h"
#include "battlescreen/BattleMap.h"
#include "battlescreen/BattleScreen.h"
#include "effects/EffectsCommon.h"
#include "effects/PostProcessing.h"
#include "engine/ErrorReporting.h"
#include "engine/MathHelpers.h"
#include "engine/Textures.h"
#include "simdata/MapSquare.h"
#include "simdata/Scenario.h"
#include "simdata/UnitDesign.h"
#include "simdata/UnitHull.h"

namespace {
constexpr float kPi = 3.1415927f;

// Clamps alpha to 0..255 and keeps the low 24 bits of the colour. For example, Argb(128, 0xFFFFFF)
// gives 0x80FFFFFF.
uint32_t Argb(int a, uint32_t rgb) { return (uint32_t(std::clamp(a, 0, 255)) << 24) | (rgb & 0x00FFFFFFu); }

// A world quad to the screen, turned by its angle; false when off screen.
bool QueueWorldSprite(const RouteSprite& s, float u0, float u1, uint32_t colour) {
  const float zoom = GUI_BS_Map::Instance().zoom;
  float sx, sy;
  HudWorldToScreen(s.x, s.y, &sx, &sy);
  // Size is in world units scaled by zoom. The position goes through the HUD's world-to-screen
  // mapping.
  return HudSprite(sx, sy, s.width * zoom, s.height * zoom, u0, u1, s.angle, colour);
}
}  // namespace

// ---- One square ----

float GUI_BS_Path::ArrowAngle(float fromX, float fromY, float toX, float toY) {
  // atan2 in radians, shifted by pi, converted to degrees, turned back 90 degrees and wrapped to
  // 0..360. For example, a target along +x gives 0 + 180 - 90 = 90, and one along +y gives 90 +
  // 180 - 90 = 180.
  float a = (std::atan2(toY - fromY, toX - fromX) + kPi) * 57.295776f - 90.0f;
  if (a < 0.0f) a += 360.0f;
  return a;
}

GUI_BS_Path::GUI_BS_Path(const SIM_Scenario& scenario, const SIM_MapSquare* sq, bool playerDefends, bool dark)
    : square(sq) {
  const uint32_t colour = dark ? 0xFF000000u : 0xFFFFFFFFu;
  int dropped = 0;
  for (int32_t number : sq->links) {
    const SIM_MapSquare* linked = scenario.GetSquareByNumber(number);
    // A link to a number the map lacks is skipped with a warning and takes no arrow slot.
    if (!linked) {
      ZT_WARNING("route link to a square the map lacks (" + std::to_string(number) + ") from square " +
                 std::to_string(sq->number) + " left out");
      continue;
    }
    // Links past the fixed capacity are counted and reported in one warning after the loop.
    if (arrowCount >= kMaxLinks) {
      ++dropped;
      continue;
    }
    RouteSprite& a = arrows[size_t(arrowCount++)];
    // The arrow sits halfway between the two square centres.
    a.x = 0.5f * (sq->centreX + linked->centreX);
    a.y = 0.5f * (sq->centreY + linked->centreY);
    a.width = 50.0f;
    a.height = 100.0f;
    // The arrow texture points up; the turn makes it point towards the linked square.
    a.angle = ArrowAngle(sq->centreX, sq->centreY, linked->centreX, linked->centreY);
    a.colour = colour;
  }
  if (dropped > 0)
    ZT_WARNING("square " + std::to_string(sq->number) + " has " + std::to_string(dropped) +
               " route links past the fourth; they are not shown");
  // Highlighted by the flag of the side the player is on.
  highlighted = playerDefends ? sq->defenderFlag : sq->attackerFlag;
  outline.x = sq->centreX;
  outline.y = sq->centreY;
  outline.width = outline.height = kOutlineSide;
  outline.colour = colour;
}

// ---- The network ----

GUI_BS_PathManager& GUI_BS_PathManager::Instance() {
  static GUI_BS_PathManager manager;
  return manager;
}

void GUI_BS_PathManager::Clear() {
  paths.clear();
  exits.clear();
  onScreen = false;
}

void GUI_BS_PathManager::Rebuild(const SIM_Scenario* scenario, bool playerDefends, bool showPaths) {
  // Rebuild jumps straight to the final visibility with no fade.
  Clear();
  shownFlag = showPaths;
  state = showPaths ? SHOWN : HIDDEN;
  visibility = showPaths ? kFullVisibility : 0.0f;
  fadeTime = 0.0f;
  dark = scenario && scenario->uiStyle == "DARK";
  if (!scenario) return;
  for (const auto& sq : scenario->grid) {
    // Null entries and squares carrying the defender flag get neither a path nor an exit marker.
    if (!sq || sq->defenderFlag) continue;
    // A square without links gets no path entry but can still be an exit.
    if (!sq->links.empty())
      paths.push_back(std::make_unique<GUI_BS_Path>(*scenario, sq.get(), playerDefends, dark));
    if (sq->IsExit()) {
      RouteSprite e;
      e.x = sq->centreX;
      e.y = sq->centreY;
      e.width = e.height = 100.0f;
      e.colour = dark ? 0xFF000000u : 0xFFFFFFFFu;
      exits.push_back(e);
    }
  }
}

void GUI_BS_PathManager::ResetVisibility(bool showPaths) {
  shownFlag = showPaths;
  fadeTime = 0.0f;
  // A toggle always fades from the far end, showing from 0 and hiding from full, even if a fade
  // was already under way.
  if (showPaths) {
    state = FADING_IN;
    visibility = 0.0f;
  } else {
    state = FADING_OUT;
    visibility = kFullVisibility;
  }
}

void GUI_BS_PathManager::AdvanceFade(float battleMs) {
  if (state == FADING_IN || state == FADING_OUT) {
    fadeTime += battleMs;
    const float p = std::clamp(fadeTime / kFadeMs, 0.0f, 1.0f);
    // Visibility is truncated to a whole number of steps. For example, p = 0.5 gives half of full
    // visibility, rounded down.
    const float v = float(int(p * kFullVisibility));
    visibility = state == FADING_IN ? v : kFullVisibility - v;
    if (p >= 1.0f) state = state == FADING_IN ? SHOWN : HIDDEN;
  }
  // A hidden network always has zero visibility, whatever the fade left behind.
  if (state == HIDDEN) visibility = 0.0f;
}

uint32_t GUI_BS_PathManager::OutlineColour(bool dark, bool highlighted, int alpha) {
  // Highlighted outlines use a fixed half-opacity tint whatever the fade alpha. Other outlines
  // take the alpha they are given.
  if (highlighted) return dark ? Argb(128, 0x002000u) : Argb(128, 0xA5FFA5u);
  return Argb(alpha, dark ? 0x000000u : 0xFFFFFFu);
}

bool GUI_BS_PathManager::QueueRoutePass() {
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  bool exitOnScreen = false;
  const int blend = dark ? 0 : 1;
  HudBeginKind(FindOrLoadTexture("route_outline.dds"), blend);
  // Outlines use half the network's visibility. Highlighted ones are still drawn when that reaches
  // zero.
  const int a = int(visibility * 0.5f);
  for (const auto& p : paths) {
    // A 200-unit margin lets squares just past the edge still draw.
    if (map.IsOffScreen(p->square->centreX, p->square->centreY, 200.0f)) continue;
    if (a <= 0 && !p->highlighted) continue;
    QueueWorldSprite(p->outline, 0.0f, 1.0f, OutlineColour(dark, p->highlighted, a));
  }
  // Arrows and exits are drawn only while the network is at least partly visible.
  if (visibility > 0.0f) {
    const int alpha = int(visibility);
    HudBeginKind(FindOrLoadTexture("patharrow.dds"), blend);
    for (const auto& p : paths) {
      if (map.IsOffScreen(p->square->centreX, p->square->centreY, 200.0f)) continue;
      for (int i = 0; i < p->arrowCount; ++i)
        QueueWorldSprite(p->arrows[size_t(i)], 0.0f, 1.0f, Argb(alpha, p->arrows[size_t(i)].colour));
    }
    HudBeginKind(FindOrLoadTexture("exit_square.dds"), blend);
    for (const RouteSprite& e : exits) {
      // Every exit is queued. Only the returned flag depends on one being on screen.
      if (!map.IsOffScreen(e.x, e.y, 200.0f)) exitOnScreen = true;
      QueueWorldSprite(e, 0.0f, 1.0f, Argb(alpha, e.colour));
    }
  }
  HudEndKind();
  return exitOnScreen;
}

void GUI_BS_PathManager::Draw() {
  const BattleViewFlags& flags = GetBattleViewFlags();
  // Read each frame, so toggling the flag starts a fade on the next Draw.
  if (flags.showPaths != shownFlag) ResetVisibility(flags.showPaths);
  if (!flags.showHud) return;
  AdvanceFade(HudBattleFrameMs());
  if (paths.empty() && exits.empty()) return;
  // True only when an exit is on screen, which also gates the light-map pass.
  onScreen = QueueRoutePass();
  // At night the network lights its own squares too.
  if (GUI_BS_PostProcessor& pp = GUI_BS_PostProcessor::Instance();
      LightmapEnabled() && onScreen && pp.BeginLightmapDraw()) {
    QueueRoutePass();
    pp.RestoreTempRT();
  }
}

// ---- Selected routes ----

PathArrowPool& PathArrowPool::Instance() {
  static PathArrowPool pool;
  return pool;
}

bool PathArrowPool::Add(const SIM_MapSquare* from, const SIM_MapSquare* to) {
  // Returns false for a null square, for a repeat of the same from/to pair and for a full pool.
  // The reverse direction counts as a different arrow.
  if (!from || !to) return false;
  for (int i = 0; i < count; ++i)
    if (arrows[size_t(i)].from == from && arrows[size_t(i)].to == to) return false;
  if (count >= kSize) return false;
  Arrow& a = arrows[size_t(count++)];
  a.from = from;
  a.to = to;
  a.x = 0.5f * (from->centreX + to->centreX);
  a.y = 0.5f * (from->centreY + to->centreY);
  a.heading = HeadingDegrees(from->centreX, from->centreY, to->centreX, to->centreY);
  return true;
}

void PathArrowPool::Collect(const SIM_BattleArmy* army, const HudLiveUnits& live) {
  // Rebuilt from scratch on every call.
  count = 0;
  if (!army) return;
  auto addRoute = [&](const SIM_BattleUnit* u) {
    if (!u->pathManager) return;
    const auto& route = u->pathManager->route;
    // A route of n squares gives n-1 arrows, and one of fewer than two squares gives none.
    for (size_t i = 1; i < route.size(); ++i) Add(route[i - 1], route[i]);
  };
  for (const SIM_BattleUnit* u : army->allUnits)
    if (u->selected && u->IsSingleUnit() && HudUnitShowable(live, u)) addRoute(u);
  for (const SIM_BattleUnit* s : army->squadrons) {
    const auto* squad = static_cast<const SIM_BattleSquadron*>(s);
    if (s->selected && !squad->gone && HudUnitShowable(live, s)) addRoute(s);
  }
}

void PathArrowPool::Draw() {
  if (count == 0) return;
  // A fixed 200 world units per side, scaled by zoom.
  const float side = 200.0f * GUI_BS_Map::Instance().zoom;
  HudBeginKind(FindOrLoadTexture("patharrow.dds"), 0);
  for (int i = 0; i < count; ++i) {
    const Arrow& a = arrows[size_t(i)];
    float sx, sy;
    HudWorldToScreen(a.x, a.y, &sx, &sy);
    HudSprite(sx, sy, side, side, 0.0f, 1.0f, a.heading, 0xFFFF0000u);
  }
  HudEndKind();
}

// ---- Target markers ----

bool GUI_BS_TargetUI::Layout(float ux, float uy, float tx, float ty, float start, float targetHalf,
                             Shape* out) {
  const float d = std::sqrt((tx - ux) * (tx - ux) + (ty - uy) * (ty - uy));
  // The line fills the gap between the unit's start offset and the target's half size, leaving
  // room for the head. For example, d = 300, start 40 and targetHalf 30 give 230 - kWidth.
  const float length = d - (start + kWidth + targetHalf);
  if (!(length > 0.0f)) return false;
  const float a = HeadingDegrees(ux, uy, tx, ty);
  // Heading 0 points towards -y, so the direction is (sin, -cos).
  const float dx = std::sin(a * kPi / 180.0f), dy = -std::cos(a * kPi / 180.0f);
  out->angle = a;
  out->lineLength = length;
  // The line's centre is halfway along it. The head is centred half its width past the line's end.
  out->lineX = ux + dx * (start + length * 0.5f);
  out->lineY = uy + dy * (start + length * 0.5f);
  out->headX = ux + dx * (start + length + kWidth * 0.5f);
  out->headY = uy + dy * (start + length + kWidth * 0.5f);
  return true;
}

float GUI_BS_TargetUI::StartOffset(const SIM_BattleUnit* unit) {
  float scalar = 1.0f;
  // The hull's shield scalar widens the start offset only when it is positive.
  if (unit->design && unit->design->hull && unit->design->hull->shieldSizeScalar > 0.0f)
    scalar = unit->design->hull->shieldSizeScalar;
  return unit->size * 0.5f * scalar;
}

int GUI_BS_TargetUI::DrawAll(const SIM_BattleArmy* army, const HudLiveUnits& live) {
  if (!army) return 0;
  const float zoom = GUI_BS_Map::Instance().zoom;
  int queued = 0;
  bool begun = false;
  for (const SIM_BattleUnit* u : army->allUnits) {
    if (!u->selected || !u->target || !HudUnitShowable(live, u)) continue;
    const SIM_BattleUnit* t = u->target;
    // The target must be live and neither destroyed nor gone.
    if (!live.IsLive(t) || t->state == US_DESTROYED || t->state == US_GONE) continue;
    float ux, uy, tx, ty;
    HudWorldToScreen(u->x, u->y, &ux, &uy);
    HudWorldToScreen(t->x, t->y, &tx, &ty);
    Shape s;
    if (!Layout(ux, uy, tx, ty, StartOffset(u) * zoom, t->size * 0.5f * zoom, &s)) continue;
    // The batch starts only at the first marker, so a frame with none begins no batch.
    if (!begun) {
      HudBeginKind(FindOrLoadTexture("gui_target.dds"), 0);
      begun = true;
    }
    // The line uses the right half of the texture and the head the left half.
    HudSprite(s.lineX, s.lineY, kWidth, s.lineLength, 0.5f, 1.0f, s.angle, 0xFFFFFFFFu);
    HudSprite(s.headX, s.headY, kWidth, kWidth, 0.0f, 0.5f, s.angle, 0xFFFFFFFFu);
    ++queued;
  }
  if (begun) HudEndKind();
  return queued;
}

// ---- Layers ----

void DrawRouteNetwork() { GUI_BS_PathManager::Instance().Draw(); }

void DrawSelectedRoutes() {
  if (!BattleExists()) return;
  const HudLiveUnits& live = RefreshedLiveUnits();
  PathArrowPool& pool = PathArrowPool::Instance();
  pool.Collect(GetBattle().playerArmy, live);
  pool.Draw();
}

void DrawTargetMarkers() {
  if (!BattleExists()) return;
  const HudLiveUnits& live = RefreshedLiveUnits();
  GUI_BS_TargetUI::DrawAll(GetBattle().playerArmy, live);
}
