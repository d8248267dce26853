/*
 * Draws a screen-space snow layer over snowing battles, and picks which on-screen squadron speaks
 * next. Snowfall keeps a fixed pool of flakes: Setup sizes the active count to the screen and
 * scatters them, Update drifts, ages and respawns them, and Draw turns each flake's two quads into
 * triangles and draws five offset copies. DrawSnowLayer reruns Setup whenever the device's screen
 * size changes. Each voice registers itself in a shared list. SyncBattleVoices keeps one owned
 * voice per squadron of the battle, and VoicePass lets eligible squadrons speak under one shared
 * cooldown.
 */
#include "battlescreen/Snowfall.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/Sounds.h"
#include "battle/Battle.h"
#include "battle/BattleArmy.h"
#include "battle/Squadron.h"
#include "battlescreen/BattleMap.h"
#include "battlescreen/WorldDetailsRandom.h"
#include "engine/D3DEngine.h"
#include "engine/Singletons.h"
#include "engine/Sprites.h"
#include "engine/Textures.h"
#include "simdata/Scenario.h"

// ---- Snow ----

// Starts afresh with the other process-wide objects.
Snowfall& Snowfall::Get() { return ProcessWide<Snowfall>(); }

// Scales the pool to screen area against 1920x1200, capped at the whole pool: 960x600 gives a
// share of 0.25, so a quarter of kMaxFlakes. The product is taken in double, so large sizes don't
// overflow int, and a zero or negative size gives no flakes.
int Snowfall::FlakeCountFor(int w, int h) {
  const double share = std::clamp(static_cast<double>(w) * h / (1920.0 * 1200.0), 0.0, 1.0);
  return static_cast<int>(share * kMaxFlakes);
}

int Snowfall::SineIndex(float ageMs) {
  // Maps a flake's age to a whole-degree index across its life. Age 0 gives 1, and half of kLifeMs
  // gives floor(180) + 1 = 181. An age at or past kLifeMs clamps to 360, which the modulo folds to
  // 0, so the index stays in 0..359.
  const int theta = std::clamp(static_cast<int>(std::floor(ageMs * 360.0f / kLifeMs)) + 1, 1, 360);
  return theta % 360;
}

// Fills every pool slot once, even those a small screen leaves unused, so Setup can raise count
// later without building flakes. Each flake owns eight consecutive vertices: two quads whose
// corners run top-left, top-right, bottom-left, bottom-right, matching PlaceQuads.
Snowfall::Snowfall() {
  WorldDetailsRandom& rng = WorldDetailsRandom::Get();
  const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < kMaxFlakes; ++i) {
    SnowFlake& f = flakes[i];
    f.vertices = &vertices[i * 8];
    for (int k = 0; k < 8; ++k) {
      f.vertices[k].u = uv[k % 4][0];
      f.vertices[k].v = uv[k % 4][1];
      f.vertices[k].colour = 0xFFFFFFFFu;
    }
    // Drift per millisecond is leftward and downward only, at most 0.1 on each axis.
    f.vx = rng.Range(-0.1f, 0.0f);
    f.vy = rng.Range(0.0f, 0.1f);
    // Each copy's step is 80 to 160 on each axis, with a random sign. Draw adds the steps up, so
    // copy c sits at the sum of the first c steps.
    for (auto& o : f.offsets)
      for (float& axis : o) axis = rng.Range(80.0f, 160.0f) * (rng.Unit() < 0.5f ? -1.0f : 1.0f);
    f.halfSize = rng.Range(1.0f, 3.0f);
    // Parallax above 1 makes Shift move flakes further than the camera delta: 1.5 turns a 10-pixel
    // pan into 15.
    f.parallax = rng.Range(1.1f, 1.6f);
  }
}

void Snowfall::Place(SnowFlake& f) {
  WorldDetailsRandom& rng = WorldDetailsRandom::Get();
  f.age = 0.0f;
  // Only the left half is used, because the second quad of each flake sits half a screen to the
  // right, so together they cover the width.
  f.x = rng.Range(0.0f, screenWidth / 2.0f);
  f.y = rng.Range(0.0f, static_cast<float>(screenHeight));
}

