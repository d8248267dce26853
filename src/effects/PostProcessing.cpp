#include "effects/PostProcessing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "battle/Battle.h"
#include "battlescreen/BattleFrame.h"
#include "battlescreen/BattleMap.h"
#include "effects/EffectsCommon.h"
#include "effects/LightMap.h"
#include "engine/D3DEngine.h"
#include "engine/ErrorReporting.h"
#include "engine/Log.h"
#include "engine/RenderTargetMaker.h"
#include "engine/ShaderEffects.h"
#include "engine/Singletons.h"
#include "engine/Textures.h"
#include "engine/VertexBuffer.h"
#include "simdata/Options.h"
#include "simdata/Scenario.h"

namespace {
// A quad over the target rectangle (left, top) to (right, bottom), at exact pixels and
// sampling the same rectangle of a target tw x th pixels in size.
void TargetQuad(GVertex quad[4], float l, float t, float r, float b, float tw, float th) {
  const float xs[4] = {l, r, l, r}, ys[4] = {t, t, b, b};
  for (int i = 0; i < 4; ++i) {
    quad[i].x = xs[i] - 0.5f;
    quad[i].y = ys[i] - 0.5f;
    quad[i].z = 0.0f;
    quad[i].rhw = 1.0f;
    quad[i].colour = 0xFFFFFFFFu;
    quad[i].u = xs[i] / tw;
    quad[i].v = ys[i] / th;
  }
}

// A pass's record in the frame's trace: its draws, pixels, triangles and copies between
// targets, and its milliseconds (the renderer's work for it as well when the trace waits
// for each layer to be drawn).
class PassTrace {
 public:
  PassTrace() {
    const BattleFrameTrace& trace = GetBattleFrameTrace();
    d_ = GetRenderDevice().Device();
    if (!trace.enabled || !d_) return;
    on_ = true;
    if (trace.finishEachLayer) Finish();
    before_ = d_->Counters();
    started_ = std::chrono::steady_clock::now();
  }
  // Records what was drawn since it was made (or last recorded) under the name, its parts
  // joined (only while the trace is on: a frame untraced makes no name).
  void Record(const char* name, const char* more = "", const char* evenMore = "") {
    BattleFrameTrace& trace = GetBattleFrameTrace();
    if (!on_) return;
    if (trace.finishEachLayer) Finish();
    const platform::FrameCounters after = d_->Counters();
    const auto now = std::chrono::steady_clock::now();
    BattleFrameTrace::Entry entry;
    entry.name = std::string(name) + more + evenMore;
    entry.draws = after.draws - before_.draws;
    entry.pixels = after.PixelsTouched() - before_.PixelsTouched();
    entry.triangles = after.triangles - before_.triangles;
    entry.clearedPixels = after.clearedPixels - before_.clearedPixels;
    entry.copies = after.copies - before_.copies;
    entry.ms = std::chrono::duration<double, std::milli>(now - started_).count();
    trace.entries.push_back(std::move(entry));
    before_ = after;
    started_ = now;
  }

 private:
  void Finish() {
    GetGlobalVertexBuffer().Flush();
    d_->Finish();
  }
  platform::Device* d_ = nullptr;
  bool on_ = false;
  platform::FrameCounters before_;
  std::chrono::steady_clock::time_point started_;
};

constexpr float kPi = 3.14159265f;
constexpr float kNoiseStepMs = 64.0f;
constexpr float kPulseMs = 600.0f;
constexpr float kScanMs = 2000.0f;

const char* const kOpNames[] = {"clear offscreen1",
                                "target offscreen2",
                                "bind offscreen1",
                                "bind offscreen2",
                                "light-map composite",
                                "night vision",
                                "target back buffer",
                                "motion blur",
                                "copy",
                                "clear",
                                "static noise",
                                "distortion"};
// The operations that touch pixels (the others only switch targets and textures).
bool OpDrawsPass(int op) {
  return op == PP_CLEAR_OFFSCREEN1 || op == PP_COMPOSITE_LIGHTMAP || op == PP_NIGHT_VISION ||
         op == PP_MOTION_BLUR || op == PP_COPY || op == PP_CLEAR || op == PP_STATIC_NOISE ||
         op == PP_DISTORTION;
}

DistortionPendingQuery& DistortionQuery() {
  static DistortionPendingQuery q = nullptr;
  return q;
}
DistortionBoxQuery& DistortionBox() {
  static DistortionBoxQuery q = nullptr;
  return q;
}
DistortionBendQuery& DistortionBend() {
  static DistortionBendQuery q = nullptr;
  return q;
}
DistortionBendTrianglesQuery& DistortionBendTriangles() {
  static DistortionBendTrianglesQuery q = nullptr;
  return q;
}
// The bend moves where a pixel reads the scene by at most half the offsets' range
// (mid-grey to black or white) times 0.04 of the scene's size (distortion.fx); read
// point-sampled from its centre, that lands at most this many texels away.
int DistortionReach(int sceneSize) { return int(std::floor(kMostSceneBend * float(sceneSize) + 0.5f)); }
bool DesertBattle() {
  const SIM_Scenario* s = BattleExists() ? GetBattle().scenario : nullptr;
  return s && s->atmosphere == SIM_Scenario::ATMOSPHERE_DESERT;
}

platform::Texture* TargetTexture(const char* name) {
  GTexture9* t = GetRenderDevice().FindNamedTexture(name);
  return t ? t->Get() : nullptr;
}

// The ground hides the whole scene target: its screen part is all the world is drawn
// into, and it has no part beyond the screen that a pass could sample.
bool GroundCoversScene() {
  const D3DEngine& e = GetRenderDevice();
  const platform::Texture* scene = TargetTexture("rt_offscreen1");
  return scene && scene->Width() == e.ScreenWidth() && scene->Height() == e.ScreenHeight() &&
         GUI_BS_Map::Instance().GroundCoversScreen();
}

void SetStage0Colour(uint32_t op, uint32_t arg1) {
  platform::Device* d = GetRenderDevice().Device();
  if (!d) return;
  d->SetTextureStageState(0, platform::StageState::ColorOp, op);
  d->SetTextureStageState(0, platform::StageState::ColorArg1, arg1);
  d->SetTextureStageState(0, platform::StageState::ColorArg2, platform::TA_DIFFUSE);
}
}  // namespace

