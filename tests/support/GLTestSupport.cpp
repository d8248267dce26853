/*
 * Opens a real OpenGL window through SDL for drawing tests and checks captured pictures against
 * stored reference images. GLWindow::OpenOrSkip pauses leak tracking, switches SDL to the x11
 * driver, retries the window a few times and then brings up the engine's OpenGL device. Every
 * failure along that way goes to ZT_CANNOT_DRAW, and the window is ready only when all steps pass.
 * Close undoes these steps in reverse. A screenshot is saved as BMP under the user root and
 * decoded back, and ExpectMatchesReference compares it first, then keeps a PNG copy if the test
 * has failed.
 */
#include "support/GLTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/D3DEngine.h"
#include "engine/Log.h"
#include "platform/GLDevice.h"
#include "platform/Image.h"
#include "support/TestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Under AddressSanitizer, leak detection is paused while a window is open; in other builds both
// macros expand to nothing.
#define ZT_IGNORE_LEAKS_BEGIN() __lsan_disable()
#define ZT_IGNORE_LEAKS_END() __lsan_enable()
#else
#define ZT_IGNORE_LEAKS_BEGIN()
#define ZT_IGNORE_LEAKS_END()
#endif

namespace zt_test {

namespace {
int g_drawingSkips = 0;
// Set once any window has opened and never cleared for the rest of the process.
bool g_openedGLWindow = false;
}  // namespace

bool OpenedGLWindow() { return g_openedGLWindow; }

bool DrawingRequired() {
  const char* v = std::getenv("ZENTRAK_TESTS_MUST_DRAW");
  // Unset, empty or "0" give false; any other value, such as "1", gives true.
  return v && *v && std::string(v) != "0";
}
void CountDrawingSkip() { ++g_drawingSkips; }
int DrawingSkips() { return g_drawingSkips; }

bool GLWindow::Open(const char* title, int width, int height, uint32_t extraWindowFlags) {
  OpenOrSkip(title, width, height, extraWindowFlags);
  // ready_ is set only at the very end of OpenOrSkip, after the OpenGL device has started.
  return ready_;
}

void GLWindow::OpenOrSkip(const char* title, int width, int height, uint32_t extraWindowFlags) {
  ZT_IGNORE_LEAKS_BEGIN();
  // This flag lets Close re-enable leak tracking only when it was paused, so a Close without an
  // Open leaves tracking alone.
  leaksIgnored_ = true;
  if (!std::getenv("DISPLAY")) ZT_CANNOT_DRAW("no X display (run under xvfb-run)");
  // An earlier test may have left video running on the headless driver.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // driver_ holds an EnvGuard on SDL_VIDEODRIVER until Close resets it; the value is switched to
  // x11 only after that.
  driver_ = std::make_unique<EnvGuard>("SDL_VIDEODRIVER");
  setenv("SDL_VIDEODRIVER", "x11", 1);
  // Many test programs share one virtual display: a connection it refuses while busy is
  // tried again a few times before the test fails.
  std::string why;
  // At most 5 attempts with 200 ms between them, so up to 800 ms of waiting; the loop ends as soon
  // as window_ is set, and why keeps the last failure's message.
  for (int attempt = 0; attempt < 5 && !window_; ++attempt) {
    if (attempt > 0) SDL_Delay(200);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      why = std::string("no video: ") + SDL_GetError();
      continue;
    }
    // The window the game makes: its pixel format is chosen as it is made.
    platform::RequestGLPixelFormat();
    window_ = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_OPENGL | extraWindowFlags);
    if (!window_) {
      why = std::string("no OpenGL window: ") + SDL_GetError();
      // Video is shut after a failed window so the next attempt starts from a fresh
      // SDL_InitSubSystem.
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
  }
  if (!window_) ZT_CANNOT_DRAW(why);
  g_openedGLWindow = true;
  OpenDebugFile(UserRoot());
  D3DEngine& e = GetRenderDevice();
  // The main window and the backend are handed over before InitD3D, which receives the size.
  e.SetMainWindow(window_);
  e.SetBackend(platform::Backend::OpenGL);
  if (!e.InitD3D(width, height, true)) ZT_CANNOT_DRAW("no OpenGL 3.3 device on this display");
  ready_ = true;
}

