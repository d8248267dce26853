/*
 * Heat particles are read from the heat-particle folder into one process-wide manager, which
 * rereads the files into the same records so that emitters keep valid pointers. Each particle
 * moves through stages from white hot to smoke, and each stage lasts its share of the particle's
 * life. An emitter keeps a fixed pool of particles, starts new ones in dead or oldest slots, and
 * draws smoke and soft flames in pass 1 and the hot stages in pass 0, the hot stages also into the
 * light map. Flamethrower jets emit along a line from a weapon's muzzle towards its aim. Ground
 * fires emit inside a radius, emit more slowly as they age, pass smoke on to drifting smoke and
 * report to the distortion hooks.
 */
#include "effects/HeatEmitters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "battle/BeamAndFlame.h"
#include "battlescreen/BattleMap.h"
#include "battlescreen/BattleSprites.h"
#include "effects/EffectsCommon.h"
#include "effects/LightMap.h"
#include "effects/ParticleSystem.h"
#include "effects/Smoke.h"
#include "engine/ErrorReporting.h"
#include "engine/Folders.h"
#include "engine/Log.h"
#include "engine/SettingsFile.h"
#include "engine/Singletons.h"
#include "engine/Sprites.h"
#include "engine/Textures.h"
#include "simdata/Options.h"