GUI_BS_PostProcessor& GUI_BS_PostProcessor::Instance() { return ProcessWide<GUI_BS_PostProcessor>(); }

GUI_BS_PostProcessor::GUI_BS_PostProcessor() {
  std::fill(std::begin(ops), std::end(ops), static_cast<int>(PP_NONE));
  noiseQuad.SetSpriteTexture("static.dds");
  noiseOffsetX = EffectsRandomFloat() * 16.0f;
  noiseOffsetY = EffectsRandomFloat() * 16.0f;
}

void GUI_BS_PostProcessor::LoadShaders() {
  GUI_ShaderManager& m = GetShaderManager();
  struct Entry {
    GShaderEffect** slot;
    const char* file;
  } entries[] = {{&motionBlurFx, "data/shaders/motionblur.fx"},
                 {&compositeFx, "data/shaders/composite_lightmap.fx"},
                 {&nightVisionFx, "data/shaders/nightvision.fx"},
                 {&distortionFx, "data/shaders/distortion.fx"},
                 {&compositeDistortionFx, "data/shaders/composite_distortion.fx"},
                 {&compositeOverFx, "data/shaders/composite_lightmap_over.fx"}};
  for (Entry& en : entries) {
    *en.slot = m.GetShader(en.file);
    if (!*en.slot) LogErrorF("GUI_BS_PostProcessor: effect %s is missing", en.file);
  }
}

void GUI_BS_PostProcessor::SaveBackBuffer() { savedBackBuffer = GetRenderDevice().CurrentRenderTarget(); }

void GUI_BS_PostProcessor::PrepareFrame() {
  // The light map's resolution for the frame (a fraction of the screen's). Smaller only
  // when the passes that read it have their shaders: the plain fallback copy modulates by
  // the light map at the screen's own coordinates, so it needs the map full size.
  const bool lit = GUI_BS_LightmapManager::Instance().mode != 0;
  const float lightScale = lit && LightMapShadersReady() ? kLightMapScale : 1.0f;
  // A lit battle's first frame makes the light map's target, before anything draws into
  // it, only as large as its part of the screen; a day battle never holds one.
  if (lit) ScreenTargetOnDemand("rt_lightmap", lightScale);
  SetLightMapScale(lightScale);
  // The distortion's offsets, at the scale its passes read them, while the option is on.
  const float distortionScale = DistortionShadersReady() ? kDistortionScale : 1.0f;
  if (SIM_Options::Get().IsOn("DISTORTION")) ScreenTargetOnDemand("rt_distortion", distortionScale);
  SetDistortionScale(distortionScale);
  // Without the scene's target (no device, a failed creation) the world is drawn
  // straight into the back buffer and the chain stands aside. The second target is made
  // by the first frame whose passes ping-pong (RunCommandList).
  framePrepared = TargetTexture("rt_offscreen1") != nullptr;
  drawnDirect = false;
  if (!framePrepared) return;
  if (!PassesExpected()) {
    // Nothing to composite: clearing and copying a whole off-screen target would be two
    // screens of pixels for the same picture.
    framePrepared = false;
    drawnDirect = true;
    return;
  }
  SaveBackBuffer();
  if (GroundCoversScene()) {
    // Every pixel of the scene is drawn over by the ground first: a clear would be a
    // whole screen of pixels nobody sees.
    if (!GetRenderDevice().SetRenderTarget("rt_offscreen1")) LogError("Failed to set render target");
    return;
  }
  PassTrace pass;
  ExecuteOp(PP_CLEAR_OFFSCREEN1);
  pass.Record("pass ", kOpNames[PP_CLEAR_OFFSCREEN1]);
}

bool GUI_BS_PostProcessor::LightMapShadersReady() const {
  if (!GetRenderDevice().ShaderSupport()) return false;
  for (const GShaderEffect* fx : {compositeFx, nightVisionFx})
    if (!fx || !fx->effect) return false;
  return true;
}

bool GUI_BS_PostProcessor::NoiseInNightVision() const {
  return GetRenderDevice().ShaderSupport() && nightVisionFx && nightVisionFx->effect && noiseQuad.texture &&
         noiseQuad.texture->texture;
}

bool GUI_BS_PostProcessor::CompositeOverReady() const {
  return GetRenderDevice().ShaderSupport() && compositeOverFx && compositeOverFx->effect;
}

bool GUI_BS_PostProcessor::DistortionShadersReady() const {
  // The composite with distortion is used only when it has its own shader.
  return GetRenderDevice().ShaderSupport() && distortionFx && distortionFx->effect;
}

void GUI_BS_PostProcessor::SetDistortionScale(float scale) {
  if (platform::Texture* t = TargetTexture("rt_distortion")) t->SetDrawScale(scale);
}

bool GUI_BS_PostProcessor::PassesExpected() const {
  // Night vision reads the scene (its colours mix into one brightness), and so does the
  // plain composite without its shader; the composite's shader is blended over the back
  // buffer. Night vision is expected from the moment it is asked for, through its flicker.
  const GUI_BS_LightmapManager& lm = GUI_BS_LightmapManager::Instance();
  if (lm.mode != 0 &&
      (!CompositeOverReady() || lm.mode == 2 || lm.transitionTarget != 0 || lm.nightVisionOverride))
    return true;
  SIM_Options& options = SIM_Options::Get();
  const bool paused = BattleExists() && GetBattle().paused;
  return !paused && options.GetFloat("MOTIONBLUR") != 0.0f && GUI_BS_Map::Instance().moveFade > 0.0f;
}