void Snowfall::Setup(int w, int h) {
  // Stored sizes are at least 1 so Shift's wrap has a real span, while count comes from the raw
  // size. A zero device size therefore never matches what DrawSnowLayer compares, and Setup runs
  // again each frame with no flakes.
  screenWidth = std::max(1, w);
  screenHeight = std::max(1, h);
  count = FlakeCountFor(w, h);
  LoadTextureByName("snow.dds", &texture_);
  WorldDetailsRandom& rng = WorldDetailsRandom::Get();
  for (int i = 0; i < count; ++i) {
    Place(flakes[i]);
    // Random starting ages spread respawns over the whole life, instead of every flake fading in
    // and out together.
    flakes[i].age = rng.Range(0.0f, kLifeMs);
  }
}

// Moves flakes with a camera pan, scaled by each flake's parallax, and wraps them by one screen
// width or height. A single wrap step means a move of more than one screen leaves a flake outside
// until a later call.
void Snowfall::Shift(float dx, float dy) {
  const float w = static_cast<float>(screenWidth), h = static_cast<float>(screenHeight);
  for (int i = 0; i < count; ++i) {
    SnowFlake& f = flakes[i];
    f.x += dx * f.parallax;
    f.y += dy * f.parallax;
    if (f.x < 0.0f) f.x += w;
    if (f.x > w) f.x -= w;
    if (f.y < 0.0f) f.y += h;
    if (f.y > h) f.y -= h;
  }
}

void Snowfall::PlaceQuads(SnowFlake& f, float alpha) {
  const float s = f.halfSize;
  const float xs[4] = {f.x - s, f.x + s, f.x - s, f.x + s};
  const float ys[4] = {f.y - s, f.y - s, f.y + s, f.y + s};
  // Alpha goes into the top byte over white: 0.5 gives 127 (0x7F), and anything at or above 1 is
  // fully opaque.
  const uint32_t colour = (static_cast<uint32_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f) << 24) | 0x00FFFFFFu;
  for (int k = 0; k < 8; ++k) {
    // Vertices 4 to 7 are the same quad, half a screen width to the right.
    f.vertices[k].x = xs[k % 4] + (k >= 4 ? screenWidth / 2.0f : 0.0f);
    f.vertices[k].y = ys[k % 4];
    f.vertices[k].colour = colour;
  }
}

void Snowfall::Update(float frameMs) {
  for (int i = 0; i < count; ++i) {
    SnowFlake& f = flakes[i];
    f.x += f.vx * frameMs;
    f.y += f.vy * frameMs;
    f.age += frameMs;
    // PlaceQuads clamps the doubled table value to 0..1, so opacity saturates wherever the table
    // entry reaches 0.5.
    const float alpha = 2.0f * SinTable[SineIndex(f.age)];
    PlaceQuads(f, alpha);
    // Respawn comes after the quads are placed. A flake past its life is therefore drawn once more
    // where it was, at the alpha of index 0, and appears at its new spot next frame.
    if (f.age > kLifeMs) Place(f);
  }
}

namespace {
// A flake's round picture fills the circle inside its square: one triangle round that
// circle (its sides touch it) draws the flake with half the square's triangles. Its tips
// read past the picture's edge, clamped, where the art is all but transparent.
constexpr float kRoot3 = 1.7320508f;
// These are the tips of an equilateral triangle around the unit circle, two radii from its centre.
// With uv = 0.5 + 0.5 * tip, the circle maps onto the texture's 0..1 square, while the tips reach
// uv such as v = -0.5 for the top one.
constexpr float kTip[3][2] = {{0.0f, -2.0f}, {kRoot3, 1.0f}, {-kRoot3, 1.0f}};

// Copies the quad's top-left vertex so the triangle keeps its colour and other fields, then
// centres the triangle on the quad plus the copy's offset.
void AddFlakeTriangle(std::vector<GVertex>& out, const GVertex& topLeft, float halfSize, float dx, float dy) {
  const float cx = topLeft.x + halfSize + dx, cy = topLeft.y + halfSize + dy;
  for (const auto& t : kTip) {
    GVertex v = topLeft;
    v.x = cx + t[0] * halfSize;
    v.y = cy + t[1] * halfSize;
    v.u = 0.5f + 0.5f * t[0];
    v.v = 0.5f + 0.5f * t[1];
    out.push_back(v);
  }
}
}  // namespace

