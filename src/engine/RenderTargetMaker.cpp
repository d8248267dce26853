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
// The light map is multiplied over the scene and the transition's copy is drawn opaque:
// neither needs alpha.
constexpr OnDemandTarget kOnDemandTargets[] = {{"rt_lightmap", platform::Format::X8R8G8B8},
                                               {"rt_transition", platform::Format::X8R8G8B8}};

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

GTexture9* ScreenTargetOnDemand(const char* name) {
  D3DEngine& d3d = GetRenderDevice();
  if (GTexture9* existing = d3d.FindNamedTexture(name)) return existing->Get() ? existing : nullptr;
  const OnDemandTarget* spec = Find(name);
  if (!spec) {
    LogErrorF("Render target [%s] is not one made on demand", name ? name : "");
    return nullptr;
  }
  if (!d3d.Device()) return nullptr;
  int width = 0, height = 0;
  if (g_sizeQuery) g_sizeQuery(width, height);
  if (width <= 0 || height <= 0) {
    width = d3d.ScreenWidth();
    height = d3d.ScreenHeight();
  }
  if (width <= 0 || height <= 0) {
    LogErrorF("Render target [%s] has no size to be made at", spec->name);
    return nullptr;
  }
  d3d.CreateRenderTarget(spec->name, width, height, spec->format);
  GTexture9* made = d3d.FindNamedTexture(spec->name);
  return made && made->Get() ? made : nullptr;
}
