// The device's per-frame counters on the null device (draws, texture binds, render-target
// switches, bytes uploaded; closed by each present), block-compressed textures, and on the
// OpenGL device the same counters for partial buffer uploads and compressed art.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/D3DEngine.h"
#include "engine/Textures.h"
#include "engine/VertexBuffer.h"
#include "platform/Dds.h"
#include "platform/GLDevice.h"
#include "platform/Image.h"
#include "platform/NullDevice.h"
#include "support/CoveredPixels.h"
#include "support/GLTestSupport.h"
#include "support/TestSupport.h"

using namespace platform;
using zt_test::CoveredPixels;

namespace {

struct Scene {
  std::unique_ptr<NullDevice> dev;
  std::unique_ptr<Texture> a, b, target;
  std::unique_ptr<VertexBuffer> vb;
  std::unique_ptr<IndexBuffer> ib;
  Scene() {
    PresentParameters pp;
    pp.backBufferWidth = 64;
    pp.backBufferHeight = 64;
    dev = std::make_unique<NullDevice>(pp);
    dev->CreateTexture(8, 8, 1, USAGE_NONE, Format::A8R8G8B8, Pool::Managed, &a);
    dev->CreateTexture(8, 8, 1, USAGE_NONE, Format::A8R8G8B8, Pool::Managed, &b);
    dev->CreateTexture(16, 16, 1, USAGE_RENDERTARGET, Format::A8R8G8B8, Pool::Default, &target);
    dev->CreateVertexBuffer(4 * 28 * 10, USAGE_DYNAMIC, FVF_ENGINE, Pool::Default, &vb);
    dev->CreateIndexBuffer(12, USAGE_NONE, Pool::Default, &ib);
    dev->SetFVF(FVF_ENGINE);
    // Creation is not part of the frames the cases count.
    dev->Present();
  }
  void DrawUP(int triangles) {
    std::vector<uint8_t> v(size_t(triangles) * 3 * 28);
    dev->DrawPrimitiveUP(PrimitiveType::TriangleList, triangles, v.data(), 28);
  }
  void DrawIndexed() {
    void* p = nullptr;
    ib->Lock(0, 0, &p, LOCK_NONE);
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(p, idx, sizeof idx);
    ib->Unlock();
    dev->SetStreamSource(vb.get(), 0, 28);
    dev->SetIndices(ib.get());
    dev->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 2);
  }
  void Upload(uint32_t offset, uint32_t bytes, uint32_t flags) {
    void* p = nullptr;
    ASSERT_EQ(vb->Lock(offset, bytes, &p, flags), D3D_OK);
    vb->Unlock();
  }
};

