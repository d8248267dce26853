// The selection overlay: selected units become white silhouettes in "rt_selection",
// which is laid over the battle in amber; with nothing selected neither happens.
#include <gtest/gtest.h>

#include "app/Game.h"
#include "battlescreen/BattleSprites.h"
#include "effects/SelectionOverlay.h"
#include "effects/WorldEffectsFixture.h"
#include "engine/Textures.h"

namespace {

// Builds on the world effects fixture and sizes the game's render targets to 1024 square before
// each test.
class SelectionOverlayTest : public explosions_test::WorldEffectsTest {
 protected:
  void SetUp() override {
    explosions_test::WorldEffectsTest::SetUp();
    GetGame().RenderTargetWidth = GetGame().RenderTargetHeight = 1024;
    GetGame().CreateRenderTargets();
  }
  // Returns null until the overlay first makes its target, which lets the tests tell whether it
  // was ever created.
  platform::Texture* Selection() {
    GTexture9* t = engine().FindNamedTexture("rt_selection");
    return t ? t->Get() : nullptr;
  }
};

// Each row gives an input and the target side expected. Sizes below 512 round up to 512, and
// larger ones round up to the next power of two (513 gives 1024, 1280 gives 2048). 4096 is the
// cap, even for 5000.
TEST_F(SelectionOverlayTest, TheTargetIsTheSmallestPowerOfTwoThatHoldsTheScreen) {
  const struct {
    int n, size;
  } rows[] = {{1, 512},     {512, 512},   {513, 1024},  {768, 1024},
              {1024, 1024}, {1280, 2048}, {4096, 4096}, {5000, 4096}};
  for (const auto& r : rows) EXPECT_EQ(SelectionTargetSize(r.n), r.size) << r.n;
  SelectionOverlayInit();
  const GUI_BS_SelectionOverlay& o = GUI_BS_SelectionOverlay::Instance();
  // quad[3] carries the far coordinates: x is 1024 and u is 1.0, since the screen width and the
  // target side are both 1024.
  EXPECT_FLOAT_EQ(o.quad[3].u, 1.0f);
  EXPECT_FLOAT_EQ(o.quad[3].v, 0.75f) << "768 of 1024 rows: sampled 1:1";
  EXPECT_FLOAT_EQ(o.quad[3].x, 1024.0f);
  // The alpha byte 0x66 is 102 of 255, about 40 percent coverage.
  EXPECT_EQ(o.quad[0].colour, 0x66E3B101u) << "amber, part way";
}

TEST_F(SelectionOverlayTest, NothingSelectedDrawsNothing) {
  // The draws issued inside the lambda are captured; with no unit selected the queue stays empty
  // and neither pass draws.
  const auto& draws = Record([] {
    SelectionOverlayQueueSelected();
    SelectionOverlayRender();
    SelectionOverlayDraw();
  });
  EXPECT_TRUE(draws.empty());
  EXPECT_FALSE(GUI_BS_SelectionOverlay::Instance().drawn);
  // The screen-sized target is memory held for good: a battle nobody selects in has none.
  EXPECT_EQ(Selection(), nullptr);
}

TEST_F(SelectionOverlayTest, ASelectedSpriteIsAWhiteSilhouetteInTheTargetThenAmberOnTheScreen) {
  // A bare sprite goes straight into the queue, so this test needs no battle or units.
  GUI_BS_Sprite sprite;
  sprite.mainQuad.texture = FindOrLoadTexture("debris.dds");
  sprite.mainQuad.SetSize(64.0f, 64.0f);
  sprite.mainQuad.SetPosition(300.0f, 200.0f);
  ASSERT_TRUE(SelectionOverlayAdd(&sprite));
  const auto& draws = Record([] {
    SelectionOverlayRender();
    SelectionOverlayDraw();
  });
  // One draw puts the silhouette into the target, and the other lays the target over the screen.
  ASSERT_EQ(draws.size(), 2u);
  platform::Texture* selection = Selection();
  ASSERT_NE(selection, nullptr) << "the first selection makes the target";
  EXPECT_EQ(draws[0].renderTarget, selection);
  EXPECT_EQ(draws[0].colorOp0, uint32_t(platform::TOP_SELECTARG1)) << "the stage constant's white";
  EXPECT_EQ(draws[0].colorArg1_0, uint32_t(platform::TA_CONSTANT));
  EXPECT_NE(draws[1].renderTarget, selection);
  EXPECT_EQ(draws[1].textures[0], selection);
  EXPECT_EQ(draws[1].Colour(0), 0x66E3B101u);
  EXPECT_EQ(draws[1].colorOp0, uint32_t(platform::TOP_MODULATE)) << "the stage is put back";
  EXPECT_EQ(GUI_BS_SelectionOverlay::Instance().count, 0) << "the queue empties every frame";
  // The queue holds a fixed number; more are dropped.
  for (int i = 0; i < GUI_BS_SelectionOverlay::kQueued; ++i) ASSERT_TRUE(SelectionOverlayAdd(&sprite));
  EXPECT_FALSE(SelectionOverlayAdd(&sprite));
  // One more Render empties the full queue again.
  Record([] { SelectionOverlayRender(); });
}

}  // namespace
