#pragma once
// The units' body pass in few draws. Each tank and building layer fits one texture, but a
// layer showing damage marks needs its own states between that layer and the next, which
// broke the batch once per marked layer. Here the layers and marks of those units are held
// back piece by piece in the order they were queued, with the other units' drawing in its
// place, and each piece joins the latest batch of its kind (layers of a texture, marks of
// a layer texture) that no piece or unit drawn between them overlaps on screen. What
// overlaps keeps its order, so the picture is the one drawn in the list's order.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "battlescreen/ShownArt.h"
#include "engine/VertexBuffer.h"

class CLoadedTexture;

class UnitBodyBatch : public LayerQuadSink {
 public:
  // A screen rectangle.
  struct Area {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  };

  // Starts a frame: nothing held.
  void Begin();
  // A layer's quads with the batch's texture at the time (while this batch is the sink).
  void Add(CLoadedTexture* texture, const GVertex* v, int n) override;
  // A layer's visible damage marks, as triangles masked by the layer's texture.
  void AddMarks(CLoadedTexture* layer, CLoadedTexture* damage, const GVertex2* triangles, int vertices);
  // A unit that draws itself (not held here), in its place, reaching that part of the screen.
  void AddForeign(void* unit, const Area& reach);
  // Draws everything held batch by batch ('drawForeign' draws a foreign unit) and
  // forgets it; returns the number of batches.
  size_t Draw(void (*drawForeign)(void* unit));

  // The batch held back while units draw (null when none): sprites hand it their marks.
  static UnitBodyBatch* Active();
  static void SetActive(UnitBodyBatch* batch);

 private:
  enum Kind { QUADS, MARKS, FOREIGN };
  struct Piece {
    Kind kind = QUADS;
    CLoadedTexture* texture = nullptr;  // the layer's texture
    CLoadedTexture* damage = nullptr;   // marks: the damage sheet
    void* unit = nullptr;               // foreign: the unit
    size_t start = 0, count = 0;        // in vertices_ or markVertices_
    Area area;
    size_t next = SIZE_MAX;  // the next piece of its batch
    size_t batch = 0;        // the batch it joined
  };
  struct Batch {
    size_t first = 0, last = 0;  // pieces, linked by 'next'
    Area area;                   // round all of them
  };
  void Place(size_t piece);
  // The range of screen cells an area touches (clamped to the grid).
  struct Cells {
    int x0, y0, x1, y1;
  };
  static Cells CellsOf(const Area& a);
  void QueueBatch(const Batch& b);
  void DrawMarkBatch(const Batch& b);

  std::vector<Piece> pieces_;
  std::vector<Batch> batches_;
  std::vector<GVertex> vertices_;
  std::vector<GVertex2> markVertices_;
  std::vector<GVertex2> joined_;
  // The pieces held, by the screen cells their areas touch: placing a piece looks only at
  // the pieces near it, not at every piece of every batch.
  std::vector<std::vector<uint32_t>> cells_;
  std::vector<uint32_t> touchedCells_;
  // The batches of each kind (layers of a texture, marks of a layer and damage sheet), in
  // the order they were made.
  struct KindBatches {
    Kind kind = QUADS;
    CLoadedTexture* texture = nullptr;
    CLoadedTexture* damage = nullptr;
    std::vector<size_t> batches;
  };
  std::vector<KindBatches> kinds_;
};

// The units' shadow pass. Shadows are black at one alpha, so they come out the same in any
// order: their quads are held here and drawn a texture at a time, each quad sampling the
// one mip level its size and the shadow's blur pick (carried in its depth), with a program
// that reads only the art's alpha; the rasteriser then works out no level of detail pixel
// by pixel. Without that program they draw as queued, with the blur's LOD bias.
class UnitShadowBatch : public LayerQuadSink {
 public:
  // Starts a frame: nothing held (the room is kept).
  void Begin();
  // The mip level the quads added next sample.
  void SetLevel(int level) { level_ = level; }
  void Add(CLoadedTexture* texture, const GVertex* v, int n) override;
  // Draws everything held and forgets it; returns the number of draws.
  size_t Draw();

  // The batch held while units queue their shadows (null when none).
  static UnitShadowBatch* Active();
  static void SetActive(UnitShadowBatch* batch);

 private:
  struct Group {
    CLoadedTexture* texture = nullptr;
    std::vector<GVertex> vertices;
  };
  std::vector<Group> groups_;
  int level_ = 0;
};