TEST(DeviceCountersTest, EachFrameCountsDrawsBindsTargetSwitchesAndBytes) {
  struct Case {
    const char* name;
    std::function<void(Scene&)> frame;
    uint64_t draws, binds, switches, bytes;
  } cases[] = {
      {"nothing drawn", [](Scene&) {}, 0, 0, 0, 0},
      {"one immediate draw sends its vertices", [](Scene& s) { s.DrawUP(2); }, 1, 0, 0, 2 * 3 * 28},
      {"an indexed draw sends only what was locked (12 index bytes)", [](Scene& s) { s.DrawIndexed(); }, 1, 0,
       0, 12},
      {"binding the bound texture again is no bind",
       [](Scene& s) {
         s.dev->SetTexture(0, s.a.get());
         s.dev->SetTexture(0, s.a.get());
         s.DrawUP(1);
       },
       1, 1, 0, 84},
      {"alternating textures: a bind per change",
       [](Scene& s) {
         for (int i = 0; i < 4; ++i) {
           s.dev->SetTexture(0, i % 2 ? s.b.get() : s.a.get());
           s.DrawUP(1);
         }
       },
       4, 4, 0, 4 * 84},
      {"to a target and back: two switches, setting the same target again none",
       [](Scene& s) {
         s.dev->SetRenderTarget(s.target.get());
         s.dev->SetRenderTarget(s.target.get());
         s.DrawUP(1);
         s.dev->SetRenderTarget(nullptr);
       },
       1, 0, 2, 84},
      {"partial buffer uploads count the locked ranges",
       [](Scene& s) {
         s.Upload(0, 4 * 28, LOCK_DISCARD);
         s.Upload(4 * 28, 8 * 28, LOCK_NOOVERWRITE);
       },
       0, 0, 0, 12 * 28},
      {"texels uploaded",
       [](Scene& s) {
         std::vector<uint32_t> px(64, 0xFFFFFFFFu);
         s.a->UploadLevel(0, 8, 8, px.data());
       },
       0, 0, 0, 8 * 8 * 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    // The frame before: the counters of this one start from zero after its present.
    s.DrawUP(3);
    s.dev->Present();
    c.frame(s);
    const FrameCounters now = s.dev->Counters();
    EXPECT_EQ(now.draws, c.draws);
    EXPECT_EQ(now.textureBinds, c.binds);
    EXPECT_EQ(now.targetSwitches, c.switches);
    EXPECT_EQ(now.bytesUploaded, c.bytes);
    s.dev->Present();
    const FrameCounters last = s.dev->LastFrameCounters();
    EXPECT_EQ(last.draws, c.draws) << "the presented frame stays readable";
    EXPECT_EQ(last.bytesUploaded, c.bytes);
    EXPECT_EQ(s.dev->Counters().draws, 0u) << "a present starts the next frame at zero";
    EXPECT_EQ(s.dev->Counters().bytesUploaded, 0u);
  }
}

TEST(DeviceCountersTest, AFailedPresentStillClosesTheFrame) {
  Scene s;
  s.DrawUP(1);
  s.dev->failPresent = D3DERR_DEVICELOST;
  EXPECT_EQ(s.dev->Present(), D3DERR_DEVICELOST);
  EXPECT_EQ(s.dev->LastFrameCounters().draws, 1u);
  EXPECT_EQ(s.dev->Counters().draws, 0u);
}

// A 12x8 picture with alpha, DXT5-compressed with two levels, written and read back.
std::string ScratchFile(const std::string& name) {
  const std::string folder = zt_test::UserRoot() + "/art";
  std::filesystem::create_directories(folder);
  return folder + "/" + name;
}

std::vector<uint8_t> SolidDxt5Blocks(int w, int h, uint8_t alpha) {
  // Alpha block: both endpoints 'alpha', all indices 0; colour block: pure red, indices 0.
  std::vector<uint8_t> out;
  for (size_t i = 0; i < CompressedLevelSize(Format::DXT5, w, h) / 16; ++i) {
    const uint8_t block[16] = {alpha, alpha, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    out.insert(out.end(), block, block + 16);
  }
  return out;
}

TEST(CompressedTextureTest, ACompressedFileKeepsItsBlocksAndTheNullDeviceSamplesThem) {
  const std::string path = ScratchFile("red.dds");
  std::vector<std::vector<uint8_t>> levels = {SolidDxt5Blocks(12, 8, 0x80), SolidDxt5Blocks(6, 4, 0x80)};
  ASSERT_TRUE(WriteCompressedDdsFile(path, 12, 8, Format::DXT5, levels));
  // Wrong level sizes are refused, not written.
  EXPECT_FALSE(WriteCompressedDdsFile(path + ".bad", 12, 8, Format::DXT5, {SolidDxt5Blocks(4, 4, 0)}));

  DecodedImage kept;
  std::string error;
  ASSERT_TRUE(LoadImageFile(path, &kept, &error, true)) << error;
  EXPECT_EQ(kept.sourceFormat, Format::DXT5);
  ASSERT_EQ(kept.blocks.size(), 2u);
  EXPECT_TRUE(kept.levels.empty());
  EXPECT_EQ(kept.blocks[0], levels[0]);
  DecodeBlocks(&kept);
  ASSERT_EQ(kept.levels.size(), 2u);
  EXPECT_EQ(kept.levels[0][0], 0x80FF0000u);
  EXPECT_EQ(kept.levels[1].size(), 6u * 4u);

  PresentParameters pp;
  NullDevice dev(pp);
  std::unique_ptr<Texture> tex;
  ASSERT_EQ(CreateTextureFromFile(dev, path, false, &tex), D3D_OK);
  EXPECT_EQ(tex->GetFormat(), Format::DXT5) << "compressed art reaches the device compressed";
  EXPECT_EQ(tex->Levels(), 2);
  EXPECT_EQ(dev.Counters().bytesUploaded, levels[0].size() + levels[1].size());
  std::vector<uint32_t> px;
  ASSERT_EQ(dev.ReadPixels(tex.get(), Rect{0, 0, 12, 8}, &px), D3D_OK);
  EXPECT_EQ(px[5 * 12 + 11], 0x80FF0000u);
  // Asked for a full mip chain, the blocks are decoded and the chain built as before.
  ASSERT_EQ(CreateTextureFromFile(dev, path, true, &tex), D3D_OK);
  EXPECT_EQ(tex->GetFormat(), Format::A8R8G8B8);
  EXPECT_EQ(tex->Levels(), 4);
  // Asked not to keep the blocks: decoded, with the file's own levels.
  ASSERT_EQ(CreateTextureFromFile(dev, path, false, &tex, nullptr, false), D3D_OK);
  EXPECT_EQ(tex->GetFormat(), Format::A8R8G8B8);
  EXPECT_EQ(tex->Levels(), 2);
  ASSERT_EQ(dev.ReadPixels(tex.get(), Rect{0, 0, 12, 8}, &px), D3D_OK);
  EXPECT_EQ(px[5 * 12 + 11], 0x80FF0000u);
}

// The pixels a frame touches: each triangle clipped to the viewport and scissor, lines
// by their length, clears by their rectangle, and one quad over a whole target counted as
// a full-target pass.
struct PixelCase {
  const char* what;
  std::vector<float> xy;  // pre-transformed positions (pixel centres on whole numbers)
  PrimitiveType type;
  Rect clip;
  uint64_t pixels;
};

std::vector<GVertex> Vertices(const std::vector<float>& xy) {
  std::vector<GVertex> v(xy.size() / 2);
  for (size_t i = 0; i < v.size(); ++i) {
    v[i].x = xy[i * 2];
    v[i].y = xy[i * 2 + 1];
    v[i].rhw = 1.0f;
    v[i].colour = 0xFFFFFFFFu;
  }
  return v;
}

TEST(DeviceCountersTest, DrawsCountTheirPixelsClippedToTheViewportAndScissor) {
  const std::vector<float> wholeQuad = {-0.5f, -0.5f, 63.5f, -0.5f, -0.5f, 63.5f, 63.5f, 63.5f};
  const std::vector<float> corner = {31.5f, 31.5f, 95.5f, 31.5f, 31.5f, 95.5f, 95.5f, 95.5f};
  const PixelCase cases[] = {
      {"a quad over the whole 64 x 64 back buffer", wholeQuad, PrimitiveType::TriangleStrip,
       Rect{0, 0, 64, 64}, 64 * 64},
      {"a quad half off the right and bottom edges", corner, PrimitiveType::TriangleStrip, Rect{0, 0, 64, 64},
       32 * 32},
      {"the whole quad inside a 16 x 8 scissor", wholeQuad, PrimitiveType::TriangleStrip, Rect{8, 8, 24, 16},
       16 * 8},
      {"one triangle, half of a 10 x 10 square",
       {-0.5f, -0.5f, 9.5f, -0.5f, -0.5f, 9.5f},
       PrimitiveType::TriangleList,
       Rect{0, 0, 64, 64},
       50},
      {"a fan of the same square",
       {-0.5f, -0.5f, 9.5f, -0.5f, 9.5f, 9.5f, -0.5f, 9.5f},
       PrimitiveType::TriangleFan,
       Rect{0, 0, 64, 64},
       100},
      {"a line 20 pixels long", {0.0f, 0.0f, 19.0f, 0.0f}, PrimitiveType::LineList, Rect{0, 0, 64, 64}, 20},
      {"a quad wholly off screen",
       {100.0f, 100.0f, 120.0f, 100.0f, 100.0f, 120.0f, 120.0f, 120.0f},
       PrimitiveType::TriangleStrip,
       Rect{0, 0, 64, 64},
       0},
  };
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CoveredPixels(c.type, c.xy, c.clip), c.pixels);
  }

  // Through the device: the viewport and the scissor clip what it counts.
  Scene s;
  std::vector<GVertex> quad = Vertices(wholeQuad);
  s.dev->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad.data(), 28);
  EXPECT_EQ(s.dev->Counters().drawnPixels, 64u * 64u);
  EXPECT_EQ(s.dev->Counters().fullTargetPasses, 1u) << "one quad over the whole target";
  s.dev->SetViewport(Viewport{0, 0, 32, 64});
  s.dev->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad.data(), 28);
  EXPECT_EQ(s.dev->Counters().drawnPixels, 64u * 64u + 32u * 64u);
  s.dev->SetRenderState(RenderState::ScissorTestEnable, 1);
  s.dev->SetScissorRect(Rect{0, 0, 16, 16});
  s.dev->Clear(CLEAR_TARGET, 0, 1.0f, 0);
  EXPECT_EQ(s.dev->Counters().clearedPixels, 16u * 16u) << "a clear fills only its rectangle";
  EXPECT_EQ(s.dev->Counters().clears, 1u);
  s.dev->SetRenderState(RenderState::ScissorTestEnable, 0);
  s.dev->SetRenderTarget(s.target.get());  // 16 x 16, its viewport the whole target
  s.dev->Clear(CLEAR_TARGET, 0, 1.0f, 0);
  EXPECT_EQ(s.dev->Counters().clearedPixels, 16u * 16u * 2u);
  s.dev->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad.data(), 28);
  EXPECT_EQ(s.dev->Counters().drawnPixels, 64u * 64u + 32u * 64u + 16u * 16u) << "clipped to the target";
  EXPECT_EQ(s.dev->Counters().PixelsTouched(), 64u * 64u + 32u * 64u + 16u * 16u * 3u);
  // An indexed quad reads its corners through the indices.
  s.dev->SetRenderTarget(nullptr);
  void* p = nullptr;
  s.vb->Lock(0, 0, &p, LOCK_NONE);
  std::memcpy(p, Vertices(corner).data(), 4 * sizeof(GVertex));
  s.vb->Unlock();
  const uint64_t before = s.dev->Counters().drawnPixels;
  s.DrawIndexed();
  EXPECT_EQ(s.dev->Counters().drawnPixels - before, 32u * 32u);
  s.dev->Present();
  EXPECT_EQ(s.dev->LastFrameCounters().drawnPixels, before + 32u * 32u);
  EXPECT_EQ(s.dev->Counters().PixelsTouched(), 0u) << "a present starts the next frame at zero";
}

