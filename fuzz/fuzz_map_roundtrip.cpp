// A player's map as a battle's load writes it back (its shadow map is made on its first
// load) and as the map designer saves it: whatever the file holds, the rewritten map
// loads again with the same grid, props and kept sections, and writing it again gives the
// same file.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "engine/SettingsFile.h"
#include "simdata/MapSquare.h"
#include "simdata/PropType.h"
#include "simdata/Scenario.h"

namespace {
// The map designer's renderer draws and saves the picture; here it only names one.
std::string NameAShadowMap(SIM_Scenario&, const std::string&) { return "fuzz_shadow.jpg"; }

std::string Props(const SIM_Scenario& s) {
  std::string text;
  for (const auto& p : s.placedProps) {
    char line[256];
    std::snprintf(line, sizeof line, "%s %.0f %.0f %.0f %.0f %g\n", p->type ? p->type->name.c_str() : "?",
                  static_cast<double>(p->x), static_cast<double>(p->y), static_cast<double>(p->width),
                  static_cast<double>(p->height), static_cast<double>(p->angle));
    text += line;
  }
  return text;
}

std::string Kept(const std::vector<SettingsFile>& sections) {
  std::string text;
  for (const SettingsFile& s : sections) s.WriteTo(text);
  return text;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string root = fuzz::SetUpOnce();
  static const bool folder = (EnsureDirectoryExists(root + "/map"), true);
  (void)folder;
  SIM_Scenario::SetShadowMapGenerator(&NameAShadowMap);
  const std::string path = root + "/map/scenario.ini";
  const std::string copy = root + "/map/copy.ini";
  const std::string copyAgain = root + "/map/copy_again.ini";
  fuzz::WriteBytes(path, data, size);

  SIM_Scenario first;
  if (!first.Load(path) || !first.LoadMap()) return 0;  // refused with a log line
  first.LoadProps();
  if (!first.WriteMap(copy)) fuzz::Fail("a loaded map could not be written");
  const std::string written = fuzz::ReadBytes(copy);

  SIM_Scenario second;
  if (!second.Load(copy)) fuzz::Fail("the rewritten map's settings do not load", written);
  if (!second.LoadMap()) fuzz::Fail("the rewritten map's grid does not load", written);
  second.LoadProps();
  if (second.grid.size() != first.grid.size()) fuzz::Fail("the grid changed", written);
  for (size_t i = 0; i < first.grid.size(); ++i)
    if (first.grid[i]->ToLine() != second.grid[i]->ToLine())
      fuzz::Fail("a square changed", first.grid[i]->ToLine() + "\n" + second.grid[i]->ToLine());
  if (second.placedProps.size() != first.placedProps.size())
    fuzz::Fail("props were lost", Props(first) + "----\n" + Props(second));
  if (Kept(second.unknownProps) != Kept(first.unknownProps) ||
      Kept(second.otherSections) != Kept(first.otherSections))
    fuzz::Fail("kept sections changed", Kept(first.unknownProps) + Kept(first.otherSections) + "----\n" +
                                            Kept(second.unknownProps) + Kept(second.otherSections));
  for (const auto& p : second.placedProps)
    if (!(p->angle >= 0.0f && p->angle < 360.0f)) fuzz::Fail("an angle outside [0, 360)", Props(second));
  if (!second.WriteMap(copyAgain)) fuzz::Fail("the rewritten map could not be written again");
  const std::string again = fuzz::ReadBytes(copyAgain);
  if (again != written) fuzz::Fail("writing the map again changed the file", written + "\n----\n" + again);
  return 0;
}
