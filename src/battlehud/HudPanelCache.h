#pragma once
// The battle HUD's panels that change seldom (the top strip with its figures and clock,
// the deployment strip with its console) are drawn into a target of their own when what they show changes,
// and laid over the screen from it in one pass every frame. A software renderer then pays for each glyph,
// fill and piece of their art once per change, not once per frame.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Device.h"

class GUI_WindowBase;

class HudPanelCache {
 public:
  static constexpr const char* kTarget = "rt_hudpanels";
  static constexpr int kCellPixels = 16;

  // One panel: its window; `step` moves its state on by a frame and says what it shows
  // (every figure, word and state its picture depends on; empty when it shows nothing);
  // `paint` draws that picture as its window's Draw would.
  struct Panel {
    GUI_WindowBase* window = nullptr;
    std::string (*step)(GUI_WindowBase*) = nullptr;
    void (*paint)(GUI_WindowBase*) = nullptr;
  };
  // How a window's panel stands when the window order comes to draw it.
  enum Cover {
    kNotCovered,  // not laid over this frame: the window draws itself
    kPainted,     // drawn into the target this frame and laid over
    kKept,        // laid over as drawn on an earlier frame
    kHidden,      // stepped this frame, and it shows nothing
  };

  static HudPanelCache& Instance();

  // Before the windows are drawn, with the panels in the windows' order: the panels are
  // stepped; when what any shows changed (or the target is new, or the screen's size),
  // they are drawn into the target again; then the target is laid over the screen.
  void Refresh(const std::vector<Panel>& panels);
  // The window's cover this frame; a second ask in the same frame finds it not covered.
  Cover Take(const GUI_WindowBase* window);
  // Forgets what the target holds (the next Refresh draws every panel again).
  void Forget();

  // Times panels were drawn into the target (tests).
  int paints = 0;
  // The screen rectangles the last Refresh laid over (tests).
  const std::vector<platform::Rect>& LaidOver() const { return drawn_; }

 private:
  struct Held {
    const GUI_WindowBase* window = nullptr;
    std::string key;
    Cover cover = kNotCovered;
    platform::CoverageGrid cells;  // what it drew into the target
  };
  void LayOver(platform::Texture* target);

  std::vector<Held> held_;
  uint64_t targetSerial_ = 0;
  int width_ = 0, height_ = 0;
  platform::CoverageGrid grid_;
  std::vector<platform::Rect> drawn_;
};
