#pragma once
#include <string>

#include "simdata/Scenario.h"

namespace zt_test {
// The loaded scenario of that name, the campaign loaded first; null on a miss. The game
// itself walks the campaign list; tests name the map they fight on.
inline SIM_Scenario* FindScenario(const std::string& name) {
  SIM_ScenarioManager& scenarios = SIM_ScenarioManager::Get();
  scenarios.Load();
  for (const auto& scenario : scenarios.All()) {
    if (scenario->name == name) return scenario.get();
  }
  return nullptr;
}
}  // namespace zt_test
