/*
 * Keeps a rolling window of per-frame times and draws it as a developer overlay bar graph. Tick
 * must run once a frame to shift the window and append the newest time. Draw turns the window into
 * vertical bars plus a 60 fps marker through BuildLines, then sends them to the render device as
 * two line lists. GetPerfGraph hands out one shared instance.
 */
#include "engine/PerfGraph.h"

#include <memory>

#include "engine/D3DEngine.h"
#include "engine/Singletons.h"
#include "engine/VertexBuffer.h"

PerfGraph::PerfGraph() { timer.Start(); }

void PerfGraph::Tick() {
  timer.Update();
  // Shifting drops the oldest entry, so index 0 stays the oldest and the last slot takes this
  // frame.
  for (int i = 0; i + 1 < kHistory; ++i) history_[i] = history_[i + 1];
  // The raw frame time: the timer's elapsed value is capped at 36 ms.
  history_[kHistory - 1] = timer.step * Timer::kNominalFrameMs / (timer.speed != 0.0f ? timer.speed : 1.0f);
}

void PerfGraph::BuildLines(std::vector<PerfGraph::Line>& lines) const {
  lines.clear();
  const float h = static_cast<float>(bottom - top);
  const float w = static_cast<float>(right - left);
  for (int i = 0; i < kHistory; ++i) {
    float ms = history_[i];
    if (ms < 0.0f) ms = 0.0f;
    if (ms > kFullScaleMs) ms = kFullScaleMs;
    // Each bar sits at the centre of its slot: with the default 400-pixel width and 50 frames a
    // slot is 8 pixels wide, so bar 0 is at x 104.
    const float x = static_cast<float>(left) + (static_cast<float>(i) + 0.5f) * w / kHistory;
    lines.push_back(Line{x, static_cast<float>(bottom), x, static_cast<float>(bottom) - ms / kFullScaleMs * h,
                         kBarColour});
  }
  const float y60 = static_cast<float>(bottom) - kTargetFrameMs / kFullScaleMs * h;
  lines.push_back(Line{static_cast<float>(left), y60, static_cast<float>(right), y60, kTargetColour});
}

void PerfGraph::Draw() {
  std::vector<Line> lines;
  BuildLines(lines);
  D3DEngine& device = GetRenderDevice();
  device.DrawRect(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                  static_cast<float>(bottom), kPanelColour);
  device.DrawRectOutline(platform::Rect{left, top, right, bottom}, kOutlineColour);
  // The bars go out as one line list; the 60 fps marker is the last line.
  std::vector<GVertex> vertices;
  vertices.reserve(lines.size() * 2);
  for (const Line& l : lines) {
    GVertex a;
    a.x = l.x1;
    a.y = l.y1;
    a.colour = l.colour;
    GVertex b = a;
    b.x = l.x2;
    b.y = l.y2;
    vertices.push_back(a);
    vertices.push_back(b);
  }
  const int bars = kHistory;
  device.DrawVertices(platform::PrimitiveType::LineList, bars, vertices.data(), sizeof(GVertex));
  // This offset holds because BuildLines emits exactly kHistory bars before the marker.
  const GVertex* marker = vertices.data() + 2 * bars;
  device.DrawVertices(platform::PrimitiveType::LineList, 1, marker, sizeof(GVertex));
}

PerfGraph& GetPerfGraph() {
  static std::unique_ptr<PerfGraph> graph;
  static bool registered = (RegisterSingletonReset([] { graph.reset(); }), true);
  (void)registered;
  // After a registered singleton reset drops the graph, the next call makes a fresh one with an
  // empty history.
  if (!graph) graph = std::make_unique<PerfGraph>();
  return *graph;
}
