/*
 * Builds a picture of a unit design or hull variant and keeps it as a DDS file in the user's
 * design-textures folder. GetTexture names the picture from a prefix plus a hash of everything
 * that shapes it (Stamp). It returns at once when that texture is loaded or the file exists;
 * otherwise it composes the picture. Compose draws the variant's layers twice into the cells
 * target: once normally, and once with additive blending shifted one cell to the right.
 * SaveComposite then runs a shader over that pair into the result target and saves only the
 * top-left cell. isHull, set in GetTexture, chooses the cell size for both later steps.
 */
#include "battlescreen/DesignSprite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine/D3DEngine.h"
#include "engine/ErrorReporting.h"
#include "engine/Folders.h"
#include "engine/Log.h"
#include "engine/SettingsFile.h"
#include "engine/ShaderEffects.h"
#include "engine/Singletons.h"
#include "engine/Textures.h"
#include "engine/VertexBuffer.h"
#include "simdata/UnitDesign.h"
#include "simdata/UnitHull.h"
#include "simdata/UnitHullVariant.h"

namespace {
constexpr const char* kCells = "rt_icon_compositor";
constexpr const char* kResult = "rt_icon_compositor2";
// Both targets share this size; a cell of side C sits at the top left, and its additive copy sits
// at x = C.
constexpr int kTargetWidth = 512, kTargetHeight = 256;

// FNV-1a step: each byte is xored in, then the hash is multiplied by the FNV prime. Stamp starts
// it from the offset basis 2166136261.
uint32_t Fnv(uint32_t h, const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}
// The trailing zero byte separates strings, so "ab" then "c" hashes differently from "a" then
// "bc".
uint32_t Fnv(uint32_t h, const std::string& s) { return Fnv(Fnv(h, s.data(), s.size()), "\0", 1); }
uint32_t Fnv(uint32_t h, float f) { return Fnv(h, &f, sizeof f); }

// Sheet cell n of a 16 x 8 layout.
void CellUV(int n, float* u0, float* v0, float* u1, float* v1) {
  *u0 = float(n % 16) / 16.0f;
  *u1 = float(n % 16 + 1) / 16.0f;
  *v0 = float(n / 16) / 8.0f;
  *v1 = float(n / 16 + 1) / 8.0f;
}

// Cells are indices into the 16 x 8 sheet; 64, for example, is column 0, row 4. Any other layer
// name gives -1, which DrawLayers logs and skips.
int InfantryCell(const std::string& layer) {
  if (layer == "infantry_legs") return 7;
  if (layer == "infantry_legs_armor") return 40;
  if (layer == "infantry_torso") return 64;
  if (layer == "infantry_torso_armor") return 72;
  if (layer == "infantry_head") return 80;
  return -1;
}

// A quad of size w x h centred on (cx, cy), with vertices in top-left, top-right, bottom-left,
// bottom-right order for a two-triangle strip. Each corner moves up and left by half a pixel so
// texels land on pixel centres.
void DrawQuad(float cx, float cy, float w, float h, float u0, float v0, float u1, float v1, uint32_t colour) {
  GVertex v[4];
  const float xs[4] = {cx - w / 2, cx + w / 2, cx - w / 2, cx + w / 2};
  const float ys[4] = {cy - h / 2, cy - h / 2, cy + h / 2, cy + h / 2};
  const float us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; ++i) {
    v[i].x = xs[i] - 0.5f;
    v[i].y = ys[i] - 0.5f;
    v[i].colour = colour;
    v[i].u = us[i];
    v[i].v = vs[i];
  }
  D3DEngine& e = GetRenderDevice();
  e.EnsureScene();
  e.DrawVertices(platform::PrimitiveType::TriangleStrip, 2, v, sizeof(GVertex));
}

// False with no device at all, as well as when the device draws nothing.
bool DeviceDrawsPixels() {
  platform::Device* d = GetRenderDevice().Device();
  return d && d->DrawsPixels();
}

// Created once at 512 x 256 ARGB; later calls reuse the existing target.
void EnsureTarget(const char* name) {
  D3DEngine& e = GetRenderDevice();
  if (!e.HasTexture(name))
    e.CreateRenderTarget(name, kTargetWidth, kTargetHeight, platform::Format::A8R8G8B8);
}

