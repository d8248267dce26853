// A unit design file (the player's own, or an AI design from a challenge package) as the
// catalogue loads it: refused with a log line or loaded whole, never a crash.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "simdata/UnitDesign.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string root = fuzz::SetUpOnce();
  const std::string path = root + "/design.txt";
  if (size == 0) return 0;
  // The first byte picks a player's design or an AI design.
  fuzz::WriteBytes(path, data + 1, size - 1);
  SIM_UnitDesign design;
  design.Load(path, (data[0] & 1) != 0);
  return 0;
}
