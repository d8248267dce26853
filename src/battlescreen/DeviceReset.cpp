/*
 * Holds the device-reset flag and rebuild count in one lazily built state; each rebuild counts and
 * empties the infantry compositor.
 */
#include "battlescreen/DeviceReset.h"

#include "battlescreen/Infantry.h"
#include "engine/Singletons.h"

namespace {
struct ResetState {
  bool rebuilt = false;
  int compositeRebuilds = 0;
};
ResetState& State() {
  static ResetState state;
  // Registered once, on first use; a singleton reset then zeroes both the flag and the count.
  static bool registered = (RegisterSingletonReset([] { state = ResetState(); }), true);
  (void)registered;
  return state;
}
}  // namespace

void RebuildInfantryComposites() {
  ++State().compositeRebuilds;
  InfantryCompositor::Instance().ReleaseAll();
}
void FlagBattleScreenDeviceRebuilt() { State().rebuilt = true; }
bool BattleScreenDeviceRebuiltFlag() { return State().rebuilt; }
void ClearBattleScreenDeviceRebuiltFlag() { State().rebuilt = false; }
int InfantryCompositeRebuilds() { return State().compositeRebuilds; }
