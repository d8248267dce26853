/*
 * Keeps two lists of reset functions under one mutex; ResetAllSingletons runs the "first" list in
 * registration order, then the ordinary list newest first.
 */
#include "engine/Singletons.h"

#include <mutex>
#include <vector>

namespace {
std::mutex& ResetMutex() {
  static std::mutex m;
  return m;
}
std::vector<void (*)()>& Resets() {
  static std::vector<void (*)()> v;
  return v;
}
std::vector<void (*)()>& FirstResets() {
  static std::vector<void (*)()> v;
  return v;
}
}  // namespace

void RegisterSingletonReset(void (*reset)()) {
  std::lock_guard<std::mutex> lock(ResetMutex());
  Resets().push_back(reset);
}

void RegisterSingletonResetFirst(void (*reset)()) {
  std::lock_guard<std::mutex> lock(ResetMutex());
  FirstResets().push_back(reset);
}

void ResetAllSingletons() {
  // The lists are copied under the lock and run outside it, so a reset that builds or registers an
  // object can take the mutex again.
  std::vector<void (*)()> first, resets;
  {
    std::lock_guard<std::mutex> lock(ResetMutex());
    first = FirstResets();
    resets = Resets();
  }
  for (auto* reset : first) reset();
  // Newest first: objects built later may depend on those built earlier.
  for (auto it = resets.rbegin(); it != resets.rend(); ++it) (*it)();
}