namespace {
constexpr float kPi = 3.14159265f;
// These suffixes are appended to the stage keys in stage order, so the white-hot duration key is
// Duration_White.
const char* const kSuffix[HS_COUNT] = {"White", "Yellow", "Red", "Flames", "Soft", "Smoke"};
// A particle lives at least this long: a zero lifetime never divides by zero.
constexpr float kMinLifetime = 1.0f;
// A ground fire offers at most one smoke particle to drifting smoke per 750 ms.
constexpr float kHandOverMs = 750.0f;

struct FlameJet {
  // weapon is cleared when the burst ends, which lets the jet be reused once its flame is no
  // longer active.
  SIM_FlamethrowerComponent* weapon = nullptr;  // not owned; null once the burst ended
  std::unique_ptr<GUI_BS_Flamethrower> flame;
};

// These globals live in a function-local static. A singleton reset clears only the jets, so the
// ground list and the hooks survive it.
struct HeatGlobals {
  std::vector<GUI_BS_GroundEmitter*> groundEmitters;
  DistortionRegisterHook distortion = nullptr;
  DistortionRegisterHook distortionForget = nullptr;
  std::vector<FlameJet> jets;  // kFlameJets, built on first use
};
HeatGlobals& Globals() {
  static HeatGlobals g;
  // The comma expression registers the reset exactly once, on the first call.
  static bool registered = (RegisterSingletonReset([] { g.jets.clear(); }), true);
  (void)registered;
  return g;
}

// Only the start point comes from the muzzle, from the barrel that fired. Callers take the end
// point from the weapon's aim.
void FlameEnds(const SIM_FlamethrowerComponent& w, float* x0, float* y0) {
  w.MuzzlePosition(w.firedBarrel, x0, y0);
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The texture is an 8 by 8 atlas, and cells outside 0 to 63 are clamped. For example, cell 34 is
// column 2, row 4, which gives u 0.25 and v 0.5. The corners are set in the order top left, top
// right, bottom left, bottom right, as Update builds them.
void CellUV(int cell, GVertex* q) {
  cell = std::clamp(cell, 0, 63);
  const float cu = static_cast<float>(cell % 8) * 0.125f;
  const float cv = static_cast<float>(cell / 8) * 0.125f;
  q[0].u = cu, q[0].v = cv;
  q[1].u = cu + 0.125f, q[1].v = cv;
  q[2].u = cu, q[2].v = cv + 0.125f;
  q[3].u = cu + 0.125f, q[3].v = cv + 0.125f;
}

// Both emitters floor the interval at kMinCreationInterval, so a zero or negative interval from a
// file still gives a positive step.
float EffectiveInterval(float interval) { return std::max(interval, kMinCreationInterval); }

// Where the stage images of the pass being drawn go.
struct HeatSink {
  // The default sink queues to the screen. The light-map sink adds light to the texture.
  CLoadedTexture* texture = nullptr;
  bool lightmap = false;
};
}  // namespace

// ---- Configurations ----

bool GUI_BS_HPConfig::Read(GUI_BS_HPConfig* c, const std::string& path) {
  // A failed load still fills every field with its default and records the path, but returns
  // false. The manager ignores that result.
  if (!c) return false;
  SettingsFile s;
  const bool ok = s.Load("config", path);
  if (!ok) LogErrorF("Heat particle config %s could not be read", path.c_str());
  c->path = path;
  c->name = s.GetString("name");
  c->MinSize = s.GetFloat("MinSize", 0.0f);
  c->MaxSize = s.GetFloat("MaxSize", 0.0f);
  c->SpinSpeed = s.GetFloat("SpinSpeed", 0.0f);
  c->CreationInterval = s.GetFloat("CreationInterval", 0.0f);
  c->BaseSpeed = s.GetFloat("BaseSpeed", 0.0f);
  c->Lifetime = s.GetFloat("Lifetime", 0.0f);
  c->AlphaFalloff = s.GetFloat("AlphaFalloff", 0.0f);
  c->MinAngle = s.GetFloat("MinAngle", 0.0f);
  c->MaxAngle = s.GetFloat("MaxAngle", 0.0f);
  c->OscillationIntensity = s.GetFloat("OscillationIntensity", 0.0f);
  c->OscillationInterval = s.GetFloat("OscillationInterval", 0.0f);
  float sum = 0.0f;
  for (int i = 0; i < HS_COUNT; ++i) {
    const std::string suffix = kSuffix[i];
    // Negative durations count as zero.
    c->duration[i] = std::max(0.0f, s.GetFloat("Duration_" + suffix, 0.0f));
    c->sizeGrowth[i] = s.GetFloat("SizeGrowth_" + suffix, 0.0f);
    c->speedFalloff[i] = s.GetFloat("Speed_Falloff_" + suffix, 0.0f);
    sum += c->duration[i];
  }
  // All durations zero would divide by zero: each look then takes a sixth of the life.
  for (float& d : c->duration) d = sum > 0.0f ? d / sum : 1.0f / HS_COUNT;
  // The bad value is only logged here and is kept as read. EffectiveInterval applies the floor
  // when particles are emitted.
  if (c->CreationInterval <= 0.0f)
    LogErrorF("Heat particle config %s: CreationInterval %.4f treated as %.1f ms", path.c_str(),
              c->CreationInterval, kMinCreationInterval);
  return ok;
}

bool GUI_BS_HPConfig::Write(const GUI_BS_HPConfig& c, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wt");
  if (!f) {
    LogErrorF("Heat particle config %s could not be written", path.c_str());
    return false;
  }
  // The name goes under a [config] section. Values follow in a fixed order, with four decimals
  // each.
  std::fprintf(f, "[config]\nname = %s\n", c.name.c_str());
  const std::pair<const char*, float> keys[] = {
      {"MinSize", c.MinSize},
      {"MaxSize", c.MaxSize},
      {"CreationInterval", c.CreationInterval},
      {"Lifetime", c.Lifetime},
      {"SpinSpeed", c.SpinSpeed},
      {"BaseSpeed", c.BaseSpeed},
      {"AlphaFalloff", c.AlphaFalloff},
      {"MinAngle", c.MinAngle},
      {"MaxAngle", c.MaxAngle},
      {"OscillationIntensity", c.OscillationIntensity},
      {"OscillationInterval", c.OscillationInterval},
  };
  for (const auto& k : keys) std::fprintf(f, "%s = %.4f\n", k.first, k.second);
  for (int i = 0; i < HS_COUNT; ++i) std::fprintf(f, "Duration_%s = %.4f\n", kSuffix[i], c.duration[i]);
  for (int i = 0; i < HS_COUNT; ++i) std::fprintf(f, "SizeGrowth_%s = %.4f\n", kSuffix[i], c.sizeGrowth[i]);
  for (int i = 0; i < HS_COUNT; ++i)
    std::fprintf(f, "Speed_Falloff_%s = %.4f\n", kSuffix[i], c.speedFalloff[i]);
  // A failed flush at close is reported as a failed write.
  return std::fclose(f) == 0;
}

GUI_BS_HPConfigManager& GUI_BS_HPConfigManager::Instance() { return ProcessWide<GUI_BS_HPConfigManager>(); }

// The folder is read as soon as the manager is first built.
GUI_BS_HPConfigManager::GUI_BS_HPConfigManager() { Reload(); }
GUI_BS_HPConfigManager::~GUI_BS_HPConfigManager() = default;

// Records are matched by path, and a file that has disappeared keeps its old record. The
// generation counter rises by one on every call.
void GUI_BS_HPConfigManager::Reload() {
  // Read in place: emitters and the muzzle-flash pool keep pointing at live records.
  for (const std::string& file : ListFiles("data/heatparticles/*.txt")) {
    const std::string path = "data/heatparticles/" + file;
    GUI_BS_HPConfig* c = nullptr;
    for (auto& existing : configs)
      if (existing->path == path) c = existing.get();
    if (!c) {
      configs.push_back(std::make_unique<GUI_BS_HPConfig>());
      c = configs.back().get();
    }
    GUI_BS_HPConfig::Read(c, path);
  }
  ++generation;
}

GUI_BS_HPConfig* GUI_BS_HPConfigManager::Find(const std::string& name) {
  // If two files share a name, the record loaded first wins.
  for (auto& c : configs)
    if (c->name == name) return c.get();
  LogErrorF("GUI_BS_HeatParticle: Failed to find heat particle config [%s]", name.c_str());
  return nullptr;
}

GUI_BS_HPConfig* GUI_BS_HPConfigManager::FindByFile(const std::string& path) {
  for (auto& c : configs)
    if (c->path == path) return c.get();
  LogErrorF("GUI_BS_HeatParticle: Failed to find heat particle config [%s]", path.c_str());
  return nullptr;
}

// ---- Particles ----

void GUI_BS_HeatParticle::BindConfig(const GUI_BS_HPConfig* c) {
  config = c;
  // The fade starts at AlphaFalloff scaled by 0.75 plus 0.75 times a random factor. With no config
  // it is 1, which Update treats as no fade.
  fadeStart = c ? (EffectsRandomFloat() * 0.75f + 0.75f) * c->AlphaFalloff : 1.0f;
}

// The three hottest stages use fixed cells in row 4 of the atlas. Flames and soft flames share one
// random cell, and smoke has its own, both picked in Start.
int GUI_BS_HeatParticle::StageCell(int s) const {
  switch (s) {
    case HS_WHITE:
      return 32;
    case HS_YELLOW:
      return 33;
    case HS_RED:
      return 34;
    case HS_FLAMES:
    case HS_SOFT:
      return flameCell;
    default:
      return smokeCell;
  }
}

void GUI_BS_HeatParticle::Start(float a, float sz, float dx, float dy, float life, float px, float py) {
  // The heading a is in radians. Since x moves by sin(a) and y by -cos(a), a heading of 0 moves
  // straight up the screen.
  if (!config) return;
  age = 0.0f;
  alive = true;
  handedOver = false;
  heading = a;
  size = sz;
  driftX = dx;
  driftY = dy;
  lifetime = std::max(life, kMinLifetime);
  x = px;
  y = py;
  oscillationInterval = config->OscillationInterval;
  oscillationPhase = oscillationInterval > 0.0f ? EffectsRandomRange(0.0f, oscillationInterval) : 0.0f;
  oscillationTimer = 0;
  velocityX = std::sin(a) * config->BaseSpeed;
  velocityY = -std::cos(a) * config->BaseSpeed;
  if (oscillationInterval > 0.0f) {
    oscillationTimer = 1000;  // the wobble's first direction at once
    Wobble(0.0f);
  }
  stage = HS_WHITE;
  stageTimer = 0.0f;
  // A stage lasts its fraction of the life, plus or minus 30 ms. For example, a duration of 0.25
  // and a life of 2000 give 470 to 530 ms, and never less than 1 ms.
  stageLength =
      std::max(config->duration[HS_WHITE] * lifetime + EffectsRandomRange(-30.0f, 30.0f), kMinLifetime);
  stageProgress = 0.0f;
  flameCell = EffectsRandomInt(4);
  smokeCell = 8 + EffectsRandomInt(12);
  spin = EffectsRandomRange(-config->SpinSpeed, config->SpinSpeed);
  visible = true;
  lifeAlpha = 1.0f;
}

// When more than 160 ms have passed since the last turn, the direction is set to the heading plus
// a sine swing of up to Intensity * 360 degrees. For example, an intensity of 0.1 swings by up to
// ±36 degrees. The phase wraps by one interval.
void GUI_BS_HeatParticle::Wobble(float frameMs) {
  if (!config || oscillationInterval <= 0.0f) return;
  oscillationPhase += frameMs;
  oscillationTimer = static_cast<int>(static_cast<float>(oscillationTimer) + frameMs);
  if (oscillationTimer > 160) {
    oscillationTimer = 0;
    float deg = config->OscillationIntensity * 360.0f *
                    std::sin(2.0f * kPi * oscillationPhase / oscillationInterval) +
                heading * 180.0f / kPi;
    deg = std::fmod(deg, 360.0f);
    if (deg < 0.0f) deg += 360.0f;
    const int d = static_cast<int>(deg) % 360;
    velocityX = TableSin(d) * config->BaseSpeed;
    velocityY = -TableCos(d) * config->BaseSpeed;
  }
  if (oscillationPhase > oscillationInterval) oscillationPhase -= oscillationInterval;
}

bool GUI_BS_HeatParticle::Update(float frameMs) {
  if (!alive || !config) return false;
  // p is taken before the particle ages. The frame that ends a particle still moves it, and the
  // call returns false.
  const float p = age / lifetime;
  if (p >= 1.0f) alive = false;
  // A fade that starts at or after the end of life would divide by zero or brighten.
  lifeAlpha = fadeStart < 1.0f ? 1.0f - (p - fadeStart) / (1.0f - fadeStart) : 1.0f;
  visible = InMapView(x, y, size);
  Wobble(frameMs);
  size += config->sizeGrowth[stage] * frameMs;
  if (config->speedFalloff[stage] != 0.0f) {
    // For example, a falloff of 0.001 over a 16 ms frame keeps 98.4% of the speed.
    const float keep = 1.0f - config->speedFalloff[stage] * frameMs;
    velocityX *= keep;
    velocityY *= keep;
  }
  x += velocityX * frameMs;
  y += velocityY * frameMs;
  // The drift grows with the particle's age: it is zero at birth and full at the end of life.
  x += driftX * frameMs * p;
  y += driftY * frameMs * p;
  age += frameMs;
  stageTimer += frameMs;
  // The stage advances by at most one per frame and stops at smoke. The leftover time is dropped.
  if (stageTimer > stageLength && stage < HS_SMOKE) {
    ++stage;
    stageLength =
        std::max(config->duration[stage] * lifetime + EffectsRandomRange(-30.0f, 30.0f), kMinLifetime);
    stageTimer = 0.0f;
  }
  // Hidden particles keep their old corners and progress until they are visible again.
  if (visible) {
    stageProgress = Clamp01(stageTimer / stageLength);
    angle += spin * frameMs;
    angle = std::fmod(angle, 360.0f);
    if (angle < 0.0f) angle += 360.0f;
    const int d = static_cast<int>(angle) % 360;
    // The square is rotated by angle, in degrees, about its centre, and size is half its side.
    const float A = size * TableCos(d), B = size * TableSin(d);
    v[0].x = x - A + B, v[0].y = y - A - B;
    v[1].x = x + A + B, v[1].y = y - A + B;
    v[2].x = x - A - B, v[2].y = y + A - B;
    v[3].x = x + A - B, v[3].y = y + A + B;
  }
  return alive;
}

namespace {
void QueueStage(const GUI_BS_HeatParticle& p, int pass, int st, float weight, const HeatSink& sink) {
  const bool hot = st <= HS_FLAMES;
  // Pass 0 draws the stages up to and including flames. Pass 1 draws soft flames and smoke.
  if ((pass == 0) != hot) return;
  const float a = Clamp01(p.lifeAlpha * Clamp01(weight));
  if (a <= 0.0f) return;
  GVertex q[4];
  for (int i = 0; i < 4; ++i) {
    q[i] = p.v[i];
    q[i].colour = WhiteAlpha(a);
    q[i].z = 0.0f;
    q[i].rhw = 1.0f;
  }
  CellUV(p.StageCell(st), q);
  // The hot stages add their light and the smoke is blended over: either way a texel
  // moves a pixel by no more than its alpha times the quad's, so both are cut alike.
  if (sink.lightmap)
    LightmapQueueAdditive(sink.texture, q, 4, true);
  else
    QueueWorldPuff(q);
}

// The first and last 30% of a stage cross-fade with its neighbours. For example, at progress 0.85,
// c is 0.25, so the stage draws at 0.75 s and the next at 0.25 s. At 0.15 the previous stage draws
// at 0.25 s and the current at 0.75 s.
void DrawParticle(const GUI_BS_HeatParticle& p, int pass, float s, const HeatSink& sink) {
  if (!p.visible || !p.alive) return;
  const float pr = p.stageProgress;
  if (p.stage == HS_SMOKE) {
    // Smoke has no next stage, so over its first 30% it only fades in, from half weight to full.
    QueueStage(p, pass, HS_SMOKE, pr < 0.3f ? s * (0.5f + pr / 0.3f * 0.5f) : s, sink);
  } else if (pr > 0.7f) {
    const float c = (pr - 0.7f) / 0.3f * 0.5f;
    QueueStage(p, pass, p.stage, s * (1.0f - c), sink);
    QueueStage(p, pass, p.stage + 1, s * c, sink);
  } else if (pr < 0.3f) {
    const float c = pr / 0.3f;
    if (p.stage > 0) QueueStage(p, pass, p.stage - 1, s * (1.0f - c) * 0.5f, sink);
    QueueStage(p, pass, p.stage, s * (0.5f + 0.5f * c), sink);
  } else {
    QueueStage(p, pass, p.stage, s, sink);
  }
}
}  // namespace

void GUI_BS_HeatParticle::Draw(int pass, float s) const {
  // A single particle always draws to the screen, never into the light map.
  HeatSink sink;
  DrawParticle(*this, pass, s, sink);
}

// ---- Emitters ----

GUI_BS_HeatEmitter::GUI_BS_HeatEmitter() { texture = FindOrLoadTexture("particles.dds"); }
GUI_BS_HeatEmitter::~GUI_BS_HeatEmitter() = default;

// Every pooled particle is rebound, which also rerolls its fade start. A name that is not found
// stops the emitter.
bool GUI_BS_HeatEmitter::SetConfig(const std::string& name) {
  config = GUI_BS_HPConfigManager::Instance().Find(name);
  for (GUI_BS_HeatParticle& p : particles) p.BindConfig(config);
  if (!config) {
    active = false;
    emitting = false;
  }
  return config != nullptr;
}

// The first dead slot is used. If none is dead, the oldest particle is replaced. highestUsed keeps
// the loops to slots that have been handed out since Start.
GUI_BS_HeatParticle& GUI_BS_HeatEmitter::NextParticle() {
  int pick = -1;
  for (int i = 0; i < kParticles; ++i)
    if (!particles[size_t(i)].alive) {
      pick = i;
      break;
    }
  if (pick < 0) {
    // Every particle burns: the oldest makes way.
    pick = 0;
    for (int i = 1; i < kParticles; ++i)
      if (particles[size_t(i)].age > particles[size_t(pick)].age) pick = i;
  }
  highestUsed = std::max(highestUsed, pick);
  return particles[size_t(pick)];
}

void GUI_BS_HeatEmitter::Update(float frameMs) {
  if (!active) return;
  if (emitting && config) Emit(frameMs);
  liveCount = 0;
  // The bounds start inverted, so they grow only around particles that survive this frame.
  boundsLeft = 100000.0f, boundsTop = 100000.0f, boundsRight = -100.0f, boundsBottom = -100.0f;
  for (int i = 0; i <= highestUsed && i < kParticles; ++i) {
    GUI_BS_HeatParticle& p = particles[size_t(i)];
    if (!p.alive) continue;
    if (p.Update(frameMs)) {
      ++liveCount;
      boundsLeft = std::min(boundsLeft, p.x - p.size);
      boundsTop = std::min(boundsTop, p.y - p.size);
      boundsRight = std::max(boundsRight, p.x + p.size);
      boundsBottom = std::max(boundsBottom, p.y + p.size);
    }
  }
  // The emitter stops only when it has no live particles and has stopped emitting.
  if (liveCount == 0 && !emitting) active = false;
}

void GUI_BS_HeatEmitter::DrawPass(int pass) {
  if (!texture) return;
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  // The camera transform is set here only if the caller has not set one, and is cleared again
  // afterwards.
  const bool ownTransform = !vb.transform;
  if (ownTransform) SetCameraTransform(GUI_BS_Map::Instance());
  BatchBegin(texture, pass == 0 ? 1 : 0);
  HeatSink screen;
  for (int i = 0; i <= highestUsed && i < kParticles; ++i)
    DrawParticle(particles[size_t(i)], pass, intensity, screen);
  // In pass 0 the same hot stages are queued again into the light map when it is enabled.
  if (pass == 0 && LightmapEnabled()) {
    HeatSink lm{texture, true};
    for (int i = 0; i <= highestUsed && i < kParticles; ++i)
      DrawParticle(particles[size_t(i)], 0, intensity, lm);
  }
  if (ownTransform) ClearCameraTransform();
}

void GUI_BS_HeatEmitter::Draw() {
  if (!active || liveCount <= 0) return;
  // Smoke and soft flames are drawn before the hot stages, so the hot stages appear over the
  // smoke.
  DrawPass(1);
  DrawPass(0);
}

void GUI_BS_HeatEmitter::Start(float x0, float y0, float x1, float y1) {
  (void)x0, (void)y0, (void)x1, (void)y1;
  age = 0.0f;
  active = config != nullptr;
  accumulator = 0.0f;
  emitting = config != nullptr;
  highestUsed = 0;
}

// ---- Flamethrower ----

GUI_BS_Flamethrower::GUI_BS_Flamethrower() {
  // The jet stays inactive until StartFlame runs.
  SetConfig("flamethrower");
  active = false;
  emitting = false;
}

void GUI_BS_Flamethrower::SetEnds(float ax, float ay, float bx, float by) {
  x0 = ax, y0 = ay, x1 = bx, y1 = by;
  length = std::hypot(bx - ax, by - ay);
  // The angle is measured clockwise from screen up. For example, aiming straight up gives 0, and
  // aiming right gives pi/2.
  directionRad = std::atan2(bx - ax, -(by - ay));
  directionDeg = directionRad * 180.0f / kPi;
}

void GUI_BS_Flamethrower::StartFlame(float ax, float ay, float bx, float by) {
  Start(ax, ay, bx, by);
  SetEnds(ax, ay, bx, by);
  // Particles live as long as BaseSpeed takes to cover the length. For example, a length of 300 at
  // 0.5 gives 600 ms. With no speed the life falls back to 1 ms.
  reachTime = config && config->BaseSpeed > 0.0f ? length / config->BaseSpeed : kMinLifetime;
}

void GUI_BS_Flamethrower::Draw() {
  const float frameMs = EffectsFrameMs();
  age += frameMs;
  if (active) Update(frameMs);
  GUI_BS_HeatEmitter::Draw();
}

void GUI_BS_Flamethrower::Emit(float frameMs) {
  accumulator += frameMs;
  const float interval = EffectiveInterval(config->CreationInterval);
  int budget = kParticles;
  // Each frame starts at most kParticles particles. If the budget runs out, the remaining backlog
  // is dropped.
  while (accumulator > interval && budget-- > 0) {
    accumulator -= interval;
    // Spawn points reach up to 20% of the length and ramp in over the first 50 ms. At age 25 they
    // reach only up to 10% of the length.
    const float r = Clamp01(age / 50.0f);
    const float along = EffectsRandomFloat() * length * r * 0.2f;
    const float sx = x0 + std::sin(directionRad) * along;
    const float sy = y0 - std::cos(directionRad) * along;
    const float size = EffectsRandomRange(config->MinSize, config->MaxSize);
    // The drift points within ±90 degrees of the jet, at one eighth of its speed.
    const float driftDir = directionRad + EffectsRandomRange(-kPi / 2.0f, kPi / 2.0f);
    const float drift = config->BaseSpeed / 8.0f;
    GUI_BS_HeatParticle& p = NextParticle();
    p.Start(directionRad, size, std::sin(driftDir) * drift, -std::cos(driftDir) * drift, reachTime, sx, sy);
  }
  if (budget <= 0) accumulator = 0.0f;
}

// ---- Burning ground ----

GUI_BS_GroundHeatEmitter::GUI_BS_GroundHeatEmitter(float r, float l, const std::string& configName, float cx,
                                                   float cy)
    : radius(r), life(l), centreX(cx), centreY(cy) {
  SetConfig(configName);
}

void GUI_BS_GroundHeatEmitter::Emit(float frameMs) {
  if (emissionRate <= 0.0f) return;
  accumulator += frameMs;
  // The interval grows with the fraction of life used. For example, with CreationInterval 20 and
  // rate 1 it is 20 ms at start, 70 ms halfway and 120 ms at the end. A life of 0 or less keeps it
  // at 20.
  const float q = life > 0.0f ? Clamp01(age / life) : 0.0f;
  const float interval = EffectiveInterval((5.0f * q + 1.0f) * config->CreationInterval / emissionRate);
  int budget = kParticles;
  while (accumulator > interval && budget-- > 0) {
    accumulator -= interval;
    const float headingDeg = EffectsRandomRange(config->MinAngle, config->MaxAngle);
    const float a = headingDeg * kPi / 180.0f;
    const float size = EffectsRandomRange(config->MinSize, config->MaxSize);
    // Every ground particle drifts towards 310 degrees, at a quarter of BaseSpeed.
    const float wind = 310.0f * kPi / 180.0f;
    const float drift = config->BaseSpeed / 4.0f;
    const float dist = EffectsRandomFloat() * radius;
    GUI_BS_HeatParticle& p = NextParticle();
    p.Start(a, size, std::sin(wind) * drift, -std::cos(wind) * drift, config->Lifetime,
            centreX + std::sin(a) * dist, centreY - std::cos(a) * dist);
  }
  if (budget <= 0) accumulator = 0.0f;
}

void GUI_BS_GroundHeatEmitter::DrawForPass(int pass) {
  const float frameMs = EffectsFrameMs();
  // Only pass 0 advances the fire, so it ages once per frame. Pass 1 draws only if pass 0 found it
  // on screen.
  if (pass == 0) {
    age += frameMs;
    // A life of -1 or less never stops emitting on its own.
    if (life > -1.0f && age > life) emitting = false;
    if (active) Update(frameMs);
    const GUI_BS_Map& map = GUI_BS_Map::Instance();
    visible = liveCount > 0 && boundsRight >= map.viewLeft && boundsLeft <= map.viewRight &&
              boundsBottom >= map.viewTop && boundsTop <= map.viewBottom;
    if (visible) DrawPass(0);
    if (SIM_Options::Get().IsOn("DRIFTINGSMOKE")) {
      handOverTimer += frameMs;
      if (handOverTimer > kHandOverMs) {
        handOverTimer = 0.0f;
        // Smoke is handed over only while the frame ratio is above 0.75. Each offer passes on one
        // particle that is between 20% and 35% through its smoke stage.
        if (EffectsFrameRatio() > 0.75f) {
          for (int i = 0; i <= highestUsed && i < kParticles; ++i) {
            GUI_BS_HeatParticle& p = particles[size_t(i)];
            if (p.alive && !p.handedOver && p.stage == HS_SMOKE && p.stageProgress > 0.2f &&
                p.stageProgress < 0.35f) {
              p.handedOver = true;
              GUI_BS_DriftingSmoke::Instance().AddFromParticle(p,
                                                               config ? config->sizeGrowth[HS_SMOKE] : 0.0f);
              break;
            }
          }
        }
      }
    }
  } else if (visible) {
    DrawPass(1);
  }
}

GUI_BS_GroundEmitter::GUI_BS_GroundEmitter(float radius, float life, const std::string& configName, float x,
                                           float y)
    : heat(std::make_unique<GUI_BS_GroundHeatEmitter>(radius, life, configName, x, y)) {
  layer = 2;
  // About half of all fires can be put out by GroundFireExtinguish.
  extinguishable = EffectsRandomChance(0.5f);
  haze = NewParticleEmmiter("ground_emit_heathaze", x, y, 0.0f, 0.0f);
  // The emitter registers itself for extinguishing and lookup. The destructor removes it from the
  // list.
  Globals().groundEmitters.push_back(this);
}

GUI_BS_GroundEmitter::~GUI_BS_GroundEmitter() {
  // A fire that burns out is deleted in the frame it queued its haze: the distortion
  // pass must not reach it afterwards.
  if (Globals().distortionForget) Globals().distortionForget(this);
  delete haze;
  auto& l = Globals().groundEmitters;
  l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

void GUI_BS_GroundEmitter::Draw() {
  // The fade becomes the intensity that scales every stage weight.
  if (!UpdateFade()) return;
  heat->intensity = fade;
  // Layer 1 draws pass 1, and every other layer draws pass 0.
  const int pass = GUI_BS_EffectsManager::Instance().currentLayer == 1 ? 1 : 0;
  heat->DrawForPass(pass);
  if (pass == 0) {
    // The haze only bends the picture: it runs hidden and the distortion draws it.
    if (haze) haze->UpdateHidden();
    if (Globals().distortion) Globals().distortion(this);
  }
}

// A fire is finished once it has stopped emitting and its last particle has died.
bool GUI_BS_GroundEmitter::IsFinished() { return !heat->active; }

std::vector<GUI_BS_GroundEmitter*>& GroundEmitterList() { return Globals().groundEmitters; }

// Putting out a fire only stops its emission, so the particles already alive burn out on their
// own.
void GroundFireExtinguish(float radius, float x, float y) {
  for (GUI_BS_GroundEmitter* g : Globals().groundEmitters)
    if (g->extinguishable && std::hypot(g->heat->centreX - x, g->heat->centreY - y) < radius)
      g->heat->emitting = false;
}

void SetDistortionRegisterHook(DistortionRegisterHook hook) { Globals().distortion = hook; }
void SetDistortionForgetHook(DistortionRegisterHook hook) { Globals().distortionForget = hook; }

// ---- Flamethrower jets ----

void FlameBurstChanged(SIM_FlamethrowerComponent* weapon, bool burning) {
  // An end of burst frees the weapon's jet, and a repeated start for a burning weapon does
  // nothing. The pool of kFlameJets is built on the first start. A new burst takes the first jet
  // that is neither held nor still active, and gets no flame when every jet is busy.
  if (!weapon) return;
  HeatGlobals& g = Globals();
  for (FlameJet& j : g.jets)
    if (j.weapon == weapon) {
      if (!burning) {
        j.weapon = nullptr;  // the jet burns out on its own
        j.flame->emitting = false;
      }
      return;
    }
  if (!burning) return;
  if (g.jets.empty()) {
    g.jets.resize(kFlameJets);
    for (FlameJet& j : g.jets) j.flame = std::make_unique<GUI_BS_Flamethrower>();
  }
  for (FlameJet& j : g.jets)
    if (!j.weapon && !j.flame->active) {
      if (!j.flame->config) return;  // no "flamethrower" config: nothing to draw
      float x0 = 0.0f, y0 = 0.0f;
      FlameEnds(*weapon, &x0, &y0);
      j.weapon = weapon;
      j.flame->StartFlame(x0, y0, weapon->aimX, weapon->aimY);
      return;
    }
}

void FlamethrowersDraw() {
  // Held jets follow the muzzle and aim every frame. Released jets keep their last ends while they
  // burn out.
  for (FlameJet& j : Globals().jets) {
    if (j.weapon) {
      float x0 = 0.0f, y0 = 0.0f;
      FlameEnds(*j.weapon, &x0, &y0);
      j.flame->SetEnds(x0, y0, j.weapon->aimX, j.weapon->aimY);
    }
    if (j.flame->active) j.flame->Draw();
  }
}

void FlamethrowersClear() {
  // This kills every jet and particle at once. The pool is kept for reuse.
  for (FlameJet& j : Globals().jets) {
    j.weapon = nullptr;
    j.flame->active = false;
    j.flame->emitting = false;
    for (GUI_BS_HeatParticle& p : j.flame->particles) p.alive = false;
  }
}