void Snowfall::Draw(float frameMs) {
  // The tables are set up first, because Update reads SinTable through SineIndex.
  InitTrigTables();
  Update(frameMs);
  // Update still runs when there are no flakes; in that case nothing is drawn and the vertex
  // buffer is left alone.
  if (count <= 0) return;
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  // Geometry already queued in the shared buffer is drawn now, before the device's texture, blend
  // and sampler states change under it.
  vb.Flush();
  LoadTextureByName("snow.dds", &texture_);
  D3DEngine& e = GetRenderDevice();
  if (texture_)
    texture_->Bind();
  else
    e.SetTexture(nullptr);
  e.SetNormalBlend();
  if (platform::Device* d = e.Device()) {
    // The triangle tips rely on clamp addressing, since their uv lies outside 0..1.
    d->SetSamplerState(0, platform::SamplerState::AddressU, platform::TADDRESS_CLAMP);
    d->SetSamplerState(0, platform::SamplerState::AddressV, platform::TADDRESS_CLAMP);
  }
  static std::vector<GVertex> triangles;  // kept between frames (one thread draws)
  // These are running offsets per flake: copy 0 has none, and copy 2 has the sum of the first two
  // steps, so copies spread further each time. This reads four entries of offsets.
  float dx[kMaxFlakes] = {}, dy[kMaxFlakes] = {};
  for (int copy = 0; copy < 5; ++copy) {
    triangles.clear();
    for (int i = 0; i < count; ++i) {
      if (copy > 0) {
        dx[i] += flakes[i].offsets[copy - 1][0];
        dy[i] += flakes[i].offsets[copy - 1][1];
      }
      // The flake and its copy half a screen across.
      AddFlakeTriangle(triangles, flakes[i].vertices[0], flakes[i].halfSize, dx[i], dy[i]);
      AddFlakeTriangle(triangles, flakes[i].vertices[4], flakes[i].halfSize, dx[i], dy[i]);
    }
    // One draw per copy, with two triangles per flake, so 2 * count triangles each.
    e.DrawVertices(platform::PrimitiveType::TriangleList, int(triangles.size() / 3), triangles.data(),
                   int(sizeof(GVertex)));
  }
  // Leaves the shared buffer's blend mode at 2, the same value TrackPass restores after drawing.
  vb.blendMode = 2;
}

bool SnowingScenario() {
  // False when there is no battle, no scenario, or an atmosphere other than snowing.
  return BattleExists() && GetBattle().scenario &&
         GetBattle().scenario->atmosphere == SIM_Scenario::ATMOSPHERE_SNOWING;
}

void DrawSnowLayer() {
  if (!SnowingScenario()) return;
  Snowfall& snow = Snowfall::Get();
  D3DEngine& e = GetRenderDevice();
  // A resize rescales count and rescatters every flake.
  if (snow.screenWidth != e.ScreenWidth() || snow.screenHeight != e.ScreenHeight())
    snow.Setup(e.ScreenWidth(), e.ScreenHeight());
  snow.Draw(WorldDetailFrameMs());
}

// ---- Voices ----

std::vector<GUI_BS_Voices*>& GUI_BS_Voices::Live() {
  // Never destroyed: voices held by other statics may still leave it at exit.
  static auto* live = new std::vector<GUI_BS_Voices*>();
  return *live;
}

float& GUI_BS_Voices::Cooldown() {
  // The cooldown starts already expired, so the first eligible voice can speak at once.
  // ResetVoiceCooldown makes the whole cooldown run again.
  static float cooldown = kVoiceCooldownMs;
  return cooldown;
}

// Every voice registers itself for VoicePass and leaves the list in its destructor, so destroying
// a voice is enough to stop it being visited.
GUI_BS_Voices::GUI_BS_Voices(SIM_BattleSquadron* s) : squadron(s) { Live().push_back(this); }

