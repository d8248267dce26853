/*
 * Tests GUI_BaseElement's rectangle and its name registry. The hit test counts the left and top
 * edges but not the right and bottom ones, SetRect truncates float edges, and a SetSize waits for
 * CentreOnScreen or MoveTo. FindElement returns the earliest registration of an exact name;
 * renaming moves an element to the end, and destruction or UnregisterElement removes it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/D3DEngine.h"
#include "engine/GUI_BaseElement.h"

namespace {

struct Rect {
  int left, top, right, bottom;
};

void ExpectRect(const GUI_BaseElement& e, Rect r) {
  EXPECT_EQ(e.left, r.left);
  EXPECT_EQ(e.top, r.top);
  EXPECT_EQ(e.right, r.right);
  EXPECT_EQ(e.bottom, r.bottom);
}

// Inside means left <= x < right and top <= y < bottom, so 109.9 is in and 110 is out.
TEST(BaseElement, HitTestIncludesLeftAndTopEdgesOnly) {
  GUI_BaseElement e;
  e.SetRect(10, 20, 110, 70);
  struct Case {
    float x, y;
    bool inside;
  } cases[] = {
      {10, 20, true},   {109.9f, 69.9f, true}, {110, 20, false},     {10, 70, false},
      {110, 70, false}, {9.9f, 20, false},     {10.9f, 20.5f, true}, {60, 19, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
    EXPECT_EQ(e.HitTest(c.x, c.y), c.inside);
  }
}

TEST(BaseElement, SetRectTruncatesAndSizeComesFromTheFloats) {
  GUI_BaseElement e;
  // The edges truncate (1.9 to 1, 20.99 to 20), yet the width is 8, not the 9 that right minus
  // left would give.
  e.SetRect(1.9f, 2.9f, 10.5f, 20.99f);
  ExpectRect(e, {1, 2, 10, 20});
  EXPECT_EQ(e.width, 8);    // 10.5 - 1.9 = 8.6
  EXPECT_EQ(e.height, 18);  // 20.99 - 2.9 = 18.09
}

TEST(BaseElement, SetSizeWaitsForTheNextMoveAndCentreUsesIt) {
  GetRenderDevice().SetScreenSize(1024, 768);
  GUI_BaseElement e;
  e.SetRect(10, 10, 60, 40);
  e.SetSize(201, 101);
  ExpectRect(e, {10, 10, 60, 40});
  // Centring uses the waiting 201x101 size: left is 512 minus 201/2 in integers, and right is left
  // plus 201.
  e.CentreOnScreen();
  ExpectRect(e, {412, 334, 613, 435});  // 512 - 100, 384 - 50
  e.MoveTo(0, 0);
  ExpectRect(e, {0, 0, 201, 101});
}

TEST(BaseElement, FindElementReturnsTheFirstRegisteredOfAName) {
  auto first = std::make_unique<GUI_BaseElement>();
  auto second = std::make_unique<GUI_BaseElement>();
  EXPECT_EQ(FindElement(""), nullptr);  // unnamed elements are not registered
  first->SetName("BUTTON");
  second->SetName("BUTTON");
  EXPECT_EQ(FindElement("BUTTON"), first.get());
  EXPECT_EQ(FindElement("button"), nullptr);

  first->SetName("BUTTON");  // renaming registers it again, after the second
  EXPECT_EQ(FindElement("BUTTON"), second.get());

  // Destroying the second element takes it out of the registry.
  second.reset();
  EXPECT_EQ(FindElement("BUTTON"), first.get());
  UnregisterElement(first.get());
  EXPECT_EQ(FindElement("BUTTON"), nullptr);
}

}  // namespace