void GUI_BS_PostProcessor::ChoosePasses() {
  nightVision = compositeLightmap = motionBlur = distortion = distortionInComposite = false;
  distortionOverBackBuffer = false;
  blurStrength = 0.0f;
  passCount = 0;
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  const bool paused = BattleExists() && GetBattle().paused;
  SIM_Options& options = SIM_Options::Get();
  bool blurWanted = false;
  if (!paused && options.GetFloat("MOTIONBLUR") != 0.0f && !map.scrolledThisFrame) {
    blurStrength = map.moveFade * 0.5f;
    blurWanted = blurStrength > 0.0f;
    blurStrength = std::clamp(blurStrength, 0.0f, 1.0f);
  }
  const GUI_BS_LightmapManager& lm = GUI_BS_LightmapManager::Instance();
  if (lm.mode != 0) {
    if (lm.nightVisionOverride)
      nightVision = true;
    else
      compositeLightmap = true;
    ++passCount;
  }
  if (options.IsOn("DISTORTION")) {
    if (DistortionQuery() && DistortionQuery()(DesertBattle())) {
      distortion = true;
      ++passCount;
    }
  }
  if (blurWanted) {
    motionBlur = true;
    ++passCount;
  }
  // Night vision last but for the distortion writes the back buffer, and the distortion
  // bends there only the part it covers instead of passing the whole screen again.
  distortionOverBackBuffer = nightVision && distortion && !motionBlur && DistortionBox() &&
                             TargetTexture("rt_distortion") && (framePrepared || drawnDirect) &&
                             savedBackBuffer.empty();
  if (distortionOverBackBuffer) --passCount;
  // Lit and bent off screen: the composite reads the scene where the distortion bends it,
  // and the second full-screen pass is not drawn. On the back buffer the light is laid
  // over the scene and the bent part drawn after it, as the other passes' order has it.
  if (compositeLightmap && distortion && !drawnDirect && GetRenderDevice().ShaderSupport() &&
      compositeDistortionFx && compositeDistortionFx->effect && TargetTexture("rt_distortion")) {
    distortionInComposite = true;
    --passCount;
  }
  // Blended over the scene where it lies: on the back buffer, or in the scene's target
  // when other passes carry it on from there. Alone off screen (motion blur expected and
  // not wanted after all) the composite is the one copy the scene needs anyway.
  compositeOver =
      compositeLightmap && !distortionInComposite && CompositeOverReady() && (drawnDirect || passCount > 1);
}

void GUI_BS_PostProcessor::AddOp(int op) {
  if (opCount >= kMaxOps) {
    Assert(false, __FILE__, 229, "Too much post processing attempted");
    return;
  }
  ops[opCount++] = op;
}

void GUI_BS_PostProcessor::AddTargetSwitch() {
  if (passesLeft > 1) {
    if (pingPong == 0) {
      AddOp(PP_BIND_OFFSCREEN1);
      AddOp(PP_TARGET_OFFSCREEN2);
      pingPong = 1;
    } else {
      AddOp(PP_BIND_OFFSCREEN2);
      AddOp(PP_CLEAR_OFFSCREEN1);
      pingPong = 0;
    }
  } else {
    AddOp(pingPong == 1 ? PP_BIND_OFFSCREEN2 : PP_BIND_OFFSCREEN1);
    AddOp(PP_TARGET_BACKBUFFER);
    pingPong = 2;
  }
}

void GUI_BS_PostProcessor::BuildOps() {
  std::fill(std::begin(ops), std::end(ops), static_cast<int>(PP_NONE));
  opCount = 0;
  // The screen quad samples only the screen's corner of the (larger) target, each texel
  // on its own pixel: D3D pixel centres, no flip.
  D3DEngine& e = GetRenderDevice();
  const float w = static_cast<float>(e.ScreenWidth());
  const float h = static_cast<float>(e.ScreenHeight());
  const GTexture9* target = e.FindNamedTexture("rt_offscreen1");
  const float tw = target && target->Get() ? static_cast<float>(target->Get()->Width()) : w;
  const float th = target && target->Get() ? static_cast<float>(target->Get()->Height()) : h;
  TargetQuad(screenQuad, 0.0f, 0.0f, w, h, tw, th);
  passesLeft = passCount;
  pingPong = 0;
  if (passCount == 0) {
    AddOp(PP_BIND_OFFSCREEN1);
    AddOp(PP_TARGET_BACKBUFFER);
    AddOp(PP_COPY);
    return;
  }
  if (nightVision) {
    AddOp(PP_STATIC_NOISE);
    AddTargetSwitch();
    AddOp(PP_NIGHT_VISION);
    --passesLeft;
  }
  if (compositeLightmap) {
    // Blended over, it stays in the scene's target: no switch.
    if (!compositeOver) AddTargetSwitch();
    AddOp(PP_COMPOSITE_LIGHTMAP);
    --passesLeft;
  }
  if (distortion && !distortionInComposite && !distortionOverBackBuffer) {
    AddTargetSwitch();
    AddOp(PP_DISTORTION);
    --passesLeft;
  }
  if (motionBlur) {
    AddTargetSwitch();
    AddOp(PP_MOTION_BLUR);
    --passesLeft;
  }
}

namespace {
void DisjointUnion(const std::vector<platform::Rect>& rects, std::vector<platform::Rect>* out);

// A pass through an effect (a full-screen quad unless told); without the effect (or
// shaders) a plain copy.
void DrawScreenPass(GShaderEffect* fx, const GVertex* vertices,
                    platform::PrimitiveType type = platform::PrimitiveType::TriangleStrip,
                    int primitives = 2) {
  D3DEngine& e = GetRenderDevice();
  const bool shaded = fx && fx->effect && e.ShaderSupport();
  if (shaded) fx->Begin();
  e.DrawVertices(type, primitives, vertices, sizeof(GVertex));
  if (shaded) fx->End();
}

// The distortion target's draw scale, for the passes that read it (filtered up when
// smaller than the screen).
float OffsetsScale(const platform::Texture* offsets) { return offsets ? offsets->DrawScale() : 1.0f; }
}  // namespace

