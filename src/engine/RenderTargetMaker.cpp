#include "engine/RenderTargetMaker.h"

#include <cstring>

#include "engine/D3DEngine.h"
#include "engine/Log.h"
#include "engine/Textures.h"
#include "platform/Device.h"

namespace {
struct OnDemandTarget {
  const char* name;
  platform::Format format;
};
// The light map is multiplied over the scene, the distortion's offsets are in red and
// green, the transition's copy is drawn opaque and the second scene target holds a
// copy of the first: none needs alpha. The selection's target keeps it: the silhouettes
// are laid over the battle through their own alpha.
constexpr OnDemandTarget kOnDemandTargets[] = {{"rt_lightmap", platform::Format::X8R8G8B8},
                                               {"rt_distortion", platform::Format::X8R8G8B8},
                                               {"rt_transition", platform::Format::X8R8G8B8},
                                               {"rt_offscreen2", platform::Format::X8R8G8B8},
                                               {"rt_selection", platform::Format::A8R8G8B8}};

// A plain function pointer the game sets once: nothing to reset between tests.
ScreenTargetSizeQuery g_sizeQuery = nullptr;

const OnDemandTarget* Find(const char* name) {
  if (!name) return nullptr;
  for (const OnDemandTarget& t : kOnDemandTargets)
    if (std::strcmp(t.name, name) == 0) return &t;
  return nullptr;
}
}  // namespace

void SetScreenTargetSizeQuery(ScreenTargetSizeQuery query) { g_sizeQuery = query; }

bool IsOnDemandScreenTarget(const char* name) { return Find(name) != nullptr; }

namespace {
// The screen-target size (the game's, else the screen's); false, with an error, when
// there is none.
bool ScreenTargetSize(const OnDemandTarget& spec, int& width, int& height) {
  D3DEngine& d3d = GetRenderDevice();
  width = height = 0;
  if (g_sizeQuery) g_sizeQuery(width, height);
  if (width <= 0 || height <= 0) {
    width = d3d.ScreenWidth();
    height = d3d.ScreenHeight();
  }
  if (width > 0 && height > 0) return true;
  LogErrorF("Render target [%s] has no size to be made at", spec.name);
  return false;
}

const OnDemandTarget* Known(const char* name) {
  const OnDemandTarget* spec = Find(name);
  if (!spec) LogErrorF("Render target [%s] is not one made on demand", name ? name : "");
  return spec;
}
}  // namespace

GTexture9* ScreenTargetOnDemand(const char* name) {
  D3DEngine& d3d = GetRenderDevice();
  if (GTexture9* existing = d3d.FindNamedTexture(name)) return existing->Get() ? existing : nullptr;
  const OnDemandTarget* spec = Known(name);
  int width = 0, height = 0;
  if (!spec || !d3d.Device() || !ScreenTargetSize(*spec, width, height)) return nullptr;
  return RenderTargetAtSize(spec->name, width, height, spec->format);
}

GTexture9* ScreenTargetOnDemand(const char* name, float scale) {
  D3DEngine& d3d = GetRenderDevice();
  const OnDemandTarget* spec = Known(name);
  int width = 0, height = 0;
  if (!spec || !d3d.Device() || !ScreenTargetSize(*spec, width, height)) return nullptr;
  if (scale < 1.0f) {
    // What is drawn in it is the screen's picture at that scale.
    width = platform::ScaledPartExtent(d3d.ScreenWidth(), scale);
    height = platform::ScaledPartExtent(d3d.ScreenHeight(), scale);
  }
  return RenderTargetAtSize(spec->name, width, height, spec->format);
}

GTexture9* RenderTargetAtSize(const char* name, int width, int height, platform::Format format) {
  D3DEngine& d3d = GetRenderDevice();
  if (!name || width <= 0 || height <= 0) return nullptr;
  if (GTexture9* held = d3d.FindNamedTexture(name)) {
    const platform::Texture* t = held->Get();
    if (!t) return nullptr;
    if (t->Width() == width && t->Height() == height) return held;
    d3d.DeleteTexture(name);
  }
  d3d.CreateRenderTarget(name, width, height, format);
  GTexture9* made = d3d.FindNamedTexture(name);
  return made && made->Get() ? made : nullptr;
}