void SetDestBlend(uint32_t blend) {
  if (platform::Device* d = GetRenderDevice().Device())
    d->SetRenderState(platform::RenderState::DestBlend, blend);
}
}  // namespace

// Built lazily. The reset registered once through the static initialiser deletes it, so the next
// call makes a fresh one.
GUI_BS_DesignSprite& GUI_BS_DesignSprite::Instance() {
  static GUI_BS_DesignSprite* sprite = nullptr;
  static bool registered = (RegisterSingletonReset([] {
                              delete sprite;
                              sprite = nullptr;
                            }),
                            true);
  (void)registered;
  if (!sprite) sprite = new GUI_BS_DesignSprite();
  return *sprite;
}

// Keeps letters, digits, '-' and '_' and turns everything else into '_', stopping at
// kMaxNameLength. For example, "Tank Mk.2" becomes "Tank_Mk_2"; an empty name gives "_".
std::string GUI_BS_DesignSprite::SafeName(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (out.size() >= kMaxNameLength) break;
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    out += plain ? c : '_';
  }
  return out.empty() ? "_" : out;
}

// A null variant returns the bare basis. Only the first design layer whose name matches each
// variant layer adds its colour.
uint32_t GUI_BS_DesignSprite::Stamp(const SIM_UnitHullVariant* variant, const SIM_UnitDesign* design) {
  uint32_t h = 2166136261u;
  if (!variant) return h;
  // How the cells are combined: a changed combination makes every cached picture anew
  // (3: mech legs from the legs layer's own sheet).
  h = Fnv(h, std::string("picture 3"));
  if (variant->hull) {
    h = Fnv(h, variant->hull->name);
    h = Fnv(h, variant->hull->size);
    h = Fnv(h, &variant->hull->sizeType, sizeof variant->hull->sizeType);
  }
  h = Fnv(h, variant->name);
  h = Fnv(h, variant->extent);
  for (const VariantLayer& l : variant->layers) {
    h = Fnv(h, l.layerName);
    h = Fnv(h, l.texture);
    h = Fnv(h, l.visible ? "1" : "0", 1);
    for (float f : {l.sizex, l.sizey, l.offsetx, l.offsety, l.texLeft, l.texTop, l.texRight, l.texBottom})
      h = Fnv(h, f);
    if (design)
      for (const DesignLayer& d : design->layers)
        if (d.name == l.layerName) {
          h = Fnv(h, d.colour, sizeof d.colour);
          break;
        }
  }
  return h;
}

std::string GUI_BS_DesignSprite::Folder() { return GetUserFolder(USERFOLDER_DESIGNTEXTURES); }

std::string GUI_BS_DesignSprite::GetTexture(const std::string& name, bool hullMode,
                                            const std::string& variantName) {
  const SIM_UnitDesign* design = nullptr;
  const SIM_UnitHullVariant* variant = nullptr;
  std::string prefix;
  if (!hullMode) {
    design = SIM_UnitDesignManager::Get().FindDesign(name);
    if (!design) design = SIM_UnitDesignManager::Get().FindAIDesign(name);
    if (!design || !design->variant) {
      ZT_ASSERT(design != nullptr && design->variant != nullptr);
      return "";
    }
    variant = design->variant;
    prefix = "udes_" + SafeName(name);
  } else {
    SIM_UnitHull* hull = SIM_UnitHullManager::Get().GetHull(name);
    if (!hull) {
      ZT_ASSERT(hull != nullptr);
      return "";
    }
    if (variantName.empty()) {
      variant = hull->variants.empty() ? nullptr : hull->variants.front();
      prefix = "hull_" + SafeName(name);
    } else {
      variant = hull->TryFindVariant(variantName);
      prefix = "var_" + SafeName(variantName);
    }
    if (!variant) {
      ZT_ASSERT(variant != nullptr);
      return "";
    }
  }
  // "_" plus eight hex digits plus ".dds" always adds 13 characters to the prefix.
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "_%08x", Stamp(variant, design));
  const std::string key = prefix + stamp + ".dds";
  D3DEngine& e = GetRenderDevice();
  // Already loaded in this run.
  if (e.HasTexture(key.c_str())) return key;
  const std::string folder = Folder();
  // Saved by an earlier run under the same stamp.
  if (!folder.empty() && FileExists(folder + "/" + key)) return key;
  // DrawLayers and SaveComposite read this to choose between kHullCell and kDesignCell.
  isHull = hullMode ? 1 : 0;
  // A device that draws nothing would leave the picture blank, and every later run
  // would trust it.
  if (folder.empty() || !DeviceDrawsPixels()) return key;
  if (Compose(key, variant, design)) {
    ++compositions;
    // Older pictures of the same name show what it used to be.
    for (const std::string& old : ListFiles(folder + "/" + prefix + "_*.dds"))
      if (old != key && old.size() == key.size()) std::remove((folder + "/" + old).c_str());
  }
  return key;
}

