/*
 * Draws range rings around units. Each indicator reads the unit's longest-reaching weapon once at
 * construction. It queues a band from minimum to current reach, and a second band out to the base
 * reach when the current reach is shorter. A highlighted sector shows the firing arc around the
 * unit's heading. Indicators move through the states growing, shown, shrinking and hidden on a
 * fixed step per Update. Those not hidden sit in the static List, which DrawAll walks: it updates
 * and queues them in one batch, unlinks the ones that finished, repeats the rings in the light map
 * and prunes the set. The set owns one indicator per unit, keyed by the unit pointer.
 */
#include "battlehud/RangeIndicators.h"

#include <algorithm>
#include <cmath>

#include "battle/Battle.h"
#include "battle/BattleUnit.h"
#include "battle/Module.h"
#include "battle/TargetSelector.h"
#include "battle/TargetedComponents.h"
#include "battlehud/HudBatch.h"
#include "battlehud/LiveUnits.h"
#include "battlescreen/BattleMap.h"
#include "battlescreen/BattleScreen.h"
#include "effects/EffectsCommon.h"
#include "effects/PostProcessing.h"
#include "engine/ErrorReporting.h"
#include "simdata/Scenario.h"

namespace {
// Segment counts for full rings and for arc sectors. Update reports the totals through
// bandSegments and arcSegments.
constexpr int kRingSegments = 255;
constexpr int kArcSegments = 256;

// fmod keeps the sign of its input, so -30 stays -30 and is then shifted to 330.
float Wrap360(float a) {
  a = std::fmod(a, 360.0f);
  return a < 0.0f ? a + 360.0f : a;
}

// The reach the rings show: the longest-reaching weapon of the unit.
void ReadReach(SIM_BattleUnit* unit, float* minRange, float* currentMax, float* baseMax, float* arc) {
  *minRange = *currentMax = *baseMax = 0.0f;
  *arc = 0.0f;
  if (!unit || !unit->moduleManager) return;
  for (SIM_Module* m : unit->moduleManager->weapons) {
    auto* w = dynamic_cast<SIM_TargetedComponent*>(m);
    // A strict comparison means the first weapon wins a tie. Modules that are not targeted
    // components are skipped, and a unit with none keeps all values at zero.
    if (!w || w->maxRange <= *currentMax) continue;
    *minRange = w->minRange;
    *currentMax = w->maxRange;
    *baseMax = w->maxRangeAsRead;
    *arc = w->selector ? w->selector->arc : 0.0f;
  }
}
}  // namespace

std::vector<GUI_BS_RangeIndicator*>& GUI_BS_RangeIndicator::List() {
  // Never destroyed: indicators still alive at exit unlink themselves from it.
  static auto* list = new std::vector<GUI_BS_RangeIndicator*>();
  return *list;
}

GUI_BS_RangeIndicator::GUI_BS_RangeIndicator(SIM_BattleUnit* u) : unit(u) {
  ZT_ASSERT(u != nullptr);
  const SIM_Scenario* scenario = BattleExists() ? GetBattle().scenario : nullptr;
  // Without a battle, or with any uiStyle other than "DARK", the light colours are used.
  SetStyle(scenario && scenario->uiStyle == "DARK");
  float minRange, currentMax, baseMax, firingArc;
  ReadReach(u, &minRange, &currentMax, &baseMax, &firingArc);
  SetRanges(minRange, currentMax, baseMax, firingArc);
}

