#include "battlehud/HudArt.h"

#include <algorithm>
#include <cstdio>

#include "battlescreen/ShownArt.h"
#include "engine/Strings.h"
#include "engine/TextRenderer.h"
#include "engine/Textures.h"
#include "engine/VertexBuffer.h"
#include "gui/GuiDraw.h"

namespace hud_art {
std::string Translated(const char* key) {
  const std::string& t = GetTranslation(key);
  return t.empty() ? std::string(key) : t;
}

CLoadedTexture* Plain() { return FindOrLoadTexture("deployment_square_fill.dds"); }

void FillRect(float l, float t, float r, float b, uint32_t colour) {
  gui_draw::QueueQuad(Plain(), l, t, r, b, 0.45f, 0.45f, 0.55f, 0.55f, colour);
}

// Panel art cut into bands, each drawn over the span its art reaches: the console's and
// the top strip's pieces are wide and much of them is the battlefield showing through.
void QueueBanded(CLoadedTexture* art, float left, float top, float right, float bottom, float u0, float v0,
                 float u1, float v1, uint32_t colour) {
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  vb.SetTexture(art);
  GVertex q[4];
  gui_draw::MakeQuad(q, left, top, right, bottom, u0, v0, u1, v1, colour);
  QueueTightBands(q, art ? art->Texture() : nullptr, 0, 16);
}

void PrintAt(int align, const std::string& text, float x, float y, uint32_t colour) {
  TextRenderer& tr = GetTextRenderer();
  tr.SetFont("18.dds", 16.0f);
  tr.Print(align, text.c_str(), x, y, colour);
}

std::string Clock(float ms) {
  const int s = std::max(0, static_cast<int>(ms / 1000.0f));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
  return buf;
}
}  // namespace hud_art