GUI_BS_Voices::~GUI_BS_Voices() {
  auto& live = Live();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void ResetVoiceCooldown() { GUI_BS_Voices::Cooldown() = 0.0f; }

int VoicePass(float frameMs, float zoom) {
  float& cooldown = GUI_BS_Voices::Cooldown();
  cooldown += frameMs;
  // The shared cooldown keeps counting even when nothing can speak. When zoomed below 1, nothing
  // speaks and no voice's own timer advances.
  if (cooldown < kVoiceCooldownMs || zoom < 1.0f) return 0;
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  const SIM_BattleArmy* first = BattleExists() ? GetBattle().playerArmy : nullptr;
  int spoken = 0;
  for (GUI_BS_Voices* v : GUI_BS_Voices::Live()) {
    SIM_BattleSquadron* s = v->squadron;
    // Squadrons that are missing, empty, or off screen by the map's test with 200 passed are
    // skipped, and their timers stand still.
    if (!s || s->members.empty() || map.IsOffScreen(s->x, s->y, 200.0f)) continue;
    if (!v->started) {
      v->started = true;
      // The list is chosen once: 0 (English voices) for the player's army, and 1 otherwise,
      // including a squadron with no army.
      v->voiceList = s->army && s->army == first ? 0 : 1;
    }
    v->elapsed += frameMs;
    // After one voice speaks the shared cooldown is 0, so with a positive kVoiceCooldownMs at most
    // one voice speaks per pass. The others still add frame time to their own timers.
    if (v->elapsed <= v->interval || cooldown < kVoiceCooldownMs) continue;
    if (SoundsExist()) {
      GUI_Sounds& sounds = GetSounds();
      const std::string name = sounds.NextCollectionName(
          v->voiceList == 0 ? GUI_Sounds::COLLECTION_ENGLISH_VOICES : GUI_Sounds::COLLECTION_GERMAN_VOICES);
      if (!name.empty()) sounds.PlaySound(name.c_str(), 2, 1.0f, false, 128.0f, s->x, s->y);
    }
    // Bigger squadrons speak more often: 4 members give 64000 / 4 = 16000 ms before the next line.
    // The timers reset even when no sounds exist or the collection returns no name.
    v->interval = 64000.0f / static_cast<float>(s->members.size());
    v->elapsed = 0.0f;
    cooldown = 0.0f;
    ++spoken;
  }
  return spoken;
}

namespace {
std::vector<std::unique_ptr<GUI_BS_Voices>>& BattleVoices() {
  static std::vector<std::unique_ptr<GUI_BS_Voices>> voices;
  return voices;
}
}  // namespace

// Rebuilds the owned voices to match the battle's squadrons. The cast filters out units that
// aren't squadrons, and with no battle every owned voice is destroyed.
void SyncBattleVoices() {
  auto& voices = BattleVoices();
  std::vector<SIM_BattleSquadron*> squads;
  if (BattleExists())
    for (SIM_BattleArmy* army : {GetBattle().playerArmy, GetBattle().opponentArmy})
      if (army)
        for (SIM_BattleUnit* u : army->squadrons)
          if (auto* s = dynamic_cast<SIM_BattleSquadron*>(u)) squads.push_back(s);
  // A squad that left the battle takes its voice with it.
  voices.erase(std::remove_if(voices.begin(), voices.end(),
                              [&](const std::unique_ptr<GUI_BS_Voices>& v) {
                                // Destroying the unique_ptr runs the destructor, which also drops
                                // the voice from Live().
                                return std::find(squads.begin(), squads.end(), v->squadron) == squads.end();
                              }),
               voices.end());
  for (SIM_BattleSquadron* s : squads) {
    const bool has = std::any_of(voices.begin(), voices.end(),
                                 [&](const std::unique_ptr<GUI_BS_Voices>& v) { return v->squadron == s; });
    // Each new squadron gets one voice here; its list and timers are set up on its first eligible
    // pass.
    if (!has) voices.push_back(std::make_unique<GUI_BS_Voices>(s));
  }
}

void StepBattleVoices() {
  // Sync runs first, so VoicePass never visits an owned voice whose squadron has left the battle.
  SyncBattleVoices();
  VoicePass(WorldDetailFrameMs(), GUI_BS_Map::Instance().zoom);
}