// Removes every saved picture of the design, whatever its stamp, and unloads each one.
void GUI_BS_DesignSprite::DeleteCachedFile(const std::string& designName) {
  const std::string folder = Folder();
  if (folder.empty()) return;
  const std::string prefix = "udes_" + SafeName(designName) + "_";
  for (const std::string& file : ListFiles(folder + "/" + prefix + "*.dds")) {
    // The prefix ends in "_", so a match is prefix + 8 hex digits + ".dds" = prefix + 12
    // characters.
    if (file.size() != prefix.size() + 12) continue;  // another design's longer name
    std::remove((folder + "/" + file).c_str());
    // A design saved again shows its new picture in this run too.
    UnloadTexture(file);
  }
}

bool GUI_BS_DesignSprite::Compose(const std::string& key, const SIM_UnitHullVariant* variant,
                                  const SIM_UnitDesign* design) {
  D3DEngine& e = GetRenderDevice();
  EnsureTarget(kCells);
  EnsureTarget(kResult);
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  // Pending vertices are drawn before the target changes, so they cannot land in the cells.
  vb.Flush();
  e.BeginScene();
  // The caller's target is remembered so both the failure path and the success path can restore
  // it.
  e.RememberRenderTarget();
  if (!e.SetRenderTarget(kCells)) {
    LogError("Failed to set render target");
    e.RestoreRenderTarget();
    e.EndScene();
    return false;
  }
  // Transparent black, so the space outside the drawn layers stays empty.
  e.ClearTarget(0x00000000u);
  RenderCell(variant, design, false);
  RenderCell(variant, design, true);
  e.RestoreRenderTarget();
  e.EndScene();
  return SaveComposite(key);
}

// The additive pass sets the destination blend to ONE, so overlapping layers sum in the shifted
// copy. Afterwards it sets INVSRCALPHA again. MarkBlendDirty makes SetNormalBlend reapply its
// states instead of trusting the cached ones.
void GUI_BS_DesignSprite::RenderCell(const SIM_UnitHullVariant* variant, const SIM_UnitDesign* design,
                                     bool additive) {
  D3DEngine& e = GetRenderDevice();
  e.MarkBlendDirty();
  e.SetNormalBlend();
  if (additive) SetDestBlend(platform::BLEND_ONE);
  DrawLayers(variant, design, additive);
  if (additive) SetDestBlend(platform::BLEND_INVSRCALPHA);
  e.MarkBlendDirty();
  e.SetNormalBlend();
}