void GUI_BS_PostProcessor::ExecuteOp(int op) {
  D3DEngine& e = GetRenderDevice();
  const float frameMs = EffectsFrameMs();
  switch (op) {
    case PP_CLEAR_OFFSCREEN1:
      if (!e.SetRenderTarget("rt_offscreen1")) {
        LogError("Failed to set render target");
        return;
      }
      e.ClearTarget(0xFF000000u);
      break;
    case PP_TARGET_OFFSCREEN2:
      if (!e.SetRenderTarget("rt_offscreen2")) LogError("Failed to set render target");
      break;
    case PP_BIND_OFFSCREEN1:
      e.SetTexture(TargetTexture("rt_offscreen1"));
      break;
    case PP_BIND_OFFSCREEN2:
      e.SetTexture(TargetTexture("rt_offscreen2"));
      break;
    case PP_COMPOSITE_LIGHTMAP:
      if (distortionInComposite) {
        CompositeWithDistortion();
        break;
      }
      if (compositeOver) {
        CompositeOver();
        break;
      }
      LightMapStage(compositeFx);
      DrawScreenPass(compositeFx, screenQuad);
      EndLightMapStage();
      break;
    case PP_DISTORTION: {
      platform::Texture* offsets = TargetTexture("rt_distortion");
      if (distortionFx) distortionFx->SetVariable("offset_scale", OffsetsScale(offsets));
      e.SetStage1Texture(offsets);
      e.SetPointFiltering(OffsetsScale(offsets) >= 1.0f, 1);
      DrawScreenPass(distortionFx, screenQuad);
      e.SetPointFiltering(true, 1);
      e.SetStage1Texture(nullptr);
      break;
    }
    case PP_NIGHT_VISION: {
      scanTimer += frameMs;
      if (scanTimer > kScanMs) scanTimer = 0.0f;
      if (nightVisionFx)
        nightVisionFx->SetVariable("scan_intensity", std::sin(scanTimer / kScanMs * kPi) * 0.2f + 0.05f);
      LightMapStage(nightVisionFx);
      DrawScreenPass(nightVisionFx, screenQuad);
      EndLightMapStage();
      // The static laid on in this pass is the frame's own.
      if (NoiseInNightVision()) {
        nightVisionFx->SetVariable("noise_alpha", 0.0f);
        nightVisionFx->effect->SetTexture("noise_map", nullptr);
      }
      break;
    }
    case PP_TARGET_BACKBUFFER:
      if (!e.SetRenderTarget(savedBackBuffer.c_str())) e.SetBackBufferTarget();
      break;
    case PP_MOTION_BLUR: {
      const float a = GUI_BS_Map::Instance().moveHeading * kPi / 180.0f;
      if (motionBlurFx) {
        motionBlurFx->SetVariable("bluroffsetx",
                                  std::sin(a) / static_cast<float>(std::max(1, e.ScreenWidth())));
        motionBlurFx->SetVariable("bluroffsety",
                                  -std::cos(a) / static_cast<float>(std::max(1, e.ScreenHeight())));
        motionBlurFx->SetVariable("blurintensity", blurStrength);
      }
      DrawScreenPass(motionBlurFx, screenQuad);
      break;
    }
    case PP_COPY:
      e.DrawVertices(platform::PrimitiveType::TriangleStrip, 2, screenQuad, sizeof(GVertex));
      break;
    case PP_CLEAR:
      e.ClearTarget(0xFF000000u);
      break;
    case PP_STATIC_NOISE: {
      const bool paused = BattleExists() && GetBattle().paused;
      if (!paused) {
        noiseTimer += frameMs;
        while (noiseTimer > kNoiseStepMs) {
          noiseTimer -= kNoiseStepMs;
          noiseU = EffectsRandomFloat();
          noiseV = EffectsRandomFloat();
        }
      }
      const float w = static_cast<float>(e.ScreenWidth()) + 32.0f;
      const float h = static_cast<float>(e.ScreenHeight()) + 32.0f;
      const float cx = static_cast<float>(e.ScreenWidth()) * 0.5f - noiseOffsetX;
      const float cy = static_cast<float>(e.ScreenHeight()) * 0.5f - noiseOffsetY;
      const float xs[4] = {cx - w / 2, cx + w / 2, cx - w / 2, cx + w / 2};
      const float ys[4] = {cy - h / 2, cy - h / 2, cy + h / 2, cy + h / 2};
      pulseTimer += frameMs;
      if (pulseTimer > kPulseMs) pulseTimer = 0.0f;
      const auto alpha = static_cast<uint32_t>(64.0f + 128.0f * std::sin(pulseTimer / kPulseMs * kPi));
      for (int i = 0; i < 4; ++i) {
        noiseQuad.v[i].x = xs[i] - 0.5f;
        noiseQuad.v[i].y = ys[i] - 0.5f;
        noiseQuad.v[i].u = noiseU + (i % 2 ? w / 256.0f : 0.0f);
        noiseQuad.v[i].v = noiseV + (i / 2 ? h / 256.0f : 0.0f);
        noiseQuad.v[i].colour = alpha << 24 | 0x00FFFFFFu;
      }
      if (NoiseInNightVision()) {
        // Laid over the scene by the night-vision pass where this quad would put it: the
        // pixel whose centre is x reads the static's u at noiseU + (x - left) / 256.
        nightVisionFx->effect->SetTexture("noise_map", noiseQuad.texture->texture);
        nightVisionFx->SetVariable("noise_alpha", float(alpha) / 255.0f);
        nightVisionFx->SetVariable("noise_u", noiseU + (0.5f - xs[0]) / 256.0f);
        nightVisionFx->SetVariable("noise_v", noiseV + (0.5f - ys[0]) / 256.0f);
        break;
      }
      if (noiseQuad.texture && noiseQuad.texture->texture) {
        e.SetAddressMode(platform::TADDRESS_WRAP, 0);
        e.SetNormalBlend();
        noiseQuad.texture->Bind();
        e.DrawVertices(platform::PrimitiveType::TriangleStrip, 2, noiseQuad.v, sizeof(GVertex));
        e.SetAddressMode(platform::TADDRESS_CLAMP, 0);
      }
      break;
    }
    default:
      break;
  }
}

