// One battle frame of the largest shipped map at the farthest zoom (every tile, border
// and prop on screen): the draw calls it takes and what it costs. On the null device by
// default (the game's own work per frame); with --gl on the OpenGL device at 1280 x 1024
// (Mesa's software renderer under xvfb-run). The same frame again with 400 tanks and
// buildings of both sides on screen (the battle paused, so the frame is the drawing).
// The computer defender is kept idle, so the map holds no units of its own: the empty
// frame draws none and the full one exactly the 400 placed, which the run checks.
// Then what a player sees: the idle main menu, and a 400-unit fight with the default
// effect options running (with --night on a map with a light map, and then again with the
// player's night vision on, turned on by the N key). Each reports the
// frame's pixels touched (drawn and cleared) and the screens' worth (pixels over
// 1280 x 1024) beside the draw calls; the menu also the processor time a frame costs and
// the pixels of the backdrop's layers, the fight the pixels of each draw layer.
// With --layer-costs the software renderer rasterises on the drawing thread and every
// layer of the fight waits for its drawing to be done, so each layer's milliseconds are
// all it costs the machine (triangles and pixels both); the frame times are then those of
// one core, not the game's.
// First of all, the pixel price: full-screen textured, blended quads drawn through the
// game's own vertex buffer and shader, in ms per screen; the fight's layers are printed
// against it (how many times its pixels' price each layer costs).
#include "battlescreen/BattleScreen.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/GameModes.h"
#include "app/TitleBackdrop.h"
#include "battle/Battle.h"
#include "battle/BattleArmy.h"
#include "battle/BattleHooks.h"
#include "battle/BattleUnit.h"
#include "battlescreen/BattleFrame.h"
#include "battlescreen/BattleMap.h"
#include "battlescreen/ShownArt.h"
#include "battlescreen/UnitVisuals.h"
#include "effects/EffectsCommon.h"
#include "effects/LightMap.h"
#include "engine/D3DEngine.h"
#include "engine/Folders.h"
#include "engine/Random.h"
#include "engine/ShaderEffects.h"
#include "engine/Singletons.h"
#include "engine/TextRenderer.h"
#include "engine/Textures.h"
#include "engine/VertexBuffer.h"
#include "game/ConnectLayers.h"
#include "simdata/Options.h"
#include "simdata/Scenario.h"
#include "simdata/UnitDesign.h"
#include "support/BenchGame.h"

