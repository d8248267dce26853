/*
 * Sets up and tears down a benchmark process in three calls, made by the harnesses in this order.
 * BenchStartProcess reads --gl, makes a scratch user folder, enters the build folder, initialises
 * the benchmark library and connects the game layers. BenchOpenDevice opens the OpenGL or null
 * device and registers textures. BenchClose releases singletons, vertex buffer, device, window and
 * the scratch folder.
 */
#include "support/BenchGame.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "app/Game.h"
#include "engine/D3DEngine.h"
#include "engine/Singletons.h"
#include "engine/Textures.h"
#include "engine/VertexBuffer.h"
#include "game/ConnectLayers.h"
#include "platform/GLDevice.h"
#include "platform/NullDevice.h"

bool BenchStartProcess(int* argc, char** argv, BenchGame& bench) {
  // Any argument equal to --gl turns the OpenGL device on.
  for (int i = 1; i < *argc; ++i)
    if (std::strcmp(argv[i], "--gl") == 0) bench.gl = true;
  char tmpl[] = "/tmp/zentrak-bench-XXXXXX";
  // If mkdtemp fails, scratch stays empty and the user folder is left to the environment. setenv
  // with overwrite 0 keeps a value that is already set.
  if (const char* scratch = mkdtemp(tmpl)) {
    bench.scratch = scratch;
    setenv("ZENTRAK_USER_DIR", scratch, 0);
  }
  // Fails before the benchmark library is initialised if the build folder cannot be entered.
  if (chdir(ZENTRAK_BUILD_DIR) != 0) return false;
  benchmark::Initialize(argc, argv);
  GetGame().InitUserFolders();
  ConnectGameLayers();
  return true;
}

// A failure to start video, create the window or initialise the device prints one message and
// returns false.
bool BenchOpenDevice(BenchGame& bench, int w, int h, const char* title, const char* extraTextureFolder) {
  D3DEngine& e = GetRenderDevice();
  bool ok = true;
  if (bench.gl) {
    ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (ok) platform::RequestGLPixelFormat();  // as the game asks before its window
    if (ok) bench.window = SDL_CreateWindow(title, 0, 0, w, h, SDL_WINDOW_OPENGL);
    ok = ok && bench.window;
    if (ok) {
      e.SetMainWindow(bench.window);
      e.SetBackend(platform::Backend::OpenGL);
    }
  } else {
    e.SetDirect3D(std::make_unique<platform::NullDirect3D>());
  }
  ok = ok && e.InitD3D(w, h, true);
  if (!ok) {
    std::fprintf(stderr, "no %s device (run --gl under a display, e.g. xvfb-run)\n",
                 bench.gl ? "OpenGL" : "null");
    return false;
  }
  // Swap interval 0 and no frame pacing, so frames are not held back to the display's rate.
  if (bench.gl) SDL_GL_SetSwapInterval(0);
  e.SetFramePacing(false);
  e.SetScreenSize(w, h);
  RegisterTextureFolder("data/bitmaps");
  if (extraTextureFolder) RegisterTextureFolder(extraTextureFolder);
  InitGlobalVertexBuffer();
  return true;
}

void BenchClose(BenchGame& bench) {
  ResetAllSingletons();
  GetGlobalVertexBuffer().Release();
  GetRenderDevice().ReleaseD3D();
  if (bench.window) SDL_DestroyWindow(bench.window);
  bench.window = nullptr;
  // Removal reports through an error_code, so a folder that cannot be removed does not throw.
  if (!bench.scratch.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(bench.scratch, ec);
  }
}