// While a coverage grid is set, each draw marks the cells its triangles reach,
// clipped to the viewport; a target drawn at a scale marks them in its own pixels. A
// turned triangle marks, row by row, only the cells it reaches across that row.
TEST(DeviceCountersTest, DrawsMarkTheGridCellsTheirTrianglesReach) {
  struct Case {
    const char* what;
    std::vector<float> xy;
    PrimitiveType type;
    std::vector<std::pair<int, int>> cells;  // (column, row) of 8-pixel cells
  } cases[] = {
      {"a quad over pixels 0..7: its one cell",
       {-0.5f, -0.5f, 7.5f, -0.5f, -0.5f, 7.5f, 7.5f, 7.5f},
       PrimitiveType::TriangleStrip,
       {{0, 0}}},
      {"a quad over pixels 4..11: the four cells round the corner",
       {3.5f, 3.5f, 11.5f, 3.5f, 3.5f, 11.5f, 11.5f, 11.5f},
       PrimitiveType::TriangleStrip,
       {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {"a triangle over pixels 16..25 across and 16..17 down: its bounds",
       {15.5f, 15.5f, 25.5f, 15.5f, 15.5f, 17.5f},
       PrimitiveType::TriangleList,
       {{2, 2}, {3, 2}}},
      {"a fan past the right edge: clipped",
       {60.0f, 0.0f, 90.0f, 0.0f, 90.0f, 4.0f, 60.0f, 4.0f},
       PrimitiveType::TriangleFan,
       {{7, 0}}},
      {"a triangle turned across 32 by 32 pixels: the cells along its long edge, not its bounds",
       {-0.5f, -0.5f, 31.5f, -0.5f, -0.5f, 31.5f},
       PrimitiveType::TriangleList,
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {0, 3}}},
      {"a diamond inside 32 by 32 pixels: its corner cells left out",
       {15.5f, -0.5f, 31.5f, 15.5f, -0.5f, 15.5f, 15.5f, 31.5f},
       PrimitiveType::TriangleStrip,
       {{1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}}},
      {"a quad wholly off screen",
       {100.0f, 100.0f, 120.0f, 100.0f, 100.0f, 120.0f, 120.0f, 120.0f},
       PrimitiveType::TriangleStrip,
       {}},
      {"a line: not gathered", {0.0f, 0.0f, 40.0f, 0.0f}, PrimitiveType::LineList, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    CoverageGrid grid;
    grid.Reset(64, 64, 8);
    s.dev->SetCoverageGrid(&grid);
    const std::vector<GVertex> v = Vertices(c.xy);
    const int primitives = c.type == PrimitiveType::TriangleList ? int(v.size()) / 3
                           : c.type == PrimitiveType::LineList   ? int(v.size()) / 2
                                                                 : int(v.size()) - 2;
    s.dev->DrawPrimitiveUP(c.type, primitives, v.data(), 28);
    std::vector<std::pair<int, int>> marked;
    for (int row = 0; row < grid.rows; ++row)
      for (int column = 0; column < grid.columns; ++column)
        if (grid.Marked(column, row)) marked.emplace_back(column, row);
    std::sort(marked.begin(), marked.end(),
              [](auto a, auto b) { return std::tie(a.second, a.first) < std::tie(b.second, b.first); });
    std::vector<std::pair<int, int>> expected = c.cells;
    std::sort(expected.begin(), expected.end(),
              [](auto a, auto b) { return std::tie(a.second, a.first) < std::tie(b.second, b.first); });
    EXPECT_EQ(marked, expected);
  }

  // Unset, draws mark nothing.
  Scene s;
  CoverageGrid grid;
  grid.Reset(64, 64, 8);
  s.dev->SetCoverageGrid(&grid);
  s.dev->SetCoverageGrid(nullptr);
  const std::vector<GVertex> quad = Vertices({7.5f, 7.5f, 15.5f, 7.5f, 7.5f, 15.5f, 15.5f, 15.5f});
  s.dev->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad.data(), 28);
  EXPECT_EQ(std::count(grid.marked.begin(), grid.marked.end(), 1), 0);
}

// Quads of many shapes and places: corners in the order the batches give them (top left,
// top right, bottom left, bottom right), the batches' two triangles (0, 1, 2) and
// (2, 1, 3), a strip's (0, 1, 2) and (1, 2, 3).
struct QuadShape {
  const char* what;
  std::array<float, 8> xy;
};
std::array<float, 8> Turned(float cx, float cy, float w, float h, float degrees) {
  const float c = std::cos(degrees * 3.14159265f / 180.0f), s = std::sin(degrees * 3.14159265f / 180.0f);
  std::array<float, 8> out{};
  const float corners[4][2] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {-w / 2, h / 2}, {w / 2, h / 2}};
  for (int i = 0; i < 4; ++i) {
    out[size_t(i) * 2] = cx + corners[i][0] * c - corners[i][1] * s;
    out[size_t(i) * 2 + 1] = cy + corners[i][0] * s + corners[i][1] * c;
  }
  return out;
}
// The clip of these cases, pixels 8..55 across and 4..59 down: edges at 7.5, 55.5, 3.5
// and 59.5 in vertex space.
const Rect kQuadClip{8, 4, 56, 60};
const QuadShape kQuadShapes[] = {
    {"square, inside", {19.5f, 19.5f, 29.5f, 19.5f, 19.5f, 29.5f, 29.5f, 29.5f}},
    {"turned 30 degrees, inside", Turned(32, 32, 20, 10, 30)},
    {"turned 45 degrees, across the left edge", Turned(8, 30, 12, 12, 45)},
    {"turned 20 degrees, across the right edge", Turned(56, 30, 16, 8, 20)},
    {"across the top edge", Turned(30, 4, 10, 10, 10)},
    {"across the bottom edge", Turned(30, 60, 10, 10, -15)},
    {"across the clip's top-left corner", Turned(8, 4, 10, 10, 30)},
    {"only the bottom-right corner inside", {0, 0, 40, 0, 0, 40, 12, 12}},
    {"three corners left of the clip, one inside", {0, 10, 5, 10, 0, 30, 20, 30}},
    {"only the bottom-right corner outside", {10, 10, 40, 10, 10, 40, 70, 70}},
    {"only the top-left corner outside", {0, 0, 40, 10, 10, 40, 40, 40}},
    {"only the top-right corner outside", {10, 10, 60, 2, 10, 40, 40, 40}},
    {"over the whole clip", {-100, -100, 200, -100, -100, 200, 200, 200}},
    {"on the clip's edges exactly", {7.5f, 3.5f, 55.5f, 3.5f, 7.5f, 59.5f, 55.5f, 59.5f}},
    {"left of the clip, touching its edge", {-2.5f, 10, 7.5f, 10, -2.5f, 20, 7.5f, 20}},
    {"right of the clip", {55.5f, 10, 60, 10, 55.5f, 20, 60, 20}},
    {"above the clip", {10, -20, 20, -20, 10, 3.5f, 20, 3.5f}},
    {"below the clip", {10, 59.5f, 20, 59.5f, 10, 70, 20, 70}},
    {"off the target, far away", {1000, 1000, 1010, 1000, 1000, 1010, 1010, 1010}},
    {"beside the clip on two sides, crossing neither", {-10, -10, 5, -10, -10, 80, 5, 2}},
    {"no width", {20, 20, 20, 20, 20, 40, 20, 40}},
    {"a point", {30, 30, 30, 30, 30, 30, 30, 30}},
    {"a line along the clip's edge", {7.5f, 10, 7.5f, 10, 7.5f, 30, 7.5f, 30}},
    {"twisted (a bow tie)", {10, 10, 40, 40, 10, 40, 40, 10}},
    {"mirrored", {40, 10, 10, 10, 40, 40, 10, 40}},
    {"a puff under a pixel", {30.2f, 30.2f, 30.9f, 30.2f, 30.2f, 30.9f, 30.9f, 30.9f}},
    {"sub-pixel corners across an edge", {7.3f, 3.7f, 12.6f, 3.2f, 7.9f, 9.1f, 13.4f, 8.8f}},
};

