#pragma once
// A world layer of soft blended sprites (smoke, fire, blasts) drawn at half the screen's
// resolution into a target of its own, then laid over the scene only where it drew. In a
// big fight such a layer piles up several screens' worth of pixels, which a software
// renderer pays for one by one; a soft puff drawn at half resolution looks the same.
#include <string>
#include <vector>

#include "platform/Device.h"

struct GVertex;

class GatheredLayer {
 public:
  // Of the screen's resolution, the layer's.
  static constexpr float kScale = 0.5f;
  // Target pixels a side of the cells the layer is laid over the scene by.
  static constexpr int kCellPixels = 8;
  // A layer gathered at this scale or coarser holds only art blurred over many of its
  // texels (that is why it may be gathered so coarse): laid over from the nearest texel it
  // looks as it does blended from four, and a software renderer fills its pixels for
  // little more than half the price.
  static constexpr float kNearestScale = 0.25f;

  // Gathers into the named target (made as large as the layer's part of the screen, when
  // first drawn into), at 'scale' of the screen's resolution (above 0, at most 1).
  explicit GatheredLayer(const char* target, float scale = kScale);
  ~GatheredLayer();
  // Draws from here go into the layer's target. False (they go on into the scene) when
  // there is no device or the target cannot be made.
  bool Begin();
  // Goes back to drawing into the target that was current at Begin.
  void End();
  // Lays what the layer drew over the current target. Best some draws after End: a
  // software renderer that samples a target it still holds drawing into makes the
  // drawing thread wait until everything queued is drawn. It may be laid over again in
  // later frames, while HoldsGathering.
  void LayOver();
  // Whether the target still holds the last gathering, for the same screen: it was
  // made, is not being made now, and neither the target nor the screen has changed since.
  bool HoldsGathering() const;
  // The scene rectangles the last LayOver laid the layer over (tests look at them).
  const std::vector<platform::Rect>& LaidOver() const { return laidOver_; }

 private:
  // The layer's target, made now if it is not yet (null when it cannot be).
  platform::Texture* Target() const;

  std::string target_;
  float scale_ = kScale;
  bool active_ = false;
  // What the target held after the last gathering: the texture, the part of it drawn
  // into, and the bounds of what was drawn there (all else is still clear).
  uint64_t heldTarget_ = 0;
  platform::Viewport heldPart_;
  // The screen (and the rows the scene keeps to) the last gathering was made for.
  int heldScreenW_ = 0, heldScreenH_ = 0, heldClip_ = 0;
  platform::Rect heldDrawn_;
  platform::CoverageGrid grid_;
  std::vector<platform::Rect> gathered_;  // what End found drawn, in target pixels
  std::vector<platform::Rect> laidOver_;
};

// A coverage grid's marked cells as rectangles of target pixels, cut to width x height:
// runs along a row, a run spanning the same columns as one ending in the row above
// extending it.
void MarkedCellRects(const platform::CoverageGrid& grid, int width, int height,
                     std::vector<platform::Rect>* out);

// Adds the two triangles that lay a rectangle of scene pixels over the scene from a
// target 'width' x 'height' drawn at 'scale' of the scene's resolution: scene pixel edges
// on the target's texel edges, scaled.
void AppendLayOverRect(const platform::Rect& scene, float scale, int width, int height,
                       std::vector<GVertex>* vertices);

// Lays a target whose colour is already weighted by its alpha over what is drawn, through
// the screen-space triangles given: the target's alpha is how much of the scene shows.
void LayPremultipliedOver(platform::Texture* target, const std::vector<GVertex>& vertices,
                          bool pointFiltering);