namespace {
constexpr int kW = 1280, kH = 1024;
BenchGame g_bench;

constexpr double kScreen = double(kW) * double(kH);
bool g_night = false;       // "--night": the fight on a map with a light map
bool g_layerCosts = false;  // "--layer-costs": see the top of the file
// "--fight-frames=N": each round of the fight draws N frames (two battle seconds by
// default), so runs on machines of different speeds measure the same stretch of the
// battle; 0 lets each round run for two seconds of wall time instead.
int g_fightFrames = 125;
// What one full-screen textured, blended quad costs this renderer (ms), from BM_PixelPrice.
double g_msPerScreen = 0.0;

// The largest campaign map (with --night the largest with a light map), fought as the
// attacker without AI units, shown as mode 6.
std::string StartLargestBattle() {
  SIM_ScenarioManager& scenarios = SIM_ScenarioManager::Get();
  scenarios.Load();
  SIM_Scenario* largest = nullptr;
  for (SIM_Scenario* s : scenarios.Campaign())
    if ((!g_night || s->usingLightMap) &&
        (!largest || s->maxCols * s->maxRows > largest->maxCols * largest->maxRows))
      largest = s;
  if (!largest) return "";
  BattleHooks& hooks = GetBattleHooks();
  hooks.beginBattleLoad = nullptr;
  hooks.finishLoading = nullptr;
  hooks.setLoadingProgress = nullptr;
  SIM_Battle& battle = GetBattle();
  battle.aiUnitSource = AI_UNITS_NONE;
  battle.scenario = largest;
  // The battle's own random stream from a fixed seed (not the clock), so every run fights
  // the same fight: the same shots, shield hits and blasts, and so the same pixels.
  battle.useFixedSeed = true;
  battle.fixedSeed = 1;
  // Without supplies the computer defender builds nothing before the start.
  float& defenderSupplies = largest->classic.startingSuppliesDefender;
  const float kept = defenderSupplies;
  defenderSupplies = 0.0f;
  battle.Start();
  defenderSupplies = kept;
  GetGame().SetGameMode(MODE_BATTLE_SCREEN);
  GUI_BS_Map& map = GUI_BS_Map::Instance();
  map.targetZoom = map.minZoom;
  map.centreX = map.mapWidth / 2;
  map.centreY = map.mapHeight / 2;
  return largest->name + " (" + std::to_string(largest->maxCols) + " x " + std::to_string(largest->maxRows) +
         ")";
}

constexpr int kPlacedUnits = 400;

// 400 units over the whole view, both sides, every shipped tank and building design.
void Place400Units() {
  SIM_UnitDesignManager::Get().Load();
  std::vector<SIM_UnitDesign*> designs;
  for (const auto& d : SIM_UnitDesignManager::Get().Designs())
    if (d->GetSizeType() == 2 || d->GetSizeType() == 3) designs.push_back(d.get());
  if (designs.empty()) return;
  SIM_Battle& battle = GetBattle();
  battle.Begin();
  battle.SetPaused(true);
  SIM_Options::Get().SetFloat("SHADOWS", 1.0f);
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  // The part of the map the view shows: the farthest zoom may not show all of a map
  // whose shape differs from the screen's.
  const float left = std::max(0.0f, map.viewLeft), top = std::max(0.0f, map.viewTop);
  const float w = std::min(map.mapWidth, map.viewRight) - left,
              h = std::min(map.mapHeight, map.viewBottom) - top;
  for (int i = 0; i < kPlacedUnits; ++i) {
    auto* u = new SIM_BattleUnit();
    (i % 2 ? battle.opponentArmy : battle.playerArmy)->AddUnit(u, designs[i % designs.size()]);
    u->x = left + w * (0.5f + i % 20) / 20.0f;
    u->y = top + h * (0.5f + i / 20) / 20.0f;
    u->SetHeading(float(i * 37 % 360));
    u->CacheHeading();
    u->state = US_ACTIVE;
    if (u->turretFacing) u->turretFacing->angle = float(i * 53 % 360);
  }
}

size_t GetBattleUnitManagerCount() {
  SIM_Battle& battle = GetBattle();
  return (battle.playerArmy ? battle.playerArmy->livingUnits.size() : 0) +
         (battle.opponentArmy ? battle.opponentArmy->livingUnits.size() : 0);
}

uint64_t UnitLayerDraws() {
  for (const auto& entry : GetBattleFrameTrace().entries)
    if (entry.name.rfind("world 19 ", 0) == 0) return entry.draws;
  return 0;
}

// The frame's cost in the counters every case reports.
struct FrameCost {
  uint64_t frames = 0, draws = 0, pixels = 0, cleared = 0, clears = 0, fullPasses = 0, mipBlended = 0,
           triangles = 0, switches = 0, readbacks = 0, largestLevel = 0, handOvers = 0, dryHandOvers = 0,
           quadLists = 0;
  void Add(const platform::FrameCounters& c) {
    ++frames;
    readbacks += c.readbacks;
    largestLevel += c.largestLevelDraws;
    quadLists += c.quadLists;
    handOvers += c.handOvers;
    dryHandOvers += c.dryHandOvers;
    draws += c.draws;
    pixels += c.PixelsTouched();
    mipBlended += c.mipBlendedPixels;
    triangles += c.triangles;
    cleared += c.clearedPixels;
    clears += c.clears;
    fullPasses += c.fullTargetPasses;
    switches += c.targetSwitches;
  }
  void Report(benchmark::State& state) const {
    const double n = frames ? double(frames) : 1.0;
    state.counters["draws_per_frame"] = double(draws) / n;
    state.counters["Mpixels_per_frame"] = double(pixels) / n / 1e6;
    state.counters["screens"] = double(pixels) / n / kScreen;
    state.counters["mip_blended_screens"] = double(mipBlended) / n / kScreen;
    state.counters["clears"] = double(clears) / n;
    state.counters["cleared_screens"] = double(cleared) / n / kScreen;
    state.counters["full_passes"] = double(fullPasses) / n;
    state.counters["triangles_per_frame"] = double(triangles) / n;
    // Each change of target ends a batch of the software renderer's binned work.
    state.counters["target_switches"] = double(switches) / n;
    // Each read back of texels the frame draws with waits for the renderer mid-frame.
    state.counters["readbacks_per_frame"] = double(readbacks) / n;
    // Draws read from their textures' largest level alone (no level of detail per pixel).
    state.counters["largest_level_draws"] = double(largestLevel) / n;
    // Lists of screen-aligned quads handed over as rectangles' corners (no indices).
    state.counters["quad_lists"] = double(quadLists) / n;
    // The queued drawing handed to the renderer mid-frame: each half screen, and sooner
    // (dry) whenever the renderer had filled everything it was handed.
    state.counters["hand_overs"] = double(handOvers) / n;
    state.counters["dry_hand_overs"] = double(dryHandOvers) / n;
  }
};

// One whole frame as the game draws it, waited for, so its whole cost is measured.
void DrawOneFrame(platform::Device* d) {
  GetGame().DrawFrame();
  // Shown and filled to the end (not read back: the readbacks counted are the game's).
  if (g_bench.gl) d->Finish();
  d->ClearRecord();
}

// With ZENTRAK_BENCH_SHOTS set, the frame just drawn is saved there (to be looked at).
void SaveShot(const char* name) {
  const char* folder = std::getenv("ZENTRAK_BENCH_SHOTS");
  if (!folder || !*folder) return;
  GetRenderDevice().SaveScreenshot((std::string(folder) + "/" + name + ".bmp").c_str(),
                                   platform::ImageFileFormat::BMP, nullptr);
}

// Processor time of the whole process (the software renderer's threads included).
double ProcessCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// N full-screen quads a frame, textured (decoded art, linear filter) and alpha-blended
// with the game's shader, the frame waited for: the price of a screen's worth of pixels.
void BM_PixelPrice(benchmark::State& state) {
  constexpr int kQuads = 8;
  D3DEngine& e = GetRenderDevice();
  platform::Device* d = e.Device();
  CLoadedTexture* texture = FindOrLoadDecodedTexture("particles.dds");
  if (!texture || !texture->Texture()) {
    state.SkipWithError("no texture to draw the quads with");
    return;
  }
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  FrameCost cost;
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) {
    e.BeginScene();
    e.SetPointFiltering(false);
    vb.Flush();
    vb.SetTexture(texture);
    vb.blendMode = 0;
    for (int i = 0; i < kQuads; ++i) {
      // D3D9 pixel centres: the quad's edges on the pixels' edges.
      GVertex q[4];
      const float x[4] = {-0.5f, kW - 0.5f, -0.5f, kW - 0.5f}, y[4] = {-0.5f, -0.5f, kH - 0.5f, kH - 0.5f};
      for (int k = 0; k < 4; ++k) {
        q[k].x = x[k];
        q[k].y = y[k];
        q[k].u = k % 2 ? 1.0f : 0.0f;
        q[k].v = k / 2 ? 1.0f : 0.0f;
        q[k].colour = 0x80FFFFFFu;
      }
      vb.AddVertices(q, 4);
    }
    vb.Flush();
    vb.blendMode = 2;
    e.EndScene();
    e.Flip();
    if (g_bench.gl) {
      std::vector<uint32_t> pixel;
      d->ReadPixels(nullptr, platform::Rect{0, 0, 1, 1}, &pixel);
    }
    cost.Add(d->LastFrameCounters());
    d->ClearRecord();
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  cost.Report(state);
  if (cost.frames > 0) g_msPerScreen = ms / double(cost.frames) / kQuads;
  state.counters["ms_per_screen"] = g_msPerScreen;
}

void BM_IdleMenu(benchmark::State& state) {
  platform::Device* d = GetRenderDevice().Device();
  FrameCost cost;
  const double cpu0 = ProcessCpuMs();
  for (auto _ : state) {
    DrawOneFrame(d);
    cost.Add(d->LastFrameCounters());
  }
  cost.Report(state);
  // What a frame costs the machine, whatever the number of renderer threads.
  state.counters["cpu_ms_per_frame"] = (ProcessCpuMs() - cpu0) / double(cost.frames ? cost.frames : 1);
  // The backdrop's layers in the last frame.
  const GUI_TitleBackdrop::LayerPixels& layers = GetTitleBackdrop().LastDrawPixels();
  state.counters["picture_screens"] = double(layers.picture) / kScreen;
  state.counters["clouds_screens"] = double(layers.clouds) / kScreen;
  state.counters["logo_screens"] = double(layers.logo) / kScreen;
}

// 400 tanks, 200 a side in two blocks facing each other within range, the view on them
// at the zoom that shows them all; the battle runs (one step a frame, as in the game).
void PlaceFight() {
  SIM_UnitDesignManager::Get().Load();
  std::vector<SIM_UnitDesign*> designs;
  for (const auto& d : SIM_UnitDesignManager::Get().Designs())
    if (d->GetSizeType() == 2) designs.push_back(d.get());
  if (designs.empty()) return;
  SIM_Battle& battle = GetBattle();
  if (battle.state == BATTLE_DEPLOYMENT) battle.Begin();
  battle.SetPaused(false);
  // The units of the paused case fight here, the rest are made.
  std::vector<SIM_BattleUnit*> sides[2];
  for (int side = 0; side < 2; ++side)
    if (SIM_BattleArmy* army = side == 0 ? battle.playerArmy : battle.opponentArmy)
      sides[side].assign(army->livingUnits.begin(), army->livingUnits.end());
  GUI_BS_Map& map = GUI_BS_Map::Instance();
  constexpr float kSpacingX = 80.0f, kSpacingY = 72.0f, kGap = 320.0f;
  const float blockW = 9 * kSpacingX, blockH = 19 * kSpacingY;
  const float cx = map.mapWidth / 2, cy = map.mapHeight / 2;
  for (int i = 0; i < 400; ++i) {
    const bool player = i % 2 == 0;
    const int k = i / 2;
    std::vector<SIM_BattleUnit*>& side = sides[player ? 0 : 1];
    SIM_BattleUnit* u = size_t(k) < side.size() ? side[size_t(k)] : nullptr;
    if (!u) {
      u = new SIM_BattleUnit();
      (player ? battle.playerArmy : battle.opponentArmy)->AddUnit(u, designs[size_t(k) % designs.size()]);
    }
    const float x0 = player ? cx - kGap / 2 - blockW : cx + kGap / 2;
    u->x = x0 + float(k % 10) * kSpacingX;
    u->y = cy - blockH / 2 + float(k / 10) * kSpacingY;
    u->SetHeading(player ? 90.0f : 270.0f);
    u->CacheHeading();
    u->state = US_ACTIVE;
  }
  const float zoom = std::min(float(kW) / (2 * blockW + kGap + 200.0f), float(kH) / (blockH + 200.0f));
  map.targetZoom = map.zoom = std::clamp(zoom, map.minZoom, map.maxZoom);
  map.centreX = cx;
  map.centreY = cy;
}

size_t DrawnUnits() { return GUI_BS_UnitManager::Instance().drawnLastFrame; }

bool EnsureBattle();
bool EnsureFight();

// Night vision on or off through the player's N key on the battle screen, the frames of
// its flicker drawn until it has settled: true when the frame's passes are then the ones
// asked for (the night-vision pass, or none of it).
bool SetNightVision(bool on) {
  GUI_BS_LightmapManager& lights = GUI_BS_LightmapManager::Instance();
  if (!lights.Active()) return !on;
  if ((lights.mode == 2) != on) GetGame().CurrentMode->OnChar('N');
  BattleFrameTrace& trace = GetBattleFrameTrace();
  const bool traced = trace.enabled;
  trace.enabled = true;
  bool settled = false;
  for (int i = 0; i < 30 && !settled; ++i) {
    DrawOneFrame(GetRenderDevice().Device());
    bool passed = false;
    for (const auto& entry : trace.entries) passed = passed || entry.name == "pass night vision";
    settled = lights.transitionTarget == 0 && passed == on;
  }
  trace.enabled = traced;
  return settled;
}

// The fight as drawn: by day or lit by night, or (nightVision) at night with the player's
// night vision on, turned on as a player does (the N key) and let flicker into place.
void RunFight(benchmark::State& state, bool nightVision) {
  if (!EnsureBattle() || !EnsureFight()) {
    state.SkipWithError("the fight does not draw its 400 units");
    return;
  }
  if (!SetNightVision(nightVision)) {
    state.SkipWithError(nightVision ? "night vision did not come on" : "night vision did not go off");
    return;
  }
  const char* const fightName = nightVision ? "Fight400NightVision" : "Fight400";
  platform::Device* d = GetRenderDevice().Device();
  FrameCost cost;
  uint64_t drawnUnits = 0;
  std::map<std::string, uint64_t> layerPixels, layerTriangles, layerSwitches, layerDraws, layerCopies;
  std::map<std::string, double> layerMs;
  GetBattleFrameTrace().enabled = true;
  GetBattleFrameTrace().finishEachLayer = g_layerCosts;
  const TightLessStats tightBefore = TightLessStatsSoFar();
  for (auto _ : state) {
    DrawOneFrame(d);
    cost.Add(d->LastFrameCounters());
    drawnUnits += DrawnUnits();
    for (const auto& entry : GetBattleFrameTrace().entries) {
      layerPixels[entry.name] += entry.pixels;
      layerTriangles[entry.name] += entry.triangles;
      layerSwitches[entry.name] += entry.targetSwitches;
      layerDraws[entry.name] += entry.draws;
      layerCopies[entry.name] += entry.copies;
      layerMs[entry.name] += entry.ms;
    }
    for (const auto& [name, pass] :
         {std::pair{"world 19 units: shadow pass", &GUI_BS_UnitManager::Instance().shadowPass},
          std::pair{"world 19 units: body pass", &GUI_BS_UnitManager::Instance().bodyPass}}) {
      layerPixels[name] += pass->pixels;
      layerDraws[name] += pass->draws;
      layerTriangles[name] += pass->triangles;
    }
  }
  cost.Report(state);
  const double frameCount = double(cost.frames ? cost.frames : 1);
  state.counters["units_drawn"] = double(drawnUnits) / frameCount;
  // The frame's light: every light goes into the light map in its one layer (lamps, beams,
  // flashes, the units' lit copies), so its triangles and draws are the lights drawn.
  const std::string lightLayer = "world " + std::to_string(WL_LIGHT_MAP) + " light map";
  state.counters["light_map_triangles"] = double(layerTriangles[lightLayer]) / frameCount;
  state.counters["light_map_draws"] = double(layerDraws[lightLayer]) / frameCount;
  state.counters["battle_s"] = GetBattle().battleClock / 1000.0;
  if (g_night && layerTriangles[lightLayer] == 0) state.SkipWithError("the night's light map drew no light");
  // The unit parts cut to their shown part less covers a frame, and the share answered
  // from what an earlier frame worked out.
  const TightLessStats tightAfter = TightLessStatsSoFar();
  const double tightCalls =
      double(tightAfter.kept - tightBefore.kept) + double(tightAfter.workedOut - tightBefore.workedOut);
  state.counters["tight_cuts"] = cost.frames ? tightCalls / double(cost.frames) : 0.0;
  state.counters["tight_kept"] =
      tightCalls > 0.0 ? double(tightAfter.kept - tightBefore.kept) / tightCalls : 0.0;
  // The last frame of each round, to look at how the fight has grown.
  static int round = 0;
  SaveShot((std::string(nightVision ? "fight_night_vision_r"
                        : g_night   ? "fight_night_r"
                                    : "fight_day_r") +
            std::to_string(++round))
               .c_str());
  // Where the pixels go, per draw layer and pass (screens' worth a frame).
  GetBattleFrameTrace().finishEachLayer = false;
  // With --layer-costs each layer's ms is all it costs one core, told against what its
  // pixels cost at the price of a full-screen quad ("x price": 1 is the pixels' price).
  const bool priced = g_layerCosts && g_msPerScreen > 0.0;
  std::printf(
      "%s: pixels (screens' worth), triangles, draw calls, target switches, copies and %s ms per frame "
      "by "
      "layer%s\n",
      fightName, g_layerCosts ? "drawing and rasterising" : "drawing-thread",
      priced ? ", then ms per screen, x price" : "");
  if (priced) std::printf("  pixel price: %.2f ms per screen\n", g_msPerScreen);
  const double frames = double(cost.frames ? cost.frames : 1);
  for (const auto& [name, pixels] : layerPixels)
    if (pixels > 0 || layerSwitches[name] > 0 || layerMs[name] / frames >= 0.05) {
      const double screens = double(pixels) / frames / kScreen, ms = layerMs[name] / frames;
      std::printf("  %-44s %6.3f %7.0f %6.1f %5.2f %5.2f %6.2f", name.c_str(), screens,
                  double(layerTriangles[name]) / frames, double(layerDraws[name]) / frames,
                  double(layerSwitches[name]) / frames, double(layerCopies[name]) / frames, ms);
      if (priced && screens >= 0.005)
        std::printf(" %6.2f %5.1fx", ms / screens, ms / screens / g_msPerScreen);
      std::printf("\n");
    }
}

void BM_Fight(benchmark::State& state) { RunFight(state, false); }
void BM_FightNightVision(benchmark::State& state) { RunFight(state, true); }

void BM_BattleFrame(benchmark::State& state) {
  if (!EnsureBattle()) {
    state.SkipWithError("no battle");
    return;
  }
  D3DEngine& e = GetRenderDevice();
  platform::Device* d = e.Device();
  GUI_GameModeBase* mode = GetGame().CurrentMode;
  uint64_t draws = 0, frames = 0, unitDraws = 0;
  static bool placed = false;
  if (state.range(0) > 0 && !placed) {
    Place400Units();
    placed = true;
  }
  GetBattleFrameTrace().enabled = true;
  for (auto _ : state) {
    e.BeginScene();
    mode->Draw();
    e.EndScene();
    e.Flip();
    if (g_bench.gl) {
      // Wait for the renderer, so the frame's whole cost is measured.
      std::vector<uint32_t> pixel;
      d->ReadPixels(nullptr, platform::Rect{0, 0, 1, 1}, &pixel);
    }
    draws += d->LastFrameCounters().draws;  // the presented frame's own count
    unitDraws += UnitLayerDraws();
    ++frames;
    d->ClearRecord();
  }
  state.counters["draws_per_frame"] = frames ? static_cast<double>(draws) / frames : 0.0;
  state.counters["unit_layer_draws"] = frames ? static_cast<double>(unitDraws) / frames : 0.0;
  const size_t drawn = GUI_BS_UnitManager::Instance().drawnLastFrame;
  state.counters["units"] = static_cast<double>(GetBattleUnitManagerCount());
  state.counters["units_drawn"] = static_cast<double>(drawn);
  // A frame that drew other than the units asked for measures another frame.
  const size_t wanted = state.range(0) > 0 ? kPlacedUnits : 0;
  if (drawn != wanted || GetBattleUnitManagerCount() != wanted) {
    const std::string why = "drew " + std::to_string(drawn) + " of " +
                            std::to_string(GetBattleUnitManagerCount()) + " units, not " +
                            std::to_string(wanted);
    state.SkipWithError(why.c_str());
  }
}
}  // namespace