namespace {
// The union of rectangles as rectangles apart from one another: bands between the edges
// top to bottom, each cut into the spans the rectangles cover there, a band joined to the
// one above where their spans are the same.
void DisjointUnion(const std::vector<platform::Rect>& rects, std::vector<platform::Rect>* out) {
  // Kept between frames: the pass allocates nothing once warm (one thread draws).
  static std::vector<int> edges;
  static std::vector<std::pair<int, int>> spans, above, merged;
  edges.clear();
  above.clear();
  out->clear();
  for (const platform::Rect& r : rects) edges.insert(edges.end(), {r.top, r.bottom});
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  size_t aboveFrom = 0;  // where the band above's rectangles start in 'out'
  for (size_t e = 0; e + 1 < edges.size(); ++e) {
    const int top = edges[e], bottom = edges[e + 1];
    spans.clear();
    for (const platform::Rect& r : rects)
      if (r.top <= top && r.bottom >= bottom) spans.emplace_back(r.left, r.right);
    std::sort(spans.begin(), spans.end());
    merged.clear();
    for (const auto& sp : spans) {
      if (!merged.empty() && sp.first <= merged.back().second)
        merged.back().second = std::max(merged.back().second, sp.second);
      else
        merged.push_back(sp);
    }
    if (!merged.empty() && merged == above && out->size() - aboveFrom == merged.size() &&
        (*out)[aboveFrom].bottom == top) {
      for (size_t k = aboveFrom; k < out->size(); ++k) (*out)[k].bottom = bottom;
      continue;
    }
    aboveFrom = out->size();
    for (const auto& sp : merged) out->push_back(platform::Rect{sp.first, top, sp.second, bottom});
    above = merged;
  }
}
}  // namespace

namespace {
int64_t Area(const platform::Rect& r) { return int64_t(r.right - r.left) * int64_t(r.bottom - r.top); }

// Each copy out of the back buffer waits for the renderer to finish the picture and then
// for the copy itself (about 0.16 ms each on the software renderer, measured): two copies
// are taken as the one rectangle round both wherever that copies fewer extra pixels than
// this. Overlapping copies are harmless (the back buffer is not drawn on until all are
// taken).
constexpr int64_t kCopyWaitPixels = 64 * 1024;
constexpr size_t kMostCopies = 32;

platform::Rect Around(const platform::Rect& a, const platform::Rect& b) {
  return platform::Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                        std::max(a.bottom, b.bottom)};
}
// The pixels the rectangle round two copies takes beyond the two.
int64_t JoinCost(const platform::Rect& a, const platform::Rect& b) {
  const platform::Rect meet{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                            std::min(a.bottom, b.bottom)};
  const int64_t shared = meet.right > meet.left && meet.bottom > meet.top ? Area(meet) : 0;
  return Area(Around(a, b)) - (Area(a) + Area(b) - shared);
}

// Joins the two copies whose joint rectangle takes the fewest extra pixels, again and
// again while that is no more than a copy's wait, or while there are too many copies.
// Cheapest first: heat all over a big fight cuts the union into many bands, and joining
// those bands costs little; one rectangle round them all copied most of the screen.
void FewCopies(std::vector<platform::Rect>& rects) {
  struct Best {
    int64_t cost;
    size_t with;
  };
  // Kept between frames: the pass allocates nothing once warm (one thread draws).
  static std::vector<Best> best;
  static std::vector<char> alive;
  // Weighing every pair again as copies join costs the cube of their number: beyond this
  // many, each band is first joined with the next (the union runs top to bottom, so the
  // next lies beside or just below it).
  constexpr size_t kMostWeighed = 128;
  while (rects.size() > kMostWeighed) {
    size_t kept = 0;
    for (size_t k = 0; k < rects.size(); k += 2)
      rects[kept++] = k + 1 < rects.size() ? Around(rects[k], rects[k + 1]) : rects[k];
    rects.resize(kept);
  }
  const size_t n = rects.size();
  if (n < 2) return;
  alive.assign(n, 1);
  best.assign(n, Best{INT64_MAX, n});
  auto rowBest = [&](size_t i) {
    Best b{INT64_MAX, n};
    for (size_t j = 0; j < n; ++j)
      if (j != i && alive[j]) {
        const int64_t c = JoinCost(rects[i], rects[j]);
        if (c < b.cost) b = Best{c, j};
      }
    best[i] = b;
  };
  for (size_t i = 0; i < n; ++i) rowBest(i);
  for (size_t count = n; count > 1; --count) {
    size_t i = n;
    for (size_t k = 0; k < n; ++k)
      if (alive[k] && best[k].with < n && (i == n || best[k].cost < best[i].cost)) i = k;
    if (i == n || (best[i].cost > kCopyWaitPixels && count <= kMostCopies)) break;
    const size_t j = best[i].with;
    rects[i] = Around(rects[i], rects[j]);
    alive[j] = 0;
    rowBest(i);
    for (size_t k = 0; k < n; ++k) {
      if (!alive[k] || k == i) continue;
      if (best[k].with == i || best[k].with == j) {
        rowBest(k);
      } else {
        const int64_t c = JoinCost(rects[k], rects[i]);
        if (c < best[k].cost) best[k] = Best{c, i};
      }
    }
  }
  size_t kept = 0;
  for (size_t k = 0; k < n; ++k)
    if (alive[k]) rects[kept++] = rects[k];
  rects.resize(kept);
}
}  // namespace