std::vector<float> QuadTriangles(const std::array<float, 8>& q) {
  const int order[6] = {0, 1, 2, 2, 1, 3};
  std::vector<float> xy;
  for (int i : order) xy.insert(xy.end(), {q[size_t(i) * 2], q[size_t(i) * 2 + 1]});
  return xy;
}

// The device settles a quad wholly inside or outside the clip from its four corners; its
// counts must be those of the triangles clipped one by one.
TEST(DeviceCountersTest, QuadsCountAsTheirTrianglesClippedOneByOne) {
  Scene s;
  s.dev->SetRenderState(RenderState::ScissorTestEnable, 1);
  s.dev->SetScissorRect(kQuadClip);
  constexpr int kShapes = int(std::size(kQuadShapes));
  // All the shapes in one buffer after three vertices the draws skip (a batch drawn from
  // the middle of its ring), with the batches' indices for them and one loose triangle.
  std::unique_ptr<VertexBuffer> vb;
  std::unique_ptr<IndexBuffer> ib;
  ASSERT_EQ(s.dev->CreateVertexBuffer(uint32_t(3 + kShapes * 4) * 28u, USAGE_DYNAMIC, FVF_ENGINE,
                                      Pool::Default, &vb),
            D3D_OK);
  ASSERT_EQ(s.dev->CreateIndexBuffer(uint32_t(kShapes * 6 + 3) * 2u, USAGE_NONE, Pool::Default, &ib), D3D_OK);
  std::vector<float> all;
  for (const QuadShape& q : kQuadShapes) all.insert(all.end(), q.xy.begin(), q.xy.end());
  std::vector<GVertex> vertices = Vertices(std::vector<float>(6, 500.0f));
  for (const GVertex& v : Vertices(all)) vertices.push_back(v);
  std::vector<uint16_t> indices;
  for (int q = 0; q < kShapes; ++q)
    for (int i : {0, 1, 2, 2, 1, 3}) indices.push_back(uint16_t(q * 4 + i));
  for (int i : {5, 9, 14}) indices.push_back(uint16_t(i));
  void* p = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, &p, LOCK_NONE), D3D_OK);
  std::memcpy(p, vertices.data(), vertices.size() * sizeof(GVertex));
  vb->Unlock();
  ASSERT_EQ(ib->Lock(0, 0, &p, LOCK_NONE), D3D_OK);
  std::memcpy(p, indices.data(), indices.size() * 2);
  ib->Unlock();
  s.dev->SetStreamSource(vb.get(), 0, 28);
  s.dev->SetIndices(ib.get());
  auto drawn = [&](const std::function<void()>& draw) {
    const uint64_t before = s.dev->Counters().drawnPixels;
    draw();
    return s.dev->Counters().drawnPixels - before;
  };

  uint64_t inside = 0;
  for (int q = 0; q < kShapes; ++q) {
    const QuadShape& shape = kQuadShapes[q];
    SCOPED_TRACE(shape.what);
    const std::vector<float> corners(shape.xy.begin(), shape.xy.end());
    const uint64_t listed = CoveredPixels(PrimitiveType::TriangleList, QuadTriangles(shape.xy), kQuadClip);
    inside += listed;
    EXPECT_EQ(
        drawn([&] { s.dev->DrawIndexedPrimitive(PrimitiveType::TriangleList, 3, 0, 4 * kShapes, q * 6, 2); }),
        listed)
        << "a batched quad";
    std::vector<GVertex> strip = Vertices(corners);
    EXPECT_EQ(drawn([&] { s.dev->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, strip.data(), 28); }),
              CoveredPixels(PrimitiveType::TriangleStrip, corners, kQuadClip))
        << "a strip's quad";
    std::vector<GVertex> list = Vertices(QuadTriangles(shape.xy));
    EXPECT_EQ(drawn([&] { s.dev->DrawPrimitiveUP(PrimitiveType::TriangleList, 2, list.data(), 28); }), listed)
        << "an immediate list's quad";
  }
  EXPECT_GT(inside, 0u);
  // Every quad in one draw, then with a loose triangle after them: the areas add up before
  // rounding, as the triangles' own do.
  std::vector<float> batch;
  for (const QuadShape& q : kQuadShapes) {
    const std::vector<float> t = QuadTriangles(q.xy);
    batch.insert(batch.end(), t.begin(), t.end());
  }
  EXPECT_EQ(drawn([&] {
              s.dev->DrawIndexedPrimitive(PrimitiveType::TriangleList, 3, 0, 4 * kShapes, 0, 2 * kShapes);
            }),
            CoveredPixels(PrimitiveType::TriangleList, batch, kQuadClip));
  for (int i : {5, 9, 14}) batch.insert(batch.end(), {all[size_t(i) * 2], all[size_t(i) * 2 + 1]});
  EXPECT_EQ(drawn([&] {
              s.dev->DrawIndexedPrimitive(PrimitiveType::TriangleList, 3, 0, 4 * kShapes, 0, 2 * kShapes + 1);
            }),
            CoveredPixels(PrimitiveType::TriangleList, batch, kQuadClip));
  // A ribbon: one strip through all the corners, its triangles taken two by two.
  std::vector<GVertex> ribbon = Vertices(all);
  EXPECT_EQ(drawn([&] {
              s.dev->DrawPrimitiveUP(PrimitiveType::TriangleStrip, int(ribbon.size()) - 2, ribbon.data(), 28);
            }),
            CoveredPixels(PrimitiveType::TriangleStrip, all, kQuadClip));
  EXPECT_EQ(
      drawn([&] {
        s.dev->DrawPrimitiveUP(PrimitiveType::TriangleStrip, int(ribbon.size()) - 3, ribbon.data(), 28);
      }),
      CoveredPixels(PrimitiveType::TriangleStrip, std::vector<float>(all.begin(), all.end() - 2), kQuadClip))
      << "an odd number of triangles";
}

