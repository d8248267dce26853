#pragma once
// The ground (squares, border rows, shadow map and the emplacements' bases) is the same
// picture frame after frame while the view and the squares stay put. Held once in a target
// a little larger than the screen, it is then copied row for row by a framebuffer copy: on
// a software renderer a small part of the price of filtering and blending the squares.

#include <cstdint>
#include <functional>

class GroundCache {
 public:
  static constexpr const char* kTarget = "rt_ground";
  // The held picture reaches this many pixels past each edge of the screen: a camera
  // shake up to this far only moves the copy.
  static constexpr int kMargin = 32;

  static GroundCache& Get();

  // Shows the ground on the current target. `key` digests what the ground shows at the
  // view without the camera's shake; `shakeX`/`shakeY` are the shake in screen pixels.
  // While the key is the one the picture was drawn at, the picture is copied, moved by the
  // shake to the nearest pixel; a new key has `draw` draw the ground once into the held
  // target, at the unshaken view with `kMargin` pixels more all round (its argument).
  // False, with nothing drawn, where the ground must be drawn directly: the view moved
  // since the last frame (while it scrolls or zooms each frame shows new ground), the
  // shake is wider than the margin, the ground leaves part of the screen uncovered
  // (`covers` false), or there is no target to hold it.
  bool Show(uint64_t key, bool covers, float shakeX, float shakeY, const std::function<void(int)>& draw);
  // Lets the held picture and its target go (the battle ends).
  void Release();

 private:
  // What the last frame's ground showed and where, held or not: the held picture is
  // good for as long as it stays the same (each change drops it).
  struct Shown {
    uint64_t key = 0;
    const void* target = nullptr;  // null: the back buffer
    int width = 0, height = 0, clip = 0;
    bool operator==(const Shown& o) const {
      return key == o.key && target == o.target && width == o.width && height == o.height && clip == o.clip;
    }
  };
  Shown last_;
  bool held_ = false;
  uint64_t heldSerial_ = 0;  // the target it was drawn into
};