void GUI_BS_PostProcessor::DistortBackBufferRegion() {
  if (!DistortionBox()) return;
  D3DEngine& e = GetRenderDevice();
  platform::Device* d = e.Device();
  platform::Texture* scene = TargetTexture("rt_offscreen1");
  platform::Texture* offsets = TargetTexture("rt_distortion");
  if (!d || !scene || !offsets) return;
  const int w = std::min(e.ScreenWidth(), scene->Width()), h = std::min(e.ScreenHeight(), scene->Height());
  // What each box's bend is drawn over: the rectangles its drawing touches, or all of it.
  // Kept between frames, so the pass allocates nothing once warm (one thread draws).
  static std::vector<platform::Rect> bent, reached, copies;
  static std::vector<size_t> boxStarts;
  static std::vector<const std::vector<float>*> triangles;  // a box's, drawn instead of its rectangles
  static std::vector<GVertex> vertices;
  bent.clear();
  boxStarts.clear();
  triangles.clear();
  int box[4] = {0, 0, 0, 0};
  for (int index = 0; index < 256 && DistortionBox()(index, box); ++index) {
    const int l = std::max(0, box[0]), t = std::max(0, box[1]), r = std::min(w, box[2]),
              b = std::min(h, box[3]);
    if (r <= l || b <= t) continue;
    boxStarts.push_back(bent.size());
    const std::vector<int>* rects = DistortionBend() ? DistortionBend()(index) : nullptr;
    const std::vector<float>* tri = DistortionBendTriangles() ? DistortionBendTriangles()(index) : nullptr;
    triangles.push_back(tri && tri->size() >= 6 && rects && rects->size() >= 4 ? tri : nullptr);
    if (!rects || rects->size() < 4) {
      bent.push_back(platform::Rect{l, t, r, b});
      continue;
    }
    for (size_t k = 0; k + 3 < rects->size(); k += 4) {
      const platform::Rect part{std::max(l, (*rects)[k]), std::max(t, (*rects)[k + 1]),
                                std::min(r, (*rects)[k + 2]), std::min(b, (*rects)[k + 3])};
      if (part.right > part.left && part.bottom > part.top) bent.push_back(part);
    }
  }
  if (bent.empty()) return;
  boxStarts.push_back(bent.size());
  PassTrace pass;
  // Every copy is taken before anything is bent, so no bend reads bent pixels. The copies
  // hold every pixel a bend can read.
  const int reachX = DistortionReach(scene->Width()), reachY = DistortionReach(scene->Height());
  reached.clear();
  for (const platform::Rect& b : bent)
    reached.push_back(platform::Rect{std::max(0, b.left - reachX), std::max(0, b.top - reachY),
                                     std::min(w, b.right + reachX), std::min(h, b.bottom + reachY)});
  DisjointUnion(reached, &copies);
  FewCopies(copies);
  for (const platform::Rect& copy : copies)
    if (platform::Failed(d->StretchRect(nullptr, &copy, scene, &copy))) return;
  const float tw = static_cast<float>(scene->Width()), th = static_cast<float>(scene->Height());
  if (e.IsAdditive()) e.SetNormalBlend();
  const float offsetScale = OffsetsScale(offsets);
  if (distortionFx) distortionFx->SetVariable("offset_scale", offsetScale);
  e.SetPointFiltering(true, 0);
  e.SetPointFiltering(offsetScale >= 1.0f, 1);
  e.SetTexture(scene);
  e.SetStage1Texture(offsets);
  // One draw a box: its rectangles as a list of triangles.
  platform::Viewport whole;
  d->GetViewport(&whole);
  for (size_t i = 0; i + 1 < boxStarts.size(); ++i) {
    vertices.clear();
    if (const std::vector<float>* xy = triangles[i]) {
      // Placed as the sprites were: pixel centres half a pixel on from the places, each
      // point reading the scene where it lands; kept inside the box's copied part.
      for (size_t k = 0; k + 1 < xy->size(); k += 2) {
        GVertex v;
        v.x = (*xy)[k];
        v.y = (*xy)[k + 1];
        v.u = ((*xy)[k] + 0.5f) / tw;
        v.v = ((*xy)[k + 1] + 0.5f) / th;
        vertices.push_back(v);
      }
      int l = w, t = h, r = 0, b = 0;
      for (size_t k = boxStarts[i]; k < boxStarts[i + 1]; ++k) {
        l = std::min(l, bent[k].left);
        t = std::min(t, bent[k].top);
        r = std::max(r, bent[k].right);
        b = std::max(b, bent[k].bottom);
      }
      e.SetViewport(l, t, r, b);
      DrawScreenPass(distortionFx, vertices.data(), platform::PrimitiveType::TriangleList,
                     int(vertices.size() / 3));
      d->SetViewport(whole);
      continue;
    }
    for (size_t k = boxStarts[i]; k < boxStarts[i + 1]; ++k) {
      const platform::Rect& b = bent[k];
      GVertex quad[4];
      TargetQuad(quad, float(b.left), float(b.top), float(b.right), float(b.bottom), tw, th);
      for (int v : {0, 1, 2, 2, 1, 3}) vertices.push_back(quad[v]);
    }
    if (!vertices.empty())
      DrawScreenPass(distortionFx, vertices.data(), platform::PrimitiveType::TriangleList,
                     int(vertices.size() / 3));
  }
  e.SetStage1Texture(nullptr);
  e.SetPointFiltering(false, 0);
  e.SetPointFiltering(false, 1);
  e.SetTexture(nullptr);
  pass.Record("pass distortion over its region");
}

namespace {
// The parts of the rectangle (0, 0) to (w, h) outside the union of disjoint rectangles
// (as DisjointUnion gives them), band by band.
void OutsideOf(const std::vector<platform::Rect>& inside, int w, int h, std::vector<platform::Rect>* out) {
  static std::vector<int> edges;  // kept between frames (one thread draws)
  static std::vector<std::pair<int, int>> spans;
  edges.assign({0, h});
  out->clear();
  for (const platform::Rect& r : inside) edges.insert(edges.end(), {r.top, r.bottom});
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  for (size_t e = 0; e + 1 < edges.size(); ++e) {
    const int top = edges[e], bottom = edges[e + 1];
    spans.clear();
    for (const platform::Rect& r : inside)
      if (r.top <= top && r.bottom >= bottom) spans.emplace_back(r.left, r.right);
    std::sort(spans.begin(), spans.end());
    int x = 0;
    for (const auto& sp : spans) {
      if (sp.first > x) out->push_back(platform::Rect{x, top, sp.first, bottom});
      x = std::max(x, sp.second);
    }
    if (x < w) out->push_back(platform::Rect{x, top, w, bottom});
  }
}

// Appends the rectangles as two triangles each, sampling a target tw x th one to one.
void AddRectTriangles(const std::vector<platform::Rect>& rects, float tw, float th,
                      std::vector<GVertex>* out) {
  for (const platform::Rect& r : rects) {
    GVertex quad[4];
    TargetQuad(quad, float(r.left), float(r.top), float(r.right), float(r.bottom), tw, th);
    for (int v : {0, 1, 2, 2, 1, 3}) out->push_back(quad[v]);
  }
}
}  // namespace

