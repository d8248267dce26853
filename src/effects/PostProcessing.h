#pragma once
// The battle world is drawn into "rt_offscreen1" and carried to the back buffer through a
// short chain of full-screen passes (night vision or light-map composite, distortion,
// motion blur), rebuilt every frame as a list of at most 12 numbered operations that
// ping-pong between "rt_offscreen1" and "rt_offscreen2". A frame whose passes need no copy
// of the scene (the light map's composite, blended over it; distortion, over the part it
// bends) draws its world straight onto the back buffer. Also the small render-target
// helpers (remember, switch, draw into the light map, restore) other drawers use.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Sprites.h"

struct GShaderEffect;
namespace platform {
class Surface;
}

enum PostOp {
  PP_CLEAR_OFFSCREEN1 = 0,
  PP_TARGET_OFFSCREEN2 = 1,
  PP_BIND_OFFSCREEN1 = 2,
  PP_BIND_OFFSCREEN2 = 3,
  PP_COMPOSITE_LIGHTMAP = 4,
  PP_NIGHT_VISION = 5,
  PP_TARGET_BACKBUFFER = 6,
  PP_MOTION_BLUR = 7,
  PP_COPY = 8,
  PP_CLEAR = 9,
  PP_STATIC_NOISE = 10,
  PP_DISTORTION = 11,
  PP_NONE = 12,
};

class GUI_BS_PostProcessor {
 public:
  static constexpr int kMaxOps = 12;
  static GUI_BS_PostProcessor& Instance();
  GUI_BS_PostProcessor();

  void LoadShaders();
  void SaveBackBuffer();
  void ExecuteOp(int op);
  void RunCommandList();
  void ChoosePasses();
  void BuildOps();
  void AddTargetSwitch();
  void AddOp(int op);
  void RememberTempRT();
  bool SetRenderTarget(const char* name);
  void RestoreTempRT();
  // False (and back on the previous target) when there is no light map to draw into.
  bool BeginLightmapDraw();
  // The battle frame's prologue: remember the back buffer, then draw into "rt_offscreen1";
  // when no pass is expected the world goes straight onto the back buffer instead (no
  // off-screen clear, no copy), and a pass wanted after all waits for the next frame.
  void PrepareFrame();
  // Whether a pass that needs the world off screen is likely this frame, judged before
  // the world is drawn: night vision, the light map without its blended composite, or the
  // camera's movement fading (motion blur). Distortion alone does not: it bends only the
  // part of the back buffer it covers; nor the blended composite.
  bool PassesExpected() const;
  // Distortion without the off-screen chain: the covered part of the back buffer is
  // copied aside and drawn back through the distortion.
  void DistortBackBufferRegion();
  // The resolution the light map is drawn at this frame, as a fraction of the screen's
  // (set on its target, so every draw into it is scaled).
  void SetLightMapScale(float scale);
  // Light is a soft glow: a third of the screen's resolution in each direction (a ninth
  // of its pixels), filtered up where the passes read it. Smaller, the lit units lose
  // their shapes and a health disc's light shows its steps.
  static constexpr float kLightMapScale = 1.0f / 3.0f;
  // Whether both passes that sample the light map (composite, night vision) have their
  // shaders, which read it at its scale.
  bool LightMapShadersReady() const;
  // Whether the night-vision pass lays the static over the scene itself (its shader is
  // there): then the static's quad is not drawn, a screen of blended pixels fewer.
  bool NoiseInNightVision() const;
  // Whether the light-map composite can be laid over the scene where it lies by blending
  // (its shader is there): then a lit frame needs no copy of its scene.
  bool CompositeOverReady() const;
  float lightMapScale = 1.0f;
  // The distortion's offsets are smooth: drawn at half the screen's resolution in each
  // direction and filtered up where the passes read them.
  static constexpr float kDistortionScale = 0.5f;
  // Sets the distortion target's draw scale (kept until changed).
  void SetDistortionScale(float scale);
  // Whether every pass that reads the distortion target has its shader, which reads it at
  // its scale.
  bool DistortionShadersReady() const;

  int ops[kMaxOps];
  int opCount = 0;
  bool nightVision = false, compositeLightmap = false, motionBlur = false, distortion = false;
  // The distortion rides in the light-map composite's pass (one full-screen pass for both).
  bool distortionInComposite = false;
  // Night vision writes the back buffer and the distortion after it bends only the part of
  // it that it covers (no second full-screen pass).
  bool distortionOverBackBuffer = false;
  // The composite is blended over the scene where it lies (the back buffer, or the scene's
  // target when more passes follow) instead of drawn from it into the next target.
  bool compositeOver = false;
  int passCount = 0, passesLeft = 0;
  int pingPong = 0;
  float blurStrength = 0;
  GVertex screenQuad[4];
  std::string savedBackBuffer;
  std::string savedTarget;
  GShaderEffect* motionBlurFx = nullptr;
  GShaderEffect* compositeFx = nullptr;
  GShaderEffect* nightVisionFx = nullptr;
  GShaderEffect* distortionFx = nullptr;
  GShaderEffect* compositeDistortionFx = nullptr;
  GShaderEffect* compositeOverFx = nullptr;
  CTexturedSprite noiseQuad;
  float noiseOffsetX = 0, noiseOffsetY = 0, noiseTimer = 0;
  float noiseU = 0, noiseV = 0;
  float pulseTimer = 0, scanTimer = 0;
  bool framePrepared = false;
  bool drawnDirect = false;              // this frame's world is on the back buffer
  bool secondTargetMissingTold = false;  // the error is logged once, not every frame

 private:
  // The light-map composite with the distortion: through the distortion's shader only
  // over the boxes the distortion drew in, the plain composite elsewhere.
  void CompositeWithDistortion();
  // The light-map composite blended over the current target, which holds the scene.
  void CompositeOver();
  // The scene drawn on the back buffer taken into "rt_offscreen1" for a pass that reads
  // it (night vision asked for after the world was drawn): false when it cannot be.
  bool TakeSceneOffScreen();
  // Binds the light map on stage 1 for a pass through fx, sampled at its scale.
  void LightMapStage(GShaderEffect* fx);
  void EndLightMapStage();
};

// The distortion manager's answer: will the distortion target hold anything this frame
// (its registrations, or the desert's heat haze when asked)? Unset: nothing.
using DistortionPendingQuery = bool (*)(bool desertHaze);
void SetDistortionPendingQuery(DistortionPendingQuery query);
// The screen rectangles (left, top, right, bottom) the distortion target holds this
// frame, apart from one another: the one at 'index', false past the last.
using DistortionBoxQuery = bool (*)(int index, int box[4]);
void SetDistortionBoxQuery(DistortionBoxQuery query);
// What the bend of the box at 'index' is drawn over: rectangles inside it (left, top,
// right, bottom, whole pixels, apart from one another); null or empty: the whole box.
using DistortionBendQuery = const std::vector<int>* (*)(int index);
void SetDistortionBendQuery(DistortionBendQuery query);
// The triangles inside those rectangles (screen x, y pairs, three to a triangle, placed as
// sprites are) the bend of the box at 'index' is drawn over instead; null or empty: the
// rectangles.
using DistortionBendTrianglesQuery = const std::vector<float>* (*)(int index);
void SetDistortionBendTrianglesQuery(DistortionBendTrianglesQuery query);