// How many texels to a pixel a draw shows its texture at: the larger of the texture
// coordinates' two screen derivatives, the most over its triangles.
TEST(MostTexelsPerPixelTest, TheLargestDerivativeOfAnyTriangle) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // A quad from (x, y), `w` x `h` pixels, turned by `turn` degrees, showing u and v from 0
  // to `span` of a 64 x 64 texture, as a list of two triangles.
  auto quad = [](float x, float y, float w, float h, float turn, float span) {
    const float c = std::cos(turn * 3.14159265f / 180.0f), s = std::sin(turn * 3.14159265f / 180.0f);
    GVertex q[4];
    for (int i = 0; i < 4; ++i) {
      const float lx = i % 2 ? w : 0.0f, ly = i / 2 ? h : 0.0f;
      q[i].x = x + lx * c - ly * s;
      q[i].y = y + lx * s + ly * c;
      q[i].u = i % 2 ? span : 0.0f;
      q[i].v = i / 2 ? span : 0.0f;
    }
    return std::vector<GVertex>{q[0], q[1], q[2], q[2], q[1], q[3]};
  };
  auto most = [](const std::vector<GVertex>& v, PrimitiveType type, int prims, float scale = 1.0f,
                 const std::vector<uint16_t>& indices = {}) {
    return MostTexelsPerPixel(type, prims, reinterpret_cast<const uint8_t*>(v.data()),
                              v.size() * sizeof(GVertex), int(sizeof(GVertex)),
                              indices.empty() ? nullptr : reinterpret_cast<const uint8_t*>(indices.data()),
                              indices.size() * 2, 0, 0, 20, 64.0f, 64.0f, scale);
  };
  struct Case {
    const char* name;
    std::vector<GVertex> v;
    float scale, expected;
  } cases[] = {
      {"texel for pixel", quad(10, 10, 64, 64, 0, 1.0f), 1.0f, 1.0f},
      {"drawn twice its size", quad(10, 10, 128, 128, 0, 1.0f), 1.0f, 0.5f},
      {"drawn at half its size", quad(10, 10, 32, 32, 0, 1.0f), 1.0f, 2.0f},
      {"squeezed on one axis only", quad(10, 10, 64, 32, 0, 1.0f), 1.0f, 2.0f},
      {"turned", quad(100, 10, 64, 64, 45, 1.0f), 1.0f, 1.0f},
      {"on a target at half the screen's resolution", quad(10, 10, 64, 64, 0, 1.0f), 0.5f, 2.0f},
      {"tiled twice over", quad(10, 10, 64, 64, 0, 2.0f), 1.0f, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(most(c.v, PrimitiveType::TriangleList, 2, c.scale), c.expected, 1e-3f);
  }
  // The largest of two: a magnified quad and a minified one in one draw.
  std::vector<GVertex> both = quad(0, 0, 128, 128, 0, 1.0f), small = quad(200, 0, 16, 16, 0, 1.0f);
  both.insert(both.end(), small.begin(), small.end());
  EXPECT_NEAR(most(both, PrimitiveType::TriangleList, 4), 4.0f, 1e-3f);
  // Asked only whether any triangle goes above 1: the answer is above 1.
  EXPECT_GT(MostTexelsPerPixel(PrimitiveType::TriangleList, 4, reinterpret_cast<const uint8_t*>(both.data()),
                               both.size() * sizeof(GVertex), int(sizeof(GVertex)), nullptr, 0, 0, 0, 20,
                               64.0f, 64.0f, 1.0f, 1.0f),
            1.0f);
  // The same quad as a strip, a fan and by index.
  const std::vector<GVertex> q = quad(10, 10, 32, 32, 0, 1.0f);
  EXPECT_NEAR(most({q[0], q[1], q[2], q[5]}, PrimitiveType::TriangleStrip, 2), 2.0f, 1e-3f);
  EXPECT_NEAR(most({q[0], q[1], q[5], q[2]}, PrimitiveType::TriangleFan, 2), 2.0f, 1e-3f);
  EXPECT_NEAR(most({q[0], q[1], q[2], q[5]}, PrimitiveType::TriangleList, 2, 1.0f, {0, 1, 2, 2, 1, 3}), 2.0f,
              1e-3f);
  // A triangle without area draws nothing and says nothing.
  std::vector<GVertex> flat = quad(10, 10, 64, 64, 0, 1.0f);
  flat.push_back(flat[0]);
  flat.push_back(flat[0]);
  flat.push_back(flat[0]);
  EXPECT_NEAR(most(flat, PrimitiveType::TriangleList, 3), 1.0f, 1e-3f);
  // What cannot be told.
  std::vector<GVertex> divided = q;
  divided[4].rhw = 0.5f;
  EXPECT_EQ(most(divided, PrimitiveType::TriangleList, 2), kInf) << "a perspective divide";
  EXPECT_EQ(most(q, PrimitiveType::TriangleList, 3), kInf) << "vertices past the buffer";
  EXPECT_EQ(most(q, PrimitiveType::TriangleList, 2, 1.0f, {0, 1, 9}), kInf) << "an index past the buffer";
  EXPECT_EQ(most(q, PrimitiveType::LineList, 2), kInf) << "lines";
}

// ---- The OpenGL device ----
class GLCountersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl_.Open("Zentrak counters", 256, 256, SDL_WINDOW_HIDDEN)) return;
    InitGlobalVertexBuffer();
  }
  void TearDown() override {
    if (gl_.IsOpen()) GetGlobalVertexBuffer().Release();
    gl_.Close();
  }
  zt_test::GLWindow gl_;
};

TEST_F(GLCountersTest, AFlushSendsTheWrittenRangeNotTheWholeBuffer) {
  D3DEngine& e = GetRenderDevice();
  Device* d = e.Device();
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  e.Flip();
  std::vector<GVertex> quads(8 * 4);
  for (size_t i = 0; i < quads.size(); ++i) {
    quads[i].x = float(i % 2) * 10;
    quads[i].y = float((i / 2) % 2) * 10;
  }
  e.BeginScene();
  for (int flush = 0; flush < 3; ++flush) {
    vb.AddVertices(quads.data(), int(quads.size()));
    vb.Flush();
  }
  e.EndScene();
  const FrameCounters c = d->Counters();
  EXPECT_EQ(c.draws, 3u);
  EXPECT_EQ(c.bytesUploaded, 3u * 32u * 28u)
      << "each flush sends its 32 vertices, not the 140,000-byte buffer";
  e.Flip();
  EXPECT_EQ(d->LastFrameCounters().bytesUploaded, 3u * 32u * 28u);
  EXPECT_GT(d->RefreshRate(), 0) << "the OpenGL device paces presents by a refresh rate";
}