void GUI_BS_PostProcessor::CompositeWithDistortion() {
  D3DEngine& e = GetRenderDevice();
  platform::Texture* offsets = TargetTexture("rt_distortion");
  const float offsetScale = OffsetsScale(offsets);
  const int w = e.ScreenWidth(), h = e.ScreenHeight();
  // Only where something bent the picture does a pixel need the offsets read: the rest
  // takes the plain composite, one texture read fewer a pixel. A pixel outside every box
  // reads mid-grey offsets, which move it by no texel, so both give it the same colour;
  // the boxes are widened by the reach of the offsets' filtering.
  static std::vector<platform::Rect> boxes, bent, plain;  // kept between frames (one thread draws)
  static std::vector<GVertex> vertices;
  boxes.clear();
  const int reach = int(std::ceil(1.0f / std::max(offsetScale, 0.01f))) + 1;
  int box[4] = {0, 0, 0, 0};
  bool known = DistortionBox() != nullptr;
  for (int index = 0; known && DistortionBox()(index, box); ++index) {
    if (index >= 256) {
      known = false;  // too many to cut round: bent all over
      break;
    }
    const platform::Rect r{std::max(0, box[0] - reach), std::max(0, box[1] - reach),
                           std::min(w, box[2] + reach), std::min(h, box[3] + reach)};
    if (r.right > r.left && r.bottom > r.top) boxes.push_back(r);
  }
  if (known) {
    DisjointUnion(boxes, &bent);
    OutsideOf(bent, w, h, &plain);
  } else {
    bent.assign({platform::Rect{0, 0, w, h}});
    plain.clear();
  }
  const GTexture9* scene = e.FindNamedTexture("rt_offscreen1");
  const float tw = scene && scene->Get() ? float(scene->Get()->Width()) : float(w);
  const float th = scene && scene->Get() ? float(scene->Get()->Height()) : float(h);
  if (!plain.empty()) {
    vertices.clear();
    AddRectTriangles(plain, tw, th, &vertices);
    LightMapStage(compositeFx);
    DrawScreenPass(compositeFx, vertices.data(), platform::PrimitiveType::TriangleList,
                   int(vertices.size() / 3));
    EndLightMapStage();
  }
  if (bent.empty()) return;
  PassTrace pass;
  GShaderEffect* fx = compositeDistortionFx;
  fx->effect->SetTexture("distortion_map", offsets);
  fx->SetVariable("distortion_scale", offsetScale);
  vertices.clear();
  AddRectTriangles(bent, tw, th, &vertices);
  LightMapStage(fx);
  DrawScreenPass(fx, vertices.data(), platform::PrimitiveType::TriangleList, int(vertices.size() / 3));
  EndLightMapStage();
  fx->effect->SetTexture("distortion_map", nullptr);
  pass.Record("pass light-map composite: the bent part");
}

void GUI_BS_PostProcessor::CompositeOver() {
  D3DEngine& e = GetRenderDevice();
  platform::Device* d = e.Device();
  const GTexture9* lightMap = ScreenTargetOnDemand("rt_lightmap");
  platform::Texture* light = lightMap ? lightMap->Get() : nullptr;
  if (!d || !light) return;
  // Each pixel reads the light map where the copy's composite reads it: its centre at the
  // light map's scale, filtered up when that is smaller than the screen.
  const float scale = std::max(lightMapScale, 0.01f);
  GVertex quad[4];
  TargetQuad(quad, 0.0f, 0.0f, float(e.ScreenWidth()), float(e.ScreenHeight()), float(light->Width()) / scale,
             float(light->Height()) / scale);
  const uint32_t blend = d->GetRenderState(platform::RenderState::AlphaBlendEnable);
  const uint32_t alphaTest = d->GetRenderState(platform::RenderState::AlphaTestEnable);
  d->SetRenderState(platform::RenderState::AlphaBlendEnable, 1);
  d->SetRenderState(platform::RenderState::AlphaTestEnable, 0);
  e.SetBlend(BlendMode::MultiplyTwice);
  e.SetStage1Texture(nullptr);
  e.SetTexture(light);
  e.SetPointFiltering(scale >= 1.0f, 0);
  // The screen's edge pixels filter with the light map's own edge, not its far side.
  e.SetAddressMode(platform::TADDRESS_CLAMP, 0);
  DrawScreenPass(compositeOverFx, quad);
  e.SetPointFiltering(true, 0);
  e.SetTexture(nullptr);
  e.SetNormalBlend();
  d->SetRenderState(platform::RenderState::AlphaBlendEnable, blend);
  d->SetRenderState(platform::RenderState::AlphaTestEnable, alphaTest);
}

bool GUI_BS_PostProcessor::TakeSceneOffScreen() {
  D3DEngine& e = GetRenderDevice();
  const platform::Texture* scene = TargetTexture("rt_offscreen1");
  if (!scene || !e.CurrentRenderTarget().empty()) return false;
  const platform::Rect r{0, 0, std::min(e.ScreenWidth(), scene->Width()),
                         std::min(e.ScreenHeight(), scene->Height())};
  if (!e.CopyBackBufferTo("rt_offscreen1", &r, &r)) return false;
  SaveBackBuffer();
  return true;
}

void GUI_BS_PostProcessor::SetLightMapScale(float scale) {
  lightMapScale = scale;
  if (platform::Texture* t = TargetTexture("rt_lightmap")) t->SetDrawScale(scale);
}

namespace {
// A shaded pass that reads the light map writes every pixel opaque: blending and the
// alpha test would only read back what it replaces. The states found, to set back.
struct OpaqueStates {
  bool held = false;
  uint32_t blend = 1, alphaTest = 1;
};
OpaqueStates& LightMapPassStates() {
  static OpaqueStates states;  // one thread draws
  return states;
}
}  // namespace