void GUI_BS_DesignSprite::DrawLayers(const SIM_UnitHullVariant* variant, const SIM_UnitDesign* design,
                                     bool additive) {
  // S fits the variant's extent (never below 256) into the cell. For example, a cell of 64 with
  // extent 512 gives S = 32. A layer as wide as the hull's size R is then 32 pixels wide, and
  // offsets scale by the same S / R.
  const float C = isHull ? float(kHullCell) : float(kDesignCell);
  const SIM_UnitHull* hull = variant->hull;
  const float R = hull && hull->size > 0.0f ? hull->size : 256.0f;
  const float E = std::max(variant->extent, 256.0f);
  const float S = C / (E / 256.0f);
  const float shift = additive ? C : 0.0f;
  const bool infantry = hull && hull->sizeType == SIZETYPE_INFANTRY;
  for (const VariantLayer& l : variant->layers) {
    if (!l.visible) continue;
    const float w = l.sizex / R * S, h = l.sizey / R * S;
    // Offsets are from the hull's centre, as the battle draws them.
    const float cx = C / 2 + l.offsetx / R * S + shift, cy = C / 2 + l.offsety / R * S;
    uint32_t colour = 0xFFFFFFFFu;
    if (!isHull && design) {
      const DesignLayer* d = nullptr;
      for (const DesignLayer& dl : design->layers)
        if (dl.name == l.layerName) d = &dl;
      if (d) {
        auto c = [](int32_t v) { return uint32_t(std::clamp(v, 0, 255)); };
        // Design components 0, 1, 2 become red, green, blue and component 3 becomes alpha, each
        // clamped to 0..255 and packed as ARGB.
        colour = c(d->colour[3]) << 24 | c(d->colour[0]) << 16 | c(d->colour[1]) << 8 | c(d->colour[2]);
      } else {
        LogErrorF("Design %s has no colour for layer %s; drawn white", design->name.c_str(),
                  l.layerName.c_str());
      }
    }
    float u0, v0, u1, v1;
    if (infantry) {
      const int cell = InfantryCell(l.layerName);
      if (cell < 0) {
        LogErrorF("Invalid design sprite layer %s", l.layerName.c_str());
        continue;
      }
      SetTextureByName(l.texture);
      CellUV(cell, &u0, &v0, &u1, &v1);
      DrawQuad(cx, cy, w, h, u0, v0, u1, v1, colour);
    } else if (l.layerName == "mech_legs" && hull) {
      // Without a legs sheet named in the hull table, the layer's own texture is the sheet
      // the battle draws the legs from; no texture at all would paint two white boxes.
      const std::string legs = hull->Row().GetString("legs");
      SetTextureByName(legs.empty() ? l.texture : legs);
      // Cell 75 is column 11, row 4 of the sheet.
      CellUV(75, &u0, &v0, &u1, &v1);
      // Two legs, each S/2 wide and S tall, centred at a quarter and three quarters of S. The
      // second leg swaps u0 and u1, so it is mirrored.
      DrawQuad(0.25f * S + shift, C / 2, S / 2, S, u0, v0, u1, v1, colour);
      DrawQuad(0.75f * S + shift, C / 2, S / 2, S, u1, v0, u0, v1, colour);
    } else {
      SetTextureByName(l.texture);
      DrawQuad(cx, cy, w, h, l.texLeft, l.texTop, l.texRight, l.texBottom, colour);
    }
  }
}

// Success is judged only by whether the file exists after saving.
bool GUI_BS_DesignSprite::SaveComposite(const std::string& key) {
  D3DEngine& e = GetRenderDevice();
  const float C = isHull ? float(kHullCell) : float(kDesignCell);
  e.BeginScene();
  e.RememberRenderTarget();
  if (!e.SetRenderTarget(kResult)) {
    LogError("Failed to set render target");
    e.RestoreRenderTarget();
    e.EndScene();
    return false;
  }
  e.ClearTarget(0x00000000u);
  // With the cells target missing, nothing is bound.
  e.SetTexture(e.FindNamedTexture(kCells) ? e.FindNamedTexture(kCells)->Get() : nullptr);
  e.MarkBlendDirty();
  e.SetNormalBlend();
  GShaderEffect* effect =
      e.ShaderSupport() ? GetShaderManager().GetShader("data/shaders/designsprite.fx") : nullptr;
  if (effect && effect->effect) {
    // C / 512 is one cell's width in texture space, so the shader can reach the additive copy
    // beside the plain cell.
    effect->SetVariable("uvoffset", C / kTargetWidth);
    effect->Begin();
  }
  // Without the effect the plain cell alone is the picture.
  DrawQuad(C / 2, C / 2, C, C, 0.0f, 0.0f, C / kTargetWidth, C / kTargetHeight, 0xFFFFFFFFu);
  if (effect && effect->effect) effect->End();
  e.SetTexture(nullptr);
  e.RestoreRenderTarget();
  e.EndScene();
  // Only the cell is saved, not the full 512 x 256 target.
  const platform::Rect rect{0, 0, int32_t(C), int32_t(C)};
  const std::string path = Folder() + "/" + key;
  e.SaveTextureImage(kResult, path.c_str(), platform::ImageFileFormat::DDS, &rect);
  return FileExists(path);
}