TEST_F(GLCountersTest, PixelsAreCountedAsOnTheNullDeviceAndNewTargetsStartCleared) {
  ASSERT_TRUE(gl_.IsOpen());
  D3DEngine& e = GetRenderDevice();
  Device* d = e.Device();
  e.Flip();
  e.BeginScene();
  std::unique_ptr<Texture> target;
  ASSERT_EQ(d->CreateTexture(100, 60, 1, USAGE_RENDERTARGET, Format::X8R8G8B8, Pool::Default, &target),
            D3D_OK);
  d->SetRenderTarget(target.get());
  std::vector<GVertex> quad = Vertices({49.5f, 29.5f, 149.5f, 29.5f, 49.5f, 89.5f, 149.5f, 89.5f});
  d->SetFVF(FVF_ENGINE);
  const FrameCounters before = d->Counters();
  d->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad.data(), 28);
  EXPECT_EQ(d->Counters().drawnPixels - before.drawnPixels, 50u * 30u)
      << "the quarter of the quad inside the 100 x 60 target";
  d->Clear(CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  EXPECT_EQ(d->Counters().clearedPixels - before.clearedPixels, 100u * 60u);
  d->SetRenderTarget(nullptr);
  // A target made while another is bound starts opaque black and leaves the binding.
  std::unique_ptr<Texture> fresh;
  d->SetRenderTarget(target.get());
  ASSERT_EQ(d->CreateTexture(40, 30, 1, USAGE_RENDERTARGET, Format::A8R8G8B8, Pool::Default, &fresh), D3D_OK);
  d->Clear(CLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
  std::vector<uint32_t> px;
  ASSERT_EQ(d->ReadPixels(fresh.get(), Rect{0, 0, 40, 30}, &px), D3D_OK);
  EXPECT_EQ(px[0], 0u) << "a new target with alpha starts transparent black";
  EXPECT_EQ(px[40 * 30 - 1], 0u);
  ASSERT_EQ(d->ReadPixels(target.get(), Rect{0, 0, 100, 60}, &px), D3D_OK);
  EXPECT_EQ(px[0], 0xFF00FF00u) << "the clear after the creation went to the bound target";
  d->SetRenderTarget(nullptr);
  e.EndScene();
}

// A target drawn at half the screen's resolution: screen positions land at half scale,
// and a switch to it reaches only the part they can cover (one texel wider, for
// filtering), its counts in its own pixels. The same whether the target is the screen's
// size (the battle's light map) or made only as large as that part (a gathered layer's,
// which holds a quarter of the memory).
TEST_F(GLCountersTest, AScaledTargetTakesScreenPositionsAtItsScaleAndCountsItsOwnPixels) {
  ASSERT_TRUE(gl_.IsOpen());
  D3DEngine& e = GetRenderDevice();
  Device* d = e.Device();
  e.Flip();
  e.BeginScene();
  // The screen is 256 x 256: its part at half scale is 128 texels and one more.
  for (const int size : {256, 129}) {
    SCOPED_TRACE(size);
    std::unique_ptr<Texture> target;
    ASSERT_EQ(d->CreateTexture(size, size, 1, USAGE_RENDERTARGET, Format::X8R8G8B8, Pool::Default, &target),
              D3D_OK);
    d->SetRenderTarget(target.get());
    d->Clear(CLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);  // blue where the scaled clear does not reach
    target->SetDrawScale(0.5f);
    d->SetRenderTarget(nullptr);
    d->SetRenderTarget(target.get());
    Viewport part;
    d->GetViewport(&part);
    EXPECT_EQ(part.width, 129);
    EXPECT_EQ(part.height, 129);
    const FrameCounters before = d->Counters();
    d->Clear(CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    EXPECT_EQ(d->Counters().clearedPixels - before.clearedPixels, 129u * 129u)
        << "half of 256 x 256, and one texel more each way";
    // Screen pixels 20..59 across and 20..39 down: target pixels 10..29 and 10..19.
    std::vector<GVertex> quad = Vertices({19.5f, 19.5f, 59.5f, 19.5f, 19.5f, 39.5f, 59.5f, 39.5f});
    d->SetFVF(FVF_ENGINE);
    d->SetTexture(0, nullptr);
    const FrameCounters drawn = d->Counters();
    CoverageGrid grid;
    grid.Reset(129, 129, 10);
    d->SetCoverageGrid(&grid);
    d->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad.data(), 28);
    // The screen's far corner lands in the part's last texels.
    std::vector<GVertex> corner = Vertices({251.5f, 251.5f, 255.5f, 251.5f, 251.5f, 255.5f, 255.5f, 255.5f});
    d->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, corner.data(), 28);
    d->SetCoverageGrid(nullptr);
    EXPECT_EQ(d->Counters().drawnPixels - drawn.drawnPixels, 20u * 10u + 2u * 2u);
    // The grid is marked in the target's own pixels: 10..29 across, 10..19 down, and the
    // corner's 126..127.
    for (int row = 0; row < grid.rows; ++row)
      for (int column = 0; column < grid.columns; ++column)
        EXPECT_EQ(grid.Marked(column, row),
                  (row == 1 && (column == 1 || column == 2)) || (row == 12 && column == 12))
            << column << ", " << row;
    std::vector<uint32_t> px;
    ASSERT_EQ(d->ReadPixels(target.get(), Rect{0, 0, size, size}, &px), D3D_OK);
    auto at = [&](int x, int y) { return px[size_t(y) * size_t(size) + size_t(x)] & 0xFFFFFFu; };
    struct Probe {
      int x, y;
      uint32_t rgb;
      const char* what;
    } probes[] = {{10, 10, 0xFFFFFF, "the quad's first pixel"},
                  {29, 19, 0xFFFFFF, "its last"},
                  {30, 15, 0x000000, "right of it"},
                  {15, 20, 0x000000, "below it"},
                  {126, 126, 0xFFFFFF, "the screen's far corner"},
                  {127, 127, 0xFFFFFF, "its last texel"},
                  {128, 128, 0x000000, "the extra texel the clear reaches"}};
    for (const Probe& p : probes) EXPECT_EQ(at(p.x, p.y), p.rgb) << p.what;
    if (size > 129) {
      EXPECT_EQ(at(129, 129), 0x0000FFu) << "beyond the part, untouched";
      EXPECT_EQ(at(size - 1, size - 1), 0x0000FFu) << "the far corner, untouched";
    }
    target->SetDrawScale(1.0f);
    d->SetRenderTarget(nullptr);
  }
  e.EndScene();
}

// The game's batches on the OpenGL device count their quads as the triangles clipped one
// by one, on the back buffer and on a target drawn at half scale (its positions halved
// about the pixel centres before they are counted).
TEST_F(GLCountersTest, BatchedQuadsCountAsTheirTrianglesClippedOneByOne) {
  ZT_REQUIRE_GL(gl_);
  D3DEngine& e = GetRenderDevice();
  Device* d = e.Device();
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  e.Flip();
  e.BeginScene();
  std::unique_ptr<Texture> target;
  ASSERT_EQ(d->CreateTexture(64, 64, 1, USAGE_RENDERTARGET, Format::X8R8G8B8, Pool::Default, &target),
            D3D_OK);
  std::vector<float> all, triangles;
  for (const QuadShape& q : kQuadShapes) {
    all.insert(all.end(), q.xy.begin(), q.xy.end());
    const std::vector<float> t = QuadTriangles(q.xy);
    triangles.insert(triangles.end(), t.begin(), t.end());
  }
  const std::vector<GVertex> quads = Vertices(all);
  d->SetRenderState(RenderState::ScissorTestEnable, 1);
  for (const float scale : {1.0f, 0.5f}) {
    SCOPED_TRACE(scale);
    target->SetDrawScale(scale);
    d->SetRenderTarget(scale == 1.0f ? nullptr : target.get());
    d->SetScissorRect(kQuadClip);
    std::vector<float> counted = triangles;
    for (float& v : counted) v = scale == 1.0f ? v : (v + 0.5f) * scale - 0.5f;
    Viewport vp;
    d->GetViewport(&vp);
    const Rect clip = DrawClipRect(vp, true, kQuadClip, scale == 1.0f ? 256 : 64, scale == 1.0f ? 256 : 64);
    // After a batch of one quad, so the next is drawn from the middle of the ring.
    vb.AddVertices(quads.data(), 4);
    vb.Flush();
    const uint64_t before = d->Counters().drawnPixels;
    vb.AddVertices(quads.data(), int(quads.size()));
    vb.Flush();
    EXPECT_EQ(d->Counters().drawnPixels - before, CoveredPixels(PrimitiveType::TriangleList, counted, clip));
    EXPECT_GT(d->Counters().drawnPixels - before, 0u);
  }
  d->SetRenderState(RenderState::ScissorTestEnable, 0);
  target->SetDrawScale(1.0f);
  d->SetRenderTarget(nullptr);
  e.EndScene();
}

// The software rasteriser fills pixels on its own threads only once the game thread
// hands it the binned draws: the device hands them over as each half screen's worth of
// pixels is drawn, so filling runs beside the rest of the frame's drawing, and not for
// every small draw; once the rasteriser has filled all it was handed, a 64th of a screen
// is enough. Counted at the driver's own flush entry point.
int g_glFlushes = 0;
void (*g_realGLFlush)() = nullptr;
void CountingGLFlush() {
  ++g_glFlushes;
  g_realGLFlush();
}