void GUI_BS_PostProcessor::LightMapStage(GShaderEffect* fx) {
  D3DEngine& e = GetRenderDevice();
  const GTexture9* lightMap = ScreenTargetOnDemand("rt_lightmap");
  e.SetStage1Texture(lightMap ? lightMap->Get() : nullptr);
  // The light map holds the screen at its scale: sampled there, filtered up.
  if (fx) fx->SetVariable("light_scale", lightMapScale);
  e.SetPointFiltering(lightMapScale >= 1.0f, 1);
  OpaqueStates& states = LightMapPassStates();
  platform::Device* d = e.Device();
  if (d && !states.held && fx && fx->effect && e.ShaderSupport()) {
    states.held = true;
    states.blend = d->GetRenderState(platform::RenderState::AlphaBlendEnable);
    states.alphaTest = d->GetRenderState(platform::RenderState::AlphaTestEnable);
    d->SetRenderState(platform::RenderState::AlphaBlendEnable, 0);
    d->SetRenderState(platform::RenderState::AlphaTestEnable, 0);
  }
}

void GUI_BS_PostProcessor::EndLightMapStage() {
  GetRenderDevice().SetStage1Texture(nullptr);
  GetRenderDevice().SetPointFiltering(true, 1);
  OpaqueStates& states = LightMapPassStates();
  platform::Device* d = GetRenderDevice().Device();
  if (states.held && d) {
    d->SetRenderState(platform::RenderState::AlphaBlendEnable, states.blend);
    d->SetRenderState(platform::RenderState::AlphaTestEnable, states.alphaTest);
  }
  states.held = false;
}

void GUI_BS_PostProcessor::RunCommandList() {
  ChoosePasses();
  BuildOps();
  D3DEngine& e = GetRenderDevice();
  // Night vision asked for after the world went onto the back buffer reads it from a copy.
  if (!framePrepared && drawnDirect && nightVision && TakeSceneOffScreen()) {
    framePrepared = true;
    drawnDirect = false;
  }
  if (framePrepared &&
      std::find(std::begin(ops), std::end(ops), int(PP_TARGET_OFFSCREEN2)) != std::end(ops) &&
      !ScreenTargetOnDemand("rt_offscreen2")) {
    // Without somewhere to ping-pong, the scene is still shown, only without its passes.
    if (!secondTargetMissingTold)
      LogError("GUI_BS_PostProcessor: no second scene target; frames are shown without their passes");
    secondTargetMissingTold = true;
    passCount = 0;
    BuildOps();
  }
  // Outside the battle frame the light map's target is drawn pixel for pixel again (the
  // map designer bakes its maps in it).
  struct FullScaleAfter {
    GUI_BS_PostProcessor* pp;
    ~FullScaleAfter() { pp->SetLightMapScale(1.0f); }
  } fullScaleAfter{this};
  if (!framePrepared) {
    if (drawnDirect && compositeLightmap && compositeOver) {
      PassTrace pass;
      CompositeOver();
      e.SetPointFiltering(false, 0);
      pass.Record("pass ", kOpNames[PP_COMPOSITE_LIGHTMAP]);
    }
    if (drawnDirect && distortion) DistortBackBufferRegion();
    drawnDirect = false;
    return;
  }
  framePrepared = false;
  if (e.IsAdditive()) e.SetNormalBlend();
  // Every texel lands on its own pixel: point sampling keeps the copies exact.
  e.SetPointFiltering(true, 0);
  e.SetPointFiltering(true, 1);
  for (int i = 0; i < kMaxOps; ++i) {
    if (ops[i] > PP_DISTORTION) continue;
    PassTrace pass;
    ExecuteOp(ops[i]);
    // The frame's record says which passes ran and what each cost.
    if (OpDrawsPass(ops[i]))
      pass.Record("pass ", kOpNames[ops[i]],
                  ops[i] == PP_COMPOSITE_LIGHTMAP && distortionInComposite ? " with distortion" : "");
  }
  e.SetPointFiltering(false, 0);
  e.SetPointFiltering(false, 1);
  e.SetTexture(nullptr);
  if (distortionOverBackBuffer) DistortBackBufferRegion();
}

void GUI_BS_PostProcessor::RememberTempRT() {
  D3DEngine& e = GetRenderDevice();
  savedTarget = e.CurrentRenderTarget();
  e.RememberRenderTarget();
}

bool GUI_BS_PostProcessor::SetRenderTarget(const char* name) {
  D3DEngine& e = GetRenderDevice();
  // The light map's target may not be made yet: the first draw into it makes it.
  if (IsOnDemandScreenTarget(name) ? !ScreenTargetOnDemand(name) : !e.FindNamedTexture(name)) {
    Assert(false, __FILE__, __LINE__, "render target missing");
    return false;
  }
  if (!e.SetRenderTarget(name)) {
    LogError("Failed to set render target");
    return false;
  }
  return true;
}

void GUI_BS_PostProcessor::RestoreTempRT() {
  GetRenderDevice().RestoreRenderTarget();
  SetStage0Colour(platform::TOP_MODULATE, platform::TA_TEXTURE);
}

bool GUI_BS_PostProcessor::BeginLightmapDraw() {
  RememberTempRT();
  if (!SetRenderTarget("rt_lightmap")) {
    // Drawn anyway, the light copies would land on the scene, over what they light.
    RestoreTempRT();
    return false;
  }
  SetStage0Colour(platform::TOP_SELECTARG1, platform::TA_DIFFUSE);
  return true;
}

void SetDistortionPendingQuery(DistortionPendingQuery query) { DistortionQuery() = query; }
void SetDistortionBoxQuery(DistortionBoxQuery query) { DistortionBox() = query; }
void SetDistortionBendQuery(DistortionBendQuery query) { DistortionBend() = query; }
void SetDistortionBendTrianglesQuery(DistortionBendTrianglesQuery query) {
  DistortionBendTriangles() = query;
}
