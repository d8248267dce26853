#include "battlescreen/UnitBatch.h"

#include <algorithm>

#include "battlescreen/BattleSprites.h"
#include "engine/D3DEngine.h"
#include "engine/Textures.h"
#include "platform/Device.h"

namespace {
UnitBodyBatch* g_active = nullptr;

bool Overlap(const UnitBodyBatch::Area& a, const UnitBodyBatch::Area& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

template <typename V>
UnitBodyBatch::Area AreaOf(const V* v, int n) {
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

void UnitBodyBatch::Begin() {
  pieces_.clear();
  batches_.clear();
  vertices_.clear();
  markVertices_.clear();
}

void UnitBodyBatch::Add(CLoadedTexture* texture, const GVertex* v, int n) {
  if (!v || n <= 0) return;
  Piece p;
  p.texture = texture;
  p.start = vertices_.size();
  p.count = size_t(n);
  p.area = AreaOf(v, n);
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

void UnitBodyBatch::AddForeign(void* unit, const Area& reach) {
  Piece p;
  p.kind = FOREIGN;
  p.unit = unit;
  p.area = reach;
  pieces_.push_back(p);
  Place(pieces_.size() - 1);
}

void UnitBodyBatch::Place(size_t index) {
  Piece& p = pieces_[index];
  if (p.kind == FOREIGN) {
    batches_.push_back(Batch{index, index, p.area});
    return;
  }
  // The earliest batch of the same kind that nothing drawn between it and this piece (in
  // a batch after it) lies under or over.
  size_t join = SIZE_MAX;
  for (size_t b = batches_.size(); b-- > 0;) {
    const Batch& batch = batches_[b];
    const Piece& head = pieces_[batch.first];
    if (head.kind == p.kind && head.texture == p.texture && head.damage == p.damage) join = b;
    if (!Overlap(batch.area, p.area)) continue;
    bool under = false;
    for (size_t k = batch.first; k != SIZE_MAX && !under; k = pieces_[k].next)
      under = Overlap(pieces_[k].area, p.area);
    if (under) break;
  }
  if (join != SIZE_MAX) {
    Batch& batch = batches_[join];
    pieces_[batch.last].next = index;
    batch.last = index;
    batch.area = Union(batch.area, p.area);
    return;
  }
  Batch batch;
  batch.first = batch.last = index;
  batch.area = p.area;
  batches_.push_back(batch);
}

void UnitBodyBatch::QueueBatch(const Batch& b) {
  BeginUnitBatch();
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  vb.SetTexture(pieces_[b.first].texture);
  for (size_t k = b.first; k != SIZE_MAX; k = pieces_[k].next)
    vb.AddVertices(&vertices_[pieces_[k].start], int(pieces_[k].count));
}

void UnitBodyBatch::DrawMarkBatch(const Batch& b) {
  GetGlobalVertexBuffer().Flush();
  D3DEngine& e = GetRenderDevice();
  const Piece& head = pieces_[b.first];
  joined_.clear();
  for (size_t k = b.first; k != SIZE_MAX; k = pieces_[k].next)
    joined_.insert(joined_.end(), markVertices_.begin() + long(pieces_[k].start),
                   markVertices_.begin() + long(pieces_[k].start + pieces_[k].count));
  SetMaskedSpriteStates();
  e.SetStage1Texture(head.damage ? head.damage->Texture() : nullptr);
  if (platform::Device* d = e.Device()) {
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
    if (head.kind == QUADS)
      QueueBatch(b);
    else if (head.kind == MARKS)
      DrawMarkBatch(b);
    else if (drawForeign)
      drawForeign(head.unit);
  }
  const size_t batches = batches_.size();
  Begin();
  return batches;
}