GUI_BS_RangeIndicator::~GUI_BS_RangeIndicator() {
  auto& list = List();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void GUI_BS_RangeIndicator::SetRanges(float minRange, float currentMax, float baseMax, float arcDegrees) {
  ring1 = Ring{minRange, currentMax, 0.0f, 0.0f};
  ring2 = Ring{};
  // For example, min 50, current 300 and base 400 give ring1 50–300 and ring2 300–400. When
  // current equals base there is one ring.
  twoRings = currentMax < baseMax;
  if (twoRings) {
    // The two bands meet at the current reach, two pixels apart.
    ring2 = Ring{currentMax, baseMax, 0.0f, 1.0f};
    ring1.outerOffset = -1.0f;
  }
  arc = arcDegrees;
}

void GUI_BS_RangeIndicator::SetStyle(bool darkStyle) {
  dark = darkStyle;
  bandColour = dark ? 0x2C000000u : 0x40A8C0D8u;
  arcColour = dark ? 0x4E000000u : 0x42C0C0C0u;
}

void GUI_BS_RangeIndicator::Reset() {
  // Only a hidden indicator is appended, so a repeated Reset does not put it in the list twice. A
  // shown indicator restarts its growth.
  if (state == HIDDEN) List().push_back(this);
  state = GROWING;
  timer = 0.0f;
}

void GUI_BS_RangeIndicator::FadeOutAll() {
  for (GUI_BS_RangeIndicator* r : List()) {
    if (r->state == HIDDEN) continue;
    r->state = SHRINKING;
    r->timer = 0.0f;
  }
}

void GUI_BS_RangeIndicator::ArcSpan(float heading, float* from, float* sweep) const {
  *from = 0.0f;
  *sweep = 0.0f;
  // No arc for zero (no selector), for 360 or more (all round) or for NaN.
  if (!(arc > 0.0f && arc < 360.0f)) return;
  // The sweep is the arc itself: a 270-degree arc covers 270 degrees, not the 90 left over.
  *from = Wrap360(heading - arc * 0.5f);
  *sweep = arc;
}

void GUI_BS_RangeIndicator::QueueRings(float x, float y, float zoom) const {
  auto queue = [&](const Ring& r) {
    // World ranges are scaled by zoom and by the growth fraction. For example, a 300 reach at zoom
    // 0.5 and grow 0.5 gives 75 pixels before the offset.
    const float outer = r.outerScale * zoom * grow + r.outerOffset;
    const float inner = std::max(0.0f, r.innerScale * zoom * grow + r.innerOffset);
    // Nothing is queued while the band has no width, as at grow 0 or after the offsets cross.
    if (!(outer > inner)) return;
    HudBand(x, y, inner, outer, 0.0f, 360.0f, kRingSegments, bandColour);
    float from, sweep;
    ArcSpan(unit ? unit->heading : 0.0f, &from, &sweep);
    if (sweep > 0.0f) HudBand(x, y, inner, outer, from, sweep, kArcSegments, arcColour);
  };
  queue(ring1);
  if (twoRings) queue(ring2);
}

bool GUI_BS_RangeIndicator::Update(const HudLiveUnits& live) {
  // While the HUD is hidden, the indicator stays listed and its animation is frozen.
  if (!GetBattleViewFlags().showHud) return true;
  // Returning false makes DrawAll unlink the indicator and mark it hidden.
  if (!HudUnitShowable(live, unit)) return false;
  // A unit without a weapon keeps its indicator but draws nothing.
  if (ring1.outerScale <= 0.0f) return true;
  grow = 0.0f;
  switch (state) {
    case GROWING:
      timer += kStepMs;
      // The timer advances one fixed step per call, not by real time, so the ring grows over
      // kGrowMs / kStepMs calls.
      grow = std::clamp(timer / kGrowMs, 0.0f, 1.0f);
      if (grow >= 1.0f) {
        state = SHOWN;
        timer = 0.0f;
      }
      break;
    case SHOWN:
      grow = 1.0f;
      break;
    case SHRINKING: {
      timer += kStepMs;
      const float t = std::clamp(timer / kGrowMs, 0.0f, 1.0f);
      grow = 1.0f - t;
      if (t >= 1.0f) {
        timer = 0.0f;
        state = HIDDEN;
        return false;
      }
      break;
    }
    default:
      break;
  }
  float x, y;
  HudWorldToScreen(unit->x, unit->y, &x, &y);
  QueueRings(x, y, GUI_BS_Map::Instance().zoom);
  // Totals for both rings, doubled when two rings are shown; the arc count is zero when there is
  // no sector.
  bandSegments = kRingSegments * (twoRings ? 2 : 1);
  float from, sweep;
  ArcSpan(unit->heading, &from, &sweep);
  arcSegments = sweep > 0.0f ? kArcSegments * (twoRings ? 2 : 1) : 0;
  return true;
}

void GUI_BS_RangeIndicator::DrawAll() {
  auto& list = List();
  if (list.empty()) return;
  const HudLiveUnits& live = RefreshedLiveUnits();
  // One batch for every ring of one style; dark maps draw normally, others add light.
  const bool darkStyle = list.front()->dark;
  HudBeginKind(nullptr, darkStyle ? 0 : 1);
  std::vector<GUI_BS_RangeIndicator*> leaving;
  for (GUI_BS_RangeIndicator* r : list)
    if (!r->Update(live)) leaving.push_back(r);
  HudEndKind();
  // Removal waits until after the update loop, which iterates the same list.
  for (GUI_BS_RangeIndicator* r : leaving) {
    r->state = HIDDEN;
    list.erase(std::remove(list.begin(), list.end(), r), list.end());
  }
  // The night pass: the same rings lit in the light map.
  if (GUI_BS_PostProcessor& pp = GUI_BS_PostProcessor::Instance();
      LightmapEnabled() && GetBattleViewFlags().showHud && !list.empty() && pp.BeginLightmapDraw()) {
    HudBeginKind(nullptr, 1);
    const float zoom = GUI_BS_Map::Instance().zoom;
    for (GUI_BS_RangeIndicator* r : list) {
      // There is no Update here: the rings reuse the growth set by the first pass.
      if (!HudUnitShowable(live, r->unit) || r->ring1.outerScale <= 0.0f) continue;
      float x, y;
      HudWorldToScreen(r->unit->x, r->unit->y, &x, &y);
      r->QueueRings(x, y, zoom);
    }
    HudEndKind();
    pp.RestoreTempRT();
  }
  // Prunes after drawing. Indicators of units no longer showable are destroyed, and each
  // destructor unlinks itself from List.
  GUI_BS_RangeIndicatorSet::Instance().Prune(live);
}

GUI_BS_RangeIndicatorSet& GUI_BS_RangeIndicatorSet::Instance() {
  static GUI_BS_RangeIndicatorSet set;
  return set;
}

GUI_BS_RangeIndicator* GUI_BS_RangeIndicatorSet::Reset(SIM_BattleUnit* unit) {
  if (!unit) return nullptr;
  // operator[] creates an empty slot for a unit seen for the first time.
  auto& slot = indicators_[unit];
  // A hidden one is built again: the unit may have changed weapons, or be a new unit
  // where a deleted one was.
  if (!slot || slot->state == GUI_BS_RangeIndicator::HIDDEN)
    slot = std::make_unique<GUI_BS_RangeIndicator>(unit);
  slot->Reset();
  return slot.get();
}

GUI_BS_RangeIndicator* GUI_BS_RangeIndicatorSet::Find(const SIM_BattleUnit* unit) const {
  auto it = indicators_.find(unit);
  return it == indicators_.end() ? nullptr : it->second.get();
}

void GUI_BS_RangeIndicatorSet::Prune(const HudLiveUnits& live) {
  for (auto it = indicators_.begin(); it != indicators_.end();) {
    if (!HudUnitShowable(live, it->first))
      it = indicators_.erase(it);
    else
      ++it;
  }
}

void GUI_BS_RangeIndicatorSet::Clear() { indicators_.clear(); }