TEST_F(GLCountersTest, DrawnPixelsAreHandedToTheRasteriserAsTheFrameIsDrawn) {
  ZT_REQUIRE_GL(gl_);
  D3DEngine& e = GetRenderDevice();
  Device* d = e.Device();
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  // The same with the pixels counted (benches, tests) and not (the game): then they are
  // told from the triangles' bounds.
  for (bool counting : {true, false}) {
    SCOPED_TRACE(counting ? "pixels counted" : "pixels not counted");
    d->SetPixelCounting(counting);
    e.Flip();
    // The entry point resolves itself on its first call: resolve it before standing in.
    glFlush();
    g_realGLFlush = epoxy_glFlush;
    epoxy_glFlush = CountingGLFlush;
    g_glFlushes = 0;
    e.BeginScene();
    // Sixty small quads (16 pixels each), one draw each, fewer than a 64th of the window's
    // pixels in all.
    for (int i = 0; i < 60; ++i) {
      const float x = float(i % 16) * 16 - 0.5f, y = float(i / 16) * 16 - 0.5f;
      std::vector<GVertex> quad = Vertices({x, y, x + 4, y, x, y + 4, x + 4, y + 4});
      vb.AddVertices(quad.data(), 4);
      vb.Flush();
    }
    const int afterSmall = g_glFlushes;
    // Then four quads over the whole 256 x 256 window, one draw each.
    std::vector<GVertex> whole = Vertices({-0.5f, -0.5f, 255.5f, -0.5f, -0.5f, 255.5f, 255.5f, 255.5f});
    for (int i = 0; i < 4; ++i) {
      vb.AddVertices(whole.data(), 4);
      vb.Flush();
    }
    const int afterWhole = g_glFlushes;
    // With every handed pixel filled, a 32 x 32 quad (a 64th of the window) goes at once.
    ASSERT_EQ(d->Finish(), D3D_OK);
    std::vector<GVertex> corner = Vertices({-0.5f, -0.5f, 31.5f, -0.5f, -0.5f, 31.5f, 31.5f, 31.5f});
    vb.AddVertices(corner.data(), 4);
    vb.Flush();
    const int afterDry = g_glFlushes;
    e.EndScene();
    epoxy_glFlush = g_realGLFlush;
    EXPECT_EQ(d->Counters().draws, 65u);
    EXPECT_EQ(afterSmall, 0) << "960 pixels are too few to hand over";
    EXPECT_EQ(afterWhole, 4) << "each whole-window draw (twice the half window) is handed over as drawn";
    EXPECT_EQ(d->Counters().handOvers, 4u);
    EXPECT_EQ(afterDry, 5) << "a dry rasteriser is handed a 64th of the window";
    EXPECT_EQ(d->Counters().dryHandOvers, 1u);
    EXPECT_EQ(d->Counters().drawnPixels, counting ? 60u * 16u + 4u * 256u * 256u + 32u * 32u : 0u);
    std::vector<uint32_t> px;
    ASSERT_EQ(d->ReadPixels(nullptr, Rect{0, 0, 256, 256}, &px), D3D_OK);
    EXPECT_EQ(px[128 * 256 + 128] & 0xFFFFFFu, 0xFFFFFFu) << "the handed-over draws were drawn";
  }
  d->SetPixelCounting(true);
}

// A software renderer's swap waits until every pixel of the frame is filled: a presented
// frame is swapped when the next frame first draws (or reads, or copies), so the game's
// work before that runs while the renderer fills it; the frame loop can ask for it sooner.
// A GPU's swap (which waits for the display) is not put off.
TEST_F(GLCountersTest, APresentedFrameIsShownWhenTheNextFrameFirstDraws) {
  ZT_REQUIRE_GL(gl_);
  D3DEngine& e = GetRenderDevice();
  Device* d = e.Device();
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  const bool software = IsSoftwareRasteriser(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  std::vector<GVertex> whole = Vertices({-0.5f, -0.5f, 255.5f, -0.5f, -0.5f, 255.5f, 255.5f, 255.5f});
  for (GVertex& v : whole) v.colour = 0xFF3060C0u;
  auto drawFrame = [&] {
    e.BeginScene();
    vb.AddVertices(whole.data(), 4);
    vb.Flush();
    e.EndScene();
    e.Flip();
  };
  drawFrame();
  uint64_t shown = d->FramesShown();
  struct Step {
    const char* name;
    std::function<void()> act;
    bool shows;  // puts the held frame on the screen
  } steps[] = {
      {"states, bindings and a new texture",
       [&] {
         d->SetRenderState(RenderState::AlphaBlendEnable, 1);
         d->SetTexture(0, nullptr);
         std::unique_ptr<Texture> t;
         EXPECT_EQ(d->CreateTexture(16, 16, 1, USAGE_NONE, Format::A8R8G8B8, Pool::Managed, &t), D3D_OK);
       },
       false},
      {"the next frame's first draw",
       [&] {
         e.BeginScene();
         vb.AddVertices(whole.data(), 4);
         vb.Flush();
         e.EndScene();
       },
       true},
      {"the frame loop, before it rests",
       [&] {
         e.Flip();
         EXPECT_EQ(d->FramesShown(), software ? shown : shown + 1);
         shown = d->FramesShown();
         d->ShowPresented();
       },
       true},
      {"asked again with nothing held", [&] { d->ShowPresented(); }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_EQ(d->FramesShown(), shown + (step.shows && software ? 1 : 0));
    shown = d->FramesShown();
  }
  // A read of the back buffer after the present reads the frame presented.
  drawFrame();
  std::vector<uint32_t> px;
  ASSERT_EQ(d->ReadPixels(nullptr, Rect{0, 0, 256, 256}, &px), D3D_OK);
  EXPECT_EQ(d->FramesShown(), shown + 1);
  EXPECT_EQ(px[128 * 256 + 128] & 0xFFFFFFu, 0x3060C0u);
}

// Immediate draws share one stream buffer: the vertex layout is pointed at it once, and
// the second UV set's constant is set only when a one-UV draw follows a two-UV one (each
// such call makes the driver rebuild its vertex state for the next draw).
int g_attribConstants = 0;
void (*g_realVertexAttrib2f)(GLuint, GLfloat, GLfloat) = nullptr;
void CountingVertexAttrib2f(GLuint index, GLfloat x, GLfloat y) {
  ++g_attribConstants;
  g_realVertexAttrib2f(index, x, y);
}

TEST_F(GLCountersTest, ImmediateDrawsOfOneLayoutSetTheVertexStateOnce) {
  ZT_REQUIRE_GL(gl_);
  D3DEngine& e = GetRenderDevice();
  Device* d = e.Device();
  e.Flip();
  glVertexAttrib2f(3, 0.0f, 0.0f);  // resolves the entry point before standing in
  g_realVertexAttrib2f = epoxy_glVertexAttrib2f;
  epoxy_glVertexAttrib2f = CountingVertexAttrib2f;
  e.BeginScene();
  d->SetTexture(0, nullptr);
  d->SetFVF(FVF_ENGINE);
  std::vector<GVertex> quad = Vertices({-0.5f, -0.5f, 9.5f, -0.5f, -0.5f, 9.5f, 9.5f, 9.5f});
  d->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad.data(), 28);
  g_attribConstants = 0;
  for (int i = 0; i < 20; ++i) d->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad.data(), 28);
  EXPECT_EQ(g_attribConstants, 0) << "twenty draws of the same layout";
  // A two-UV draw, then one-UV again: the constant once.
  struct TwoUV {
    float x, y, z, rhw;
    uint32_t colour;
    float u0, v0, u1, v1;
  };
  std::vector<TwoUV> two(4);
  for (size_t i = 0; i < 4; ++i) two[i] = {quad[i].x, quad[i].y, 0.0f, 1.0f, 0xFFFFFFFFu, 0, 0, 0, 0};
  d->SetFVF(FVF_TWOUV);
  d->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, two.data(), 36);
  d->SetFVF(FVF_ENGINE);
  d->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad.data(), 28);
  d->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad.data(), 28);
  EXPECT_EQ(g_attribConstants, 1) << "back to one UV set after two";
  e.EndScene();
  epoxy_glVertexAttrib2f = g_realVertexAttrib2f;
}

