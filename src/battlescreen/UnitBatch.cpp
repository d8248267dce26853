/*
 * Batches the units' body and shadow drawing. UnitBodyBatch records each piece with its padded
 * screen box and files it in a coarse grid of cells. Place then links the piece into the earliest
 * batch of its kind that is no earlier than the last batch holding an overlapping piece. Draw
 * walks the batches in creation order and resets everything. UnitShadowBatch only groups quads by
 * texture, stamping each quad's depth with the current level, and flushes once per texture. Each
 * class exposes one process-wide active instance through Active and SetActive.
 */
#include "battlescreen/UnitBatch.h"

#include <algorithm>
#include <cmath>

#include "battlescreen/BattleSprites.h"
#include "engine/D3DEngine.h"
#include "engine/ShaderEffects.h"
#include "engine/Textures.h"
#include "platform/Device.h"

namespace {
// The active batches are set by callers through SetActive, and are null when none is held.
UnitBodyBatch* g_active = nullptr;
UnitShadowBatch* g_activeShadows = nullptr;

bool Overlap(const UnitBodyBatch::Area& a, const UnitBodyBatch::Area& b) {
  // The comparisons are strict: boxes that only share an edge don't overlap and need no ordering.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

template <typename V>
UnitBodyBatch::Area AreaOf(const V* v, int n) {
  // Takes the box of the vertices, padded by a pixel on each side: x from 10 to 20 becomes 9 to
  // 21.
  UnitBodyBatch::Area a{v[0].x, v[0].y, v[0].x, v[0].y};
  for (int i = 1; i < n; ++i) {
    a.left = std::min(a.left, v[i].x);
    a.top = std::min(a.top, v[i].y);
    a.right = std::max(a.right, v[i].x);
    a.bottom = std::max(a.bottom, v[i].y);
  }
  // Pixels whose centres lie just outside still take a share at the edge.
  a.left -= 1.0f, a.top -= 1.0f, a.right += 1.0f, a.bottom += 1.0f;
  return a;
}

UnitBodyBatch::Area Union(const UnitBodyBatch::Area& a, const UnitBodyBatch::Area& b) {
  return UnitBodyBatch::Area{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                             std::max(a.bottom, b.bottom)};
}
}  // namespace

UnitBodyBatch* UnitBodyBatch::Active() { return g_active; }
void UnitBodyBatch::SetActive(UnitBodyBatch* batch) { g_active = batch; }

namespace {
// Screen cells of 64 pixels, eight of them before the screen's top-left and the rest
// reaching well past a large screen; what lies further out shares the edge cells.
constexpr int kCell = 64, kCellsBefore = 8, kCellsAcross = 64, kCellsDown = 48;
int CellAt(float c, int most) {
  // The screen's left or top edge falls at cell 8. c = 100 gives floor(1.5625) + 8 = 9, and c =
  // -600 gives -10 + 8 = -2, which clamps to 0. NaN fails the first test and lands in cell 0, and
  // values beyond a million go straight to the edge cells, keeping the int conversion in range.
  if (!(c > -1e6f)) return 0;
  if (!(c < 1e6f)) return most;
  return std::clamp(int(std::floor(c / float(kCell))) + kCellsBefore, 0, most);
}
}  // namespace

// The grid spans 64 * 64 = 4096 pixels across, starting at -512, and 48 * 64 = 3072 pixels down.
UnitBodyBatch::Cells UnitBodyBatch::CellsOf(const Area& a) {
  return Cells{CellAt(a.left, kCellsAcross - 1), CellAt(a.top, kCellsDown - 1),
               CellAt(a.right, kCellsAcross - 1), CellAt(a.bottom, kCellsDown - 1)};
}

void UnitBodyBatch::Begin() {
  pieces_.clear();
  batches_.clear();
  vertices_.clear();
  markVertices_.clear();
  // Only cells filled since the last Begin are emptied, instead of all 3072, and their capacity is
  // kept.
  for (uint32_t c : touchedCells_) cells_[c].clear();
  touchedCells_.clear();
  // Kinds of textures no longer drawn are let go now and then.
  if (kinds_.size() > 256) kinds_.clear();
  for (KindBatches& k : kinds_) k.batches.clear();
}

void UnitBodyBatch::Add(CLoadedTexture* texture, const GVertex* v, int n) {
  if (!v || n <= 0) return;
  Piece p;
  p.texture = texture;
  p.start = vertices_.size();
  p.count = size_t(n);
  p.area = AreaOf(v, n);
  // The vertices are copied, so the caller's array need not outlive the call.
  vertices_.insert(vertices_.end(), v, v + n);
  pieces_.push_back(p);
  Place(pieces_.size() - 1);
}

void UnitBodyBatch::AddMarks(CLoadedTexture* layer, CLoadedTexture* damage, const GVertex2* t, int n) {
  if (!t || n <= 0) return;
  Piece p;
  p.kind = MARKS;
  p.texture = layer;
  p.damage = damage;
  p.start = markVertices_.size();
  p.count = size_t(n);
  p.area = AreaOf(t, n);
  markVertices_.insert(markVertices_.end(), t, t + n);
  pieces_.push_back(p);
  Place(pieces_.size() - 1);
}

// Foreign pieces hold no vertices, and their area is taken as given, without padding.
void UnitBodyBatch::AddForeign(void* unit, const Area& reach) {
  Piece p;
  p.kind = FOREIGN;
  p.unit = unit;
  p.area = reach;
  pieces_.push_back(p);
  Place(pieces_.size() - 1);
}

void UnitBodyBatch::Place(size_t index) {
  // The grid of 64 * 48 cell lists is allocated on first use.
  if (cells_.empty()) cells_.resize(size_t(kCellsAcross) * kCellsDown);
  const Area area = pieces_[index].area;
  const Cells cells = CellsOf(area);
  size_t joined = batches_.size();
  if (pieces_[index].kind != FOREIGN) {
    // The latest batch with a piece under or over this one: the piece may join no batch
    // before it, or it would be drawn before what it lies over (or after what covers it).
    size_t latest = 0;
    // Cells only narrow the search; the exact box test decides, so a piece that shares a cell
    // without overlapping adds no constraint. With no overlap, latest stays 0 and any batch of the
    // kind is allowed.
    for (int y = cells.y0; y <= cells.y1; ++y)
      for (int x = cells.x0; x <= cells.x1; ++x)
        for (uint32_t k : cells_[size_t(y) * kCellsAcross + size_t(x)])
          if (pieces_[k].batch >= latest && Overlap(pieces_[k].area, area)) latest = pieces_[k].batch;
    // Then the earliest batch of its kind from there on.
    const Piece& p = pieces_[index];
    KindBatches* kind = nullptr;
    for (KindBatches& k : kinds_)
      if (k.kind == p.kind && k.texture == p.texture && k.damage == p.damage) kind = &k;
    if (!kind) {
      kinds_.emplace_back();
      kind = &kinds_.back();
      kind->kind = p.kind;
      kind->texture = p.texture;
      kind->damage = p.damage;
    }
    // kind->batches rises, because indices are pushed as batches are made, so lower_bound finds
    // the first batch at or after latest. Joining latest itself keeps order, since the piece goes
    // after the overlapping one within that batch. Example: A (texture T) makes batch 0, and a
    // foreign unit over A makes batch 1. B of T over that unit gets latest 1, finds no T batch
    // from there, and makes batch 2. C of T, overlapping nothing, joins batch 0.
    const auto from = std::lower_bound(kind->batches.begin(), kind->batches.end(), latest);
    if (from != kind->batches.end()) {
      joined = *from;
      Batch& batch = batches_[joined];
      pieces_[batch.last].next = index;
      batch.last = index;
      batch.area = Union(batch.area, area);
    } else {
      kind->batches.push_back(joined);
    }
  }
  // Foreign pieces always open a batch of their own, so any later piece over them must land in a
  // later batch.
  if (joined == batches_.size()) batches_.push_back(Batch{index, index, area});
  pieces_[index].batch = joined;
  for (int y = cells.y0; y <= cells.y1; ++y)
    for (int x = cells.x0; x <= cells.x1; ++x) {
      const uint32_t c = uint32_t(y * kCellsAcross + x);
      // A cell's first piece since Begin is recorded so Begin can empty that cell.
      if (cells_[c].empty()) touchedCells_.push_back(c);
      cells_[c].push_back(uint32_t(index));
    }
}

void UnitBodyBatch::QueueBatch(const Batch& b) {
  BeginUnitBatch();
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  // Every piece of the batch has this texture, since kinds match on it. The quads are only queued
  // here, and reach the screen when the shared buffer next flushes.
  vb.SetTexture(pieces_[b.first].texture);
  for (size_t k = b.first; k != SIZE_MAX; k = pieces_[k].next)
    vb.AddVertices(&vertices_[pieces_[k].start], int(pieces_[k].count));
}

void UnitBodyBatch::DrawMarkBatch(const Batch& b) {
  // Flushes first, so quads queued by earlier batches are drawn before these marks.
  GetGlobalVertexBuffer().Flush();
  D3DEngine& e = GetRenderDevice();
  const Piece& head = pieces_[b.first];
  joined_.clear();
  // Gathers every piece's triangles into one contiguous array, reused between calls, for a single
  // draw.
  for (size_t k = b.first; k != SIZE_MAX; k = pieces_[k].next)
    joined_.insert(joined_.end(), markVertices_.begin() + long(pieces_[k].start),
                   markVertices_.begin() + long(pieces_[k].start + pieces_[k].count));
  SetMaskedSpriteStates();
  e.SetStage1Texture(head.damage ? head.damage->Texture() : nullptr);
  if (platform::Device* d = e.Device()) {
    // Stage 1 takes its colour straight from its own texture, the damage sheet; the layer texture
    // is bound afterwards.
    d->SetTextureStageState(1, platform::StageState::ColorOp, platform::TOP_SELECTARG1);
    d->SetTextureStageState(1, platform::StageState::ColorArg1, platform::TA_TEXTURE);
  }
  if (head.texture) head.texture->Bind();
  e.DrawVertices(platform::PrimitiveType::TriangleList, int(joined_.size() / 3), joined_.data(),
                 sizeof(GVertex2));
  ResetMaskedSpriteStates();
}

size_t UnitBodyBatch::Draw(void (*drawForeign)(void* unit)) {
  for (const Batch& b : batches_) {
    const Piece& head = pieces_[b.first];
    // Batches go in creation order, which keeps every overlapping pair in the order queued. A null
    // drawForeign skips foreign units.
    if (head.kind == QUADS)
      QueueBatch(b);
    else if (head.kind == MARKS)
      DrawMarkBatch(b);
    else if (drawForeign)
      drawForeign(head.unit);
  }
  // The count is taken before Begin clears the list.
  const size_t batches = batches_.size();
  Begin();
  return batches;
}

UnitShadowBatch* UnitShadowBatch::Active() { return g_activeShadows; }
void UnitShadowBatch::SetActive(UnitShadowBatch* batch) { g_activeShadows = batch; }

void UnitShadowBatch::Begin() {
  // Textures no longer drawn are let go now and then.
  if (groups_.size() > 64) groups_.clear();
  for (Group& g : groups_) g.vertices.clear();
  // The level goes back to 0 on each Begin, so SetLevel must come before the quads it applies to.
  level_ = 0;
}

void UnitShadowBatch::Add(CLoadedTexture* texture, const GVertex* v, int n) {
  if (!v || n <= 0) return;
  Group* group = nullptr;
  for (Group& g : groups_)
    if (g.texture == texture) group = &g;
  if (!group) {
    groups_.emplace_back();
    group = &groups_.back();
    group->texture = texture;
  }
  const size_t from = group->vertices.size();
  group->vertices.insert(group->vertices.end(), v, v + n);
  // Only the new vertices get the level in z; earlier ones keep theirs.
  for (size_t i = from; i < group->vertices.size(); ++i) group->vertices[i].z = float(level_);
}

size_t UnitShadowBatch::Draw() {
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  // Flushes what is already queued, so it is drawn before the shadows and their states.
  vb.Flush();
  D3DEngine& e = GetRenderDevice();
  GShaderEffect* levels =
      e.ShaderSupport() ? GetShaderManager().GetShader("data/shaders/unitshadow.fx") : nullptr;
  // A shader with no loaded effect counts as none.
  if (levels && !levels->effect) levels = nullptr;
  platform::Device* d = e.Device();
  // The bias is read first and written back at the end, so the sampler is left as it was found.
  const uint32_t bias = d ? d->GetSamplerState(0, platform::SamplerState::MipLodBias) : 0;
  if (levels) {
    // The level is the one asked for: a sampler's bias would move it again.
    if (d) d->SetSamplerState(0, platform::SamplerState::MipLodBias, platform::FloatBits(0.0f));
    levels->Begin();
  }
  size_t draws = 0;
  for (Group& g : groups_) {
    if (g.vertices.empty()) continue;
    // Drawn the usual way, the depth is the vertices' own again.
    if (!levels)
      for (GVertex& v : g.vertices) v.z = 0.0f;
    BeginUnitBatch();
    vb.SetTexture(g.texture);
    vb.AddVertices(g.vertices.data(), int(g.vertices.size()));
    // One flush per texture: the return value counts these draws, and empty groups are skipped.
    vb.Flush();
    ++draws;
    g.vertices.clear();
  }
  if (levels) {
    levels->End();
    if (d) d->SetSamplerState(0, platform::SamplerState::MipLodBias, bias);
  }
  return draws;
}
