#pragma once
#include <string>
#include <vector>

namespace zt_test {
// The five road tile shapes the automatic path command lays (end, straight, corner,
// junction, crossing), plain or rocky: each must have an emplacement picture.
inline std::vector<std::string> RoadTileNames(bool rocky) {
  std::vector<std::string> names;
  for (const char* shape : {"path_fade", "pathlr", "pathcnr", "patht", "path_cross"})
    names.push_back(rocky ? std::string("rocky_") + shape : std::string(shape));
  return names;
}
}  // namespace zt_test
