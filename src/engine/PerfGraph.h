#pragma once
#include <vector>

#include "engine/Timer.h"

// Developer overlay: recent frame times as a bar graph.
class PerfGraph {
 public:
  static constexpr int kHistory = 50;  // frames shown; two line vertices each

  static constexpr float kFullScaleMs = 60.0f;         // the rectangle's height
  static constexpr float kTargetFrameMs = 16.666666f;  // 60 frames per second
  static constexpr unsigned kBarColour = 0xFFFF4040;
  static constexpr unsigned kTargetColour = 0xFF40FF40;
  static constexpr unsigned kPanelColour = 0xA0000000;
  static constexpr unsigned kOutlineColour = 0xFFFFFFFF;
  struct Line {
    float x1, y1, x2, y2;
    unsigned colour;
  };

  PerfGraph();
  void Tick();
  void Draw();
  // The history as vertical bars (two vertices each) and the 60 fps line.
  void BuildLines(std::vector<Line>& lines) const;

  bool enabled = false;
  int left = 100, top = 100, right = 500, bottom = 500;
  Timer timer;

  // Frame times in ms, oldest first.
  const float* History() const { return history_; }

 private:
  float history_[kHistory] = {};
};

PerfGraph& GetPerfGraph();