// More immediate vertices in a frame than the stream holds, and one draw larger than all
// of it: every draw still lands where its vertices say.
TEST_F(GLCountersTest, ImmediateDrawsBeyondTheStreamBufferStillDrawWhereTheySay) {
  ZT_REQUIRE_GL(gl_);
  D3DEngine& e = GetRenderDevice();
  Device* d = e.Device();
  e.Flip();
  e.BeginScene();
  d->SetTexture(0, nullptr);
  d->SetFVF(FVF_ENGINE);
  d->Clear(CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  // One pixel a draw across the whole window, twice over: 131,072 draws of 112 bytes, far
  // more than the stream's megabyte. The second pass paints the pixels green.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 256 * 256; ++i) {
      const float x = float(i % 256) - 0.5f, y = float(i / 256) - 0.5f;
      std::vector<GVertex> px = Vertices({x, y, x + 1, y, x, y + 1, x + 1, y + 1});
      for (GVertex& v : px) v.colour = pass == 0 ? 0xFFFF0000u : 0xFF00FF00u;
      d->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, px.data(), 28);
    }
  }
  std::vector<uint32_t> px;
  ASSERT_EQ(d->ReadPixels(nullptr, Rect{0, 0, 256, 256}, &px), D3D_OK);
  int green = 0;
  for (uint32_t p : px) green += (p & 0xFFFFFFu) == 0x00FF00u;
  EXPECT_EQ(green, 256 * 256) << "every pixel drawn by its own draw, in order";
  // One triangle list of 40,000 vertices (1.1 MB), the last quad blue over one corner,
  // then a small draw after it in white.
  std::vector<GVertex> big;
  for (int i = 0; i < 6666; ++i) {
    const bool last = i == 6665;
    const float x1 = last ? 15.5f : 255.5f, y1 = last ? 15.5f : 255.5f;
    std::vector<GVertex> q = Vertices({-0.5f, -0.5f, x1, -0.5f, -0.5f, y1, x1, -0.5f, x1, y1, -0.5f, y1});
    for (GVertex& v : q) v.colour = last ? 0xFF0000FFu : 0xFF404040u;
    big.insert(big.end(), q.begin(), q.end());
  }
  ASSERT_GT(big.size() * sizeof(GVertex), size_t(1) << 20);
  d->DrawPrimitiveUP(PrimitiveType::TriangleList, int(big.size() / 3), big.data(), 28);
  std::vector<GVertex> small = Vertices({99.5f, 99.5f, 109.5f, 99.5f, 99.5f, 109.5f, 109.5f, 109.5f});
  d->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, small.data(), 28);
  ASSERT_EQ(d->ReadPixels(nullptr, Rect{0, 0, 256, 256}, &px), D3D_OK);
  EXPECT_EQ(px[5 * 256 + 5] & 0xFFFFFFu, 0x0000FFu) << "the large draw's last quad";
  EXPECT_EQ(px[200 * 256 + 200] & 0xFFFFFFu, 0x404040u) << "the large draw's other quads";
  EXPECT_EQ(px[105 * 256 + 105] & 0xFFFFFFu, 0xFFFFFFu) << "the small draw after it";
  e.EndScene();
}

TEST_F(GLCountersTest, CompressedArtIsDecodedOnASoftwareRasteriserAndSamplesLikeTheFile) {
  // Loaded the way the game loads art: by name, from a texture folder.
  const std::string folder = std::filesystem::path(ScratchFile("red.dds")).parent_path().string();
  ASSERT_TRUE(WriteCompressedDdsFile(folder + "/red.dds", 8, 8, Format::DXT5, {SolidDxt5Blocks(8, 8, 0xFF)}));
  D3DEngine& e = GetRenderDevice();
  e.TextureFolders().insert(e.TextureFolders().begin(), folder);
  CLoadedTexture* art = FindOrLoadTexture("red.dds");
  e.TextureFolders().erase(e.TextureFolders().begin());
  ASSERT_NE(art, nullptr);
  ASSERT_NE(art->Texture(), nullptr);
  // Where a GPU samples S3TC the blocks go up as they are; a CPU rasteriser gets texels.
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const Format expected = IsSoftwareRasteriser(renderer) ? Format::A8R8G8B8 : Format::DXT5;
  EXPECT_EQ(art->Texture()->GetFormat(), expected) << "renderer: " << (renderer ? renderer : "none");
  std::vector<uint32_t> px;
  ASSERT_EQ(e.Device()->ReadPixels(art->Texture(), Rect{0, 0, 8, 8}, &px), D3D_OK);
  EXPECT_EQ(px[0], 0xFFFF0000u);
  EXPECT_EQ(px[63], 0xFFFF0000u);
}

// Art with a mip chain that a draw shows at its largest level's size or larger is read
// from that level alone, as the nearest-level filter would pick it for every pixel: each
// level here is one colour, so the picture tells the level read.
TEST_F(GLCountersTest, ArtShownAtItsSizeOrLargerIsReadFromItsLargestLevelAlone) {
  ZT_REQUIRE_GL(gl_);
  D3DEngine& e = GetRenderDevice();
  Device* d = e.Device();
  std::unique_ptr<Texture> art;
  ASSERT_EQ(d->CreateTexture(64, 64, 0, USAGE_NONE, Format::A8R8G8B8, Pool::Managed, &art), D3D_OK);
  ASSERT_GT(art->Levels(), 2);
  const uint32_t colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  for (int level = 0; level < art->Levels(); ++level) {
    const int side = std::max(1, 64 >> level);
    std::vector<uint32_t> texels(size_t(side) * size_t(side), colours[std::min(level, 2)]);
    ASSERT_EQ(art->UploadLevel(level, side, side, texels.data()), D3D_OK);
  }
  struct Case {
    float side;  // on screen, showing the whole 64 x 64 texels
    bool largestAlone;
    uint32_t shown;
  } cases[] = {
      {128.0f, true, colours[0]},  // magnified
      {64.0f, true, colours[0]},   // texel for pixel
      {50.0f, true, colours[0]},   // 1.28 texels a pixel: still the largest level
      {40.0f, false, colours[1]},  // 1.6: the next level
      {16.0f, false, colours[2]},  // 4: two levels down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    e.Flip();
    e.BeginScene();
    e.ClearTarget(0xFF000000u);
    e.SetTexture(art.get());
    e.SetPointFiltering(false);
    d->SetSamplerState(0, SamplerState::MipFilter, TEXF_POINT);
    d->SetRenderState(RenderState::AlphaBlendEnable, 0);
    GVertex q[4];
    for (int i = 0; i < 4; ++i) {
      q[i].x = 20.0f + (i % 2 ? c.side : 0.0f) - 0.5f;
      q[i].y = 20.0f + (i / 2 ? c.side : 0.0f) - 0.5f;
      q[i].u = float(i % 2);
      q[i].v = float(i / 2);
    }
    const uint64_t before = d->Counters().largestLevelDraws;
    e.DrawVertices(PrimitiveType::TriangleStrip, 2, q, sizeof(GVertex));
    EXPECT_EQ(d->Counters().largestLevelDraws - before, c.largestAlone ? 1u : 0u);
    std::vector<uint32_t> px;
    ASSERT_EQ(d->ReadPixels(nullptr, Rect{30, 30, 31, 31}, &px), D3D_OK);
    EXPECT_EQ(px[0] | 0xFF000000u, c.shown);
    e.EndScene();
    e.SetTexture(nullptr);
    d->SetRenderState(RenderState::AlphaBlendEnable, 1);
  }
}

TEST(SoftwareRasteriserTest, MesasCpuDriversAreToldFromGpus) {
  const struct {
    const char* renderer;
    bool cpu;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa DRI Intel(R) Software Rasterizer", true},
      {"Mesa X11 swrast", true},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"", false},
      {nullptr, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsSoftwareRasteriser(c.renderer), c.cpu) << (c.renderer ? c.renderer : "(no renderer)");
}

}  // namespace
