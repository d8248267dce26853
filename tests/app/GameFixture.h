/*
 * Starts the game headless through its real Init, with the main menu's factory swapped for one
 * that builds a RecordingMode, so tests can see which mode callbacks the frame and input code
 * invoke and in what order. RecordingMode keeps a static pointer to its newest instance, and
 * Mode() dereferences it. Mode() is therefore valid only after Start has built the menu and while
 * that instance lives. SetUp installs the factory before any Start, and TearDown removes it.
 */
#pragma once
// Starts the whole game headless (null device, dummy video) with a recording main menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/GUI_GameModeBase.h"
#include "app/Game.h"
#include "engine/D3DEngine.h"
#include "engine/Log.h"
#include "platform/NullDevice.h"
#include "support/FoundationTestUtil.h"
#include "support/TestSupport.h"

namespace ft {

// A mode that records what the frame and the input path call on it.
class RecordingMode : public GUI_GameModeBase {
 public:
  // The destructor clears this only while it still names the dying instance, so destroying an
  // older mode leaves a newer one's pointer in place.
  static RecordingMode* last;
  RecordingMode() { last = this; }
  ~RecordingMode() override {
    if (last == this) last = nullptr;
  }
  void Process() override {
    calls.push_back("Process");
    if (onProcess) onProcess();
  }
  void Draw() override {
    calls.push_back("Draw");
    if (onDraw) onDraw();
  }
  void Leave() override {
    calls.push_back("Leave");
    // The log line lets a test check that Leave ran before the debug log closed.
    DebugLog("recording mode leaves");
  }
  void Enter() override { calls.push_back("Enter"); }
  void OnKeyDown(int key) override { calls.push_back("Key " + std::to_string(key)); }
  void OnChar(int c) override { calls.push_back("Char " + std::to_string(c)); }
  void OnLeftDown() override { calls.push_back("LeftDown"); }
  void OnRightDown() override { calls.push_back("RightDown"); }
  void OnWheelUp() override { calls.push_back("WheelUp"); }
  void OnWheelDown() override { calls.push_back("WheelDown"); }
  // Counts exact matches only: for calls {"Draw","Key 27","Draw"}, "Draw" gives 2 and "Key" gives
  // 0.
  int Count(const std::string& what) const {
    int n = 0;
    for (const std::string& c : calls) n += c == what;
    return n;
  }
  std::vector<std::string> calls;
  // Each hook runs after its call is recorded. Being a plain function pointer, it cannot capture.
  void (*onProcess)() = nullptr;
  void (*onDraw)() = nullptr;
};

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGameModeFactory(MODE_MAIN_MENU, [] { return static_cast<GUI_GameModeBase*>(new RecordingMode); });
  }
  void TearDown() override { SetGameModeFactory(MODE_MAIN_MENU, nullptr); }

  // Starts the game with a fixed desktop so sizes do not depend on the machine.
  Game& Start(int desktopWidth = 1280, int desktopHeight = 1024) {
    Game& game = GetGame();
    game.DesktopWidthOverride = desktopWidth;
    game.DesktopHeightOverride = desktopHeight;
    EXPECT_TRUE(game.Init());
    Game::IsActive = true;
    Game::HasFocus = true;
    return game;
  }
  // This is null when the render device is not a NullDevice.
  platform::NullDevice* Device() { return dynamic_cast<platform::NullDevice*>(GetRenderDevice().Device()); }
  RecordingMode& Mode() { return *RecordingMode::last; }
  std::string Root() const { return zt_test::UserRoot(); }
  std::string DebugText() const { return ReadText(Root() + "/debug/debug.txt"); }
  std::string ErrorsText() const { return ReadText(Root() + "/debug/errors.txt"); }
};

}  // namespace ft