void GLWindow::Close() {
  if (window_) {
    // The device is released before its window is destroyed, then video is shut; the null check
    // makes a second Close skip all of this.
    GetRenderDevice().ReleaseD3D();
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    window_ = nullptr;
  }
  ready_ = false;
  driver_.reset();
  if (leaksIgnored_) ZT_IGNORE_LEAKS_END();
  leaksIgnored_ = false;
}

uint32_t RgbAt(const platform::DecodedImage& img, int x, int y) {
  // Row-major index: with width 640, pixel (3, 2) is element 2*640+3 = 1283. The mask keeps the
  // low 24 colour bits and drops the top byte. x and y must lie inside the image.
  return img.levels[0][size_t(y) * size_t(img.width) + size_t(x)] & 0xFFFFFFu;
}

platform::DecodedImage TakeScreenshot(const std::string& name) {
  const std::string shot = UserRoot() + "/screenshots/" + name + ".bmp";
  GetRenderDevice().SaveScreenshot(shot.c_str(), platform::ImageFileFormat::BMP, nullptr);
  platform::DecodedImage img;
  std::string error;
  // A failed load is a non-fatal expectation, so the image is still returned in its default state.
  EXPECT_TRUE(platform::LoadImageFile(shot, &img, &error)) << shot << ": " << error;
  return img;
}

void KeepPictureOnFailure(const std::vector<uint32_t>& argb, int width, int height, const std::string& path) {
  // Runs only when the current test already has a failure, and then adds one more naming the kept
  // file.
  if (!::testing::Test::HasFailure()) return;
  platform::WriteImageFile(path, platform::ImageFileFormat::PNG, width, height, argb);
  ADD_FAILURE() << "picture kept at " << path;
}

namespace {

void CompareWithReference(const std::vector<uint32_t>& argb, int width, int height,
                          const std::string& referencePath) {
  // Any value of ZENTRAK_UPDATE_REFERENCE rewrites the reference from this picture and skips the
  // test instead of comparing.
  if (std::getenv("ZENTRAK_UPDATE_REFERENCE")) {
    ASSERT_TRUE(platform::WriteImageFile(referencePath, platform::ImageFileFormat::PNG, width, height, argb));
    GTEST_SKIP() << "reference rewritten (look at it first): " << referencePath;
  }
  platform::DecodedImage ref;
  std::string error;
  ASSERT_TRUE(platform::LoadImageFile(referencePath, &ref, &error))
      << "missing reference " << referencePath << ": " << error
      << " (run once with ZENTRAK_UPDATE_REFERENCE=1)";
  // A failed ASSERT returns only from this helper, so ExpectMatchesReference still goes on to keep
  // the picture.
  ASSERT_EQ(ref.width, width);
  ASSERT_EQ(ref.height, height);
  const std::vector<uint32_t>& expected = ref.levels[0];
  ASSERT_EQ(expected.size(), argb.size());
  double total = 0;
  int far = 0;
  for (size_t i = 0; i < argb.size(); ++i) {
    // Each pixel scores the worst of its three colour channels. For example, 0x152040 against
    // 0x102030 differs by 5, 0 and 16, which scores 16.
    int worst = 0;
    for (int shift : {0, 8, 16})
      worst = std::max(worst, std::abs(int((argb[i] >> shift) & 0xFF) - int((expected[i] >> shift) & 0xFF)));
    total += worst;
    if (worst > 48) ++far;
  }
  // Both limits must hold: a mean score under 2 levels, and fewer than 1 pixel in 200 over 48. For
  // a 640x480 picture (307200 pixels) that is fewer than 1536.
  const double mean = total / double(argb.size());
  EXPECT_LT(mean, 2.0) << "mean channel difference from " << referencePath;
  EXPECT_LT(far, int(argb.size() / 200)) << "pixels far from " << referencePath;
}

}  // namespace

void ExpectMatchesReference(const std::vector<uint32_t>& argb, int width, int height,
                            const std::string& referencePath, const std::string& keepPath) {
  // Comparing first lets KeepPictureOnFailure see any failure the comparison raised.
  CompareWithReference(argb, width, height, referencePath);
  KeepPictureOnFailure(argb, width, height, keepPath);
}

}  // namespace zt_test