namespace {
// The battle the battle cases share, started by the first of them (after the menu).
bool EnsureBattle() {
  static int started = 0;  // 0 not yet, 1 running, -1 failed
  if (started == 0) {
    const std::string map = StartLargestBattle();
    started = map.empty() ? -1 : 1;
    if (started > 0)
      std::printf("map: %s at zoom %.3f, %d x %d, %s device\n", map.c_str(), GUI_BS_Map::Instance().minZoom,
                  kW, kH, g_bench.gl ? "OpenGL" : "null");
  }
  return started > 0;
}

// The fight's units, placed once and let fire for a second before measuring.
bool EnsureFight() {
  static int placed = 0;
  if (placed == 0) {
    PlaceFight();
    for (int i = 0; i < 60; ++i) DrawOneFrame(GetRenderDevice().Device());
    std::printf("fight: %zu of 400 units drawn at zoom %.3f\n", DrawnUnits(), GUI_BS_Map::Instance().zoom);
    SaveShot(g_night ? "fight_night" : "fight_day");
    placed = DrawnUnits() >= 380 ? 1 : -1;
  }
  return placed > 0;
}
}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc;) {
    const bool night = std::strcmp(argv[i], "--night") == 0;
    const bool frames = std::strncmp(argv[i], "--fight-frames=", 15) == 0;
    const bool costs = std::strcmp(argv[i], "--layer-costs") == 0;
    if (!night && !frames && !costs) {
      ++i;
      continue;
    }
    if (night) g_night = true;
    if (costs) g_layerCosts = true;
    if (frames) g_fightFrames = std::max(0, std::atoi(argv[i] + 15));
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
  }
  if (!BenchStartProcess(&argc, argv, g_bench)) return 1;
  // Read by the software renderer when the device starts: no rasterising threads, so a
  // layer's rasterising is timed where it is asked for.
  if (g_layerCosts) setenv("LP_NUM_THREADS", "0", 1);
  if (!BenchOpenDevice(g_bench, kW, kH, "Zentrak bench: battle screen")) return 1;
  // Where the game finds textures it made itself: the design pictures the deployment
  // window's icons are cut from are saved under the user folder and read back from there.
  RegisterTextureFolder("data/scenarios");
  RegisterTextureFolder(GetUserFolder(USERFOLDER_ROOT));
  // What the game sets up beside the device: effects, fonts and the full-screen targets.
  GetShaderManager().LoadAll();
  GetGame().LoadFonts();
  GetGame().SizeScreenTargets(kW, kH);
  GetGame().CreateRenderTargets();
  InitRandomWithSeed(1);
  // Effects emit by the step-rate meter, which follows this machine's load; pinned at the
  // full-speed rate, the fight's effects (and so its pixels) are the same run to run.
  SetEffectsFrameRatioOverride(1.0f);
  const std::string device = g_bench.gl ? "opengl" : "null";

  // The pixel price first: the fight's layers are told against it.
  benchmark::RegisterBenchmark(("PixelPrice/" + device).c_str(), BM_PixelPrice)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinTime(1.0);
  // The idle main menu, past its opening fade.
  GetGame().SetGameMode(MODE_MAIN_MENU);
  for (int i = 0; i < 30; ++i) DrawOneFrame(GetRenderDevice().Device());
  SaveShot("menu");
  benchmark::RegisterBenchmark(("IdleMenu/" + device).c_str(), BM_IdleMenu)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinTime(2.0);
  // The empty map (the reference), then with 400 units, then the fight.
  benchmark::RegisterBenchmark(("BattleFrame/" + device).c_str(), BM_BattleFrame)
      ->Arg(0)
      ->Arg(400)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinTime(2.0);
  // By night, the same fight again with the player's night vision on.
  for (auto [name, run] :
       {std::pair{"Fight400/", BM_Fight}, std::pair{"Fight400NightVision/", BM_FightNightVision}}) {
    if (run == BM_FightNightVision && !g_night) continue;
    benchmark::internal::Benchmark* fight = benchmark::RegisterBenchmark((name + device).c_str(), run);
    fight->Unit(benchmark::kMillisecond)->UseRealTime();
    if (g_fightFrames > 0)
      fight->Iterations(g_fightFrames);
    else
      fight->MinTime(2.0);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The battle's units go while the managers they leave still exist.
  BenchClose(g_bench);
  return 0;
}
