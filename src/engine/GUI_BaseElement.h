#pragma once
// Root of every interface element: an integer screen rectangle, a size and an
// optional name under which it can be found from anywhere.
#include <string>
#include <vector>

class GUI_BaseElement {
 public:
  GUI_BaseElement();
  virtual ~GUI_BaseElement();
  GUI_BaseElement(const GUI_BaseElement&) = delete;
  GUI_BaseElement& operator=(const GUI_BaseElement&) = delete;

  virtual bool LeftClick(float x, float y) { return false; }
  virtual void Draw() {}
  virtual void CentreOnScreen();
  virtual void SetRect(float left, float top, float right, float bottom);
  virtual void SetSize(float width, float height);
  virtual bool HitTest(float x, float y) const;

  void MoveTo(float left, float top);
  void SetName(const std::string& name);
  const std::string& GetName() const { return name; }

  int left = 0, top = 0, right = 0, bottom = 0;
  int width = 0, height = 0;

  // The device's screen size, which CentreOnScreen centres on.
  static int ScreenWidth();
  static int ScreenHeight();

 protected:
  std::string name;
};

// The first element registered under exactly this name, or null.
GUI_BaseElement* FindElement(const std::string& name);
// Every element registered under exactly this name, in registration order.
std::vector<GUI_BaseElement*> FindElements(const std::string& name);
// Removes every registry entry of the element.
void UnregisterElement(GUI_BaseElement* element);
