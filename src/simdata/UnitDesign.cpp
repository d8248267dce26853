/*
 * Loads a unit design file's `config`, `modules` and `layers` sections into a SIM_UnitDesign,
 * works out its totals, and writes it back as text. Loading resolves names in a fixed order: the
 * hull through SIM_UnitHullManager, then the variant, which must belong to that hull, then one
 * module type per filled hull slot, and runs ComputeStats only once all of them are found.
 * SIM_UnitDesignManager is a process-wide registry that owns two separate lists. The first holds
 * ordinary designs: sample files, then the player's own, loaded once on the first lookup. The
 * second holds AI designs, which are loaded per folder pattern, get an "ai_" prefix and are
 * cleared on their own.
 */
#include "simdata/UnitDesign.h"

#include <algorithm>
#include <cstdio>

#include "engine/Folders.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SettingsFile.h"
#include "engine/Singletons.h"
#include "engine/Tokenizer.h"
#include "platform/Window.h"
#include "simdata/AugmentationFactors.h"
#include "simdata/DataHooks.h"
#include "simdata/ModuleType.h"
#include "simdata/UnitHull.h"
#include "simdata/UnitHullVariant.h"

namespace {

// Other players' designs arrive with challenges and recordings: a variant has only a
// handful of layers, so anything far beyond that is hostile or broken.
constexpr size_t kMaxDesignLayers = 64;
constexpr size_t kMaxDesignNameLength = 64;

// A missing key reads 0, so a module without that entry adds nothing to the total.
float ModuleNumber(const SIM_ModuleType* type, const char* key) {
  return type->ModuleData().GetFloat(key, 0.0f);
}

// Keeps a colour component in byte range: 300 becomes 255 and -5 becomes 0.
int ClampComponent(int value) { return std::clamp(value, 0, 255); }

// A line break inside a value would start a new line of the file.
std::string OneLine(std::string text) {
  // Both kinds of break become spaces, so "a\r\nb" is saved as "a  b", with two spaces.
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

}  // namespace

// The settings object exists from construction on, so Config() can be dereferenced before any
// Load.
SIM_UnitDesign::SIM_UnitDesign() : config(std::make_unique<SettingsFile>()) {}

SIM_UnitDesign::~SIM_UnitDesign() = default;

bool SIM_UnitDesign::Load(const std::string& path, bool asAIDesign) {
  // Cost and file are set even when a later step fails; the other totals keep their old values
  // until ComputeStats runs.
  cost = 0.0f;
  file = path;
  if (!config->LoadSection(path, "config")) {
    LogErrorF("Unit design [%s]: no config section", path.c_str());
    return false;
  }

  const std::string configName = config->GetString("name");
  // The name may become a file name (the designer saves by it), so it must be plain.
  if (!IsPlainFileName(configName, kMaxDesignNameLength)) {
    LogErrorF("Unit design [%s]: unusable name [%s]", path.c_str(), configName.c_str());
    return false;
  }
  // For example, config name "scout" becomes "ai_scout", so FindAIDesign must be asked for the
  // prefixed name.
  name = (asAIDesign ? "ai_" : "") + configName;
  guiName = config->GetString("guiname");
  description = config->GetString("description");

  const std::string hullName = config->GetString("hull");
  // GetHull loads the hull table on first use.
  hull = SIM_UnitHullManager::Get().GetHull(hullName);
  if (!hull) {
    LogErrorF("Unit design [%s]: unknown hull [%s]", path.c_str(), hullName.c_str());
    return false;
  }
  const std::string variantName = config->GetString("variant");
  variant = TryFindVariant(variantName);
  if (!variant) {
    LogErrorF("Unit design [%s]: unknown variant [%s]", path.c_str(), variantName.c_str());
    return false;
  }
  // A variant of another hull would have the wrong layers and slots for this design.
  if (variant->hull != hull) {
    LogErrorF("Unit design [%s]: variant [%s] is not a variant of hull [%s]", path.c_str(),
              variantName.c_str(), hullName.c_str());
    return false;
  }

  // Cleared so that reloading into the same object does not keep the fittings of the previous
  // file.
  modules.clear();
  weapon = nullptr;
  SettingsFile moduleSection;
  // The result is not checked, so a file without this section is not rejected here.
  moduleSection.LoadSection(path, "modules");
  // Only the hull's own slots are read; keys beyond them are ignored.
  for (const HullSlot& slot : hull->slots) {
    // The key is the slot index as text ("0", "1", ...). Save writes each value as "type," and
    // only the first cell is used.
    const std::string value = moduleSection.GetString(std::to_string(slot.index));
    if (value.empty()) continue;
    Tokenizer cells(value, ',');
    const std::string typeName = cells.NextString();
    SIM_ModuleTypeManager& moduleTypes = SIM_ModuleTypeManager::Get();
    // Module types are loaded on demand the first time a design needs them.
    if (!moduleTypes.IsLoaded()) moduleTypes.Load();
    SIM_ModuleType* type = moduleTypes.Find(typeName);
    if (!type) {
      LogErrorF("Unit design [%s]: unknown module type [%s] in slot %d", path.c_str(), typeName.c_str(),
                slot.index);
      return false;
    }
    DesignModule module;
    module.type = type;
    module.x = slot.x;
    module.y = slot.y;
    module.slot = slot.index;
    modules.push_back(module);
    // With several weapon modules, the one in the last slot read wins.
    if (type->isWeapon) weapon = type;
  }

  layers.clear();
  SettingsFile layerSection;
  layerSection.LoadSection(path, "layers");
  for (const SettingsFile::Entry& entry : layerSection.Entries()) {
    // Empty values are skipped without taking a place in the list.
    if (entry.second.empty()) continue;
    if (layers.size() >= kMaxDesignLayers) {
      LogErrorF("Unit design [%s]: more than %zu colour layers; the rest are ignored", path.c_str(),
                kMaxDesignLayers);
      break;
    }
    Tokenizer cells(entry.second, ',');
    DesignLayer layer;
    layer.name = cells.NextString();
    // For example, "hull,300,20" gives colour {255, 20, 0, 0}: 300 is clamped, and the two missing
    // cells read 0.
    for (int i = 0; i < 4; ++i) {
      // A missing cell reads 0 (the tokenizer yields an empty text past the end).
      layer.colour[i] = cells.AtEnd() ? 0 : ClampComponent(cells.NextInt());
    }
    layers.push_back(layer);
  }

  // Totals are computed only after every part of the design has been found.
  ComputeStats();
  return true;
}

// Writes every hull slot as "n = " followed by the module type name and a comma, or by nothing for
// an empty slot, which Load then skips. Because a hull slot's index equals its position in the
// hull's list, n matches the slot number that Load stored.
bool SIM_UnitDesign::Save(const std::string& path) const {
  if (!hull || !variant) {
    LogErrorF("Failed to write unit design: [%s] (design is incomplete)", path.c_str());
    return false;
  }
  // Built as text rather than through a fixed buffer, so long descriptions are never cut.
  std::string text = "[config]\n";
  text += "name = " + OneLine(name) + " \n";
  text += "guiname = " + OneLine(guiName) + " \n";
  text += "description = " + OneLine(description) + " \n";
  text += "hull = " + hull->name + " \n";
  text += "variant = " + variant->name + " \n";

  text += "\n[modules]\n";
  for (size_t n = 0; n < hull->slots.size(); ++n) {
    const DesignModule* fitted = nullptr;
    for (const DesignModule& module : modules) {
      // If two modules claim one slot, the later one in the list is written.
      if (module.slot == static_cast<int32_t>(n)) fitted = &module;
    }
    text += std::to_string(n) + " = ";
    if (fitted && fitted->type) text += fitted->type->name + ",";
    text += "\n";
  }

  text += "\n[layers]\n";
  for (size_t i = 0; i < layers.size(); ++i) {
    const DesignLayer& layer = layers[i];
    // Layers are written under their list index, and Load reads them back in entry order
    // regardless of key.
    text += std::to_string(i) + " = " + layer.name;
    for (int component : layer.colour) text += "," + std::to_string(component);
    text += "\n";
  }

  // A failed save must not cost the player the design or the game.
  if (!WriteFileAtomic(path, text)) {
    LogErrorF("Failed to write unit design: [%s]", path.c_str());
    return false;
  }
  return true;
}

// Does nothing without a hull. For example, hull weight 10 plus an engine of thrust 50 and weight
// 0 gives speed 5; a speed-bonus module with variable_var 0.2 raises it to 6.
void SIM_UnitDesign::ComputeStats() {
  if (!hull) return;
  // The factors of this design, not whatever the designer last showed.
  const AugmentationFactors factors = AugmentationFactorsFor(*this);
  const bool building = hull->sizeType == SIZETYPE_BUILDING;
  // The defence bonus hook scales armour and shields only for building hulls; when the hook is not
  // installed the factor is 1.
  float (*bonus)() = GetDataHooks().defenderDefenceBonus;
  const float defence = building && bonus ? bonus() : 1.0f;

  hitPoints = hull->hitPoints * factors.HitPoints();
  weight = hull->weight;
  cost = hull->cost;
  armour = 0.0f;
  shields = 0.0f;
  float thrust = 0.0f;
  float speedBonus = 0.0f;
  bool supplies = false;

  for (const DesignModule& module : modules) {
    const SIM_ModuleType* type = module.type;
    if (!type) continue;
    const bool augmentation = type->slotType == "AUGMENTATION";
    // On infantry, augmentations cost a fifth of their price: a module costing 50 adds 10.
    cost += (augmentation && hull->sizeType == SIZETYPE_INFANTRY) ? 0.2f * type->cost : type->cost;
    weight += type->weight;
    const std::string& cls = type->moduleClass;
    if (cls == "SIM_ArmorComponent") {
      armour += ModuleNumber(type, "maxdamageabsorbable") * defence * factors.ArmourStrength();
    } else if (cls == "SIM_ShieldComponent") {
      shields += ModuleNumber(type, "shieldpoints") * defence * factors.ShieldStrength();
    } else if (cls == "SIM_EngineComponent") {
      thrust += ModuleNumber(type, "thrust");
    } else if (cls == "SIM_VariableComponent") {
      if (type->ModuleData().GetString("variable_name") == "UVT_SPEED_BONUS") {
        speedBonus += ModuleNumber(type, "variable_var");
      }
    } else if (cls == "SIM_SupplyComponent") {
      supplies = true;
    }
  }

  // A weightless design would otherwise get an infinite or NaN speed.
  speed = weight > 0.0f ? thrust / weight : 0.0f;
  // The bonus is a fraction of the base speed, so 0.2 adds 20%.
  speed = speed + speed * speedBonus;
  // Any supply module makes the whole design free, whatever its parts cost.
  if (supplies) cost = 0.0f;
}

// Choosing the same variant again keeps the chosen colours. Any other choice rebuilds one layer
// per variant layer with the default colour (all components 255), and a null variant leaves no
// layers.
void SIM_UnitDesign::SetVariant(SIM_UnitHullVariant* newVariant) {
  if (newVariant == variant) return;
  variant = newVariant;
  layers.clear();
  if (!variant) return;
  for (const VariantLayer& source : variant->layers) {
    DesignLayer layer;
    layer.name = source.layerName;
    layers.push_back(layer);
  }
}

// A linear search, so with duplicate names the first layer is returned.
DesignLayer* SIM_UnitDesign::FindLayer(const std::string& layerName, bool report) {
  for (DesignLayer& layer : layers) {
    if (layer.name == layerName) return &layer;
  }
  if (report) LogErrorF("failed to find %s", layerName.c_str());
  return nullptr;
}

// Modules without a type are never counted.
int SIM_UnitDesign::CountModulesOfClass(const std::string& className) const {
  return static_cast<int>(std::count_if(modules.begin(), modules.end(), [&](const DesignModule& m) {
    return m.type && m.type->moduleClass == className;
  }));
}

// A module counts only when its data has a splash_damage_radius value that reads above 0.
bool SIM_UnitDesign::HasSplashDamage() const {
  for (const DesignModule& module : modules) {
    if (!module.type) continue;
    const SettingsFile& data = module.type->ModuleData();
    if (!data.GetString("splash_damage_radius").empty() &&
        data.GetFloat("splash_damage_radius", 0.0f) > 0.0f) {
      return true;
    }
  }
  return false;
}

// True when an augmentation already fitted has the same variable_name as the given type. The given
// type's own slot type is not checked.
bool SIM_UnitDesign::HasAugmentationLike(const SIM_ModuleType* type) const {
  if (!type) return false;
  const std::string variable = type->ModuleData().GetString("variable_name");
  for (const DesignModule& module : modules) {
    if (!module.type || module.type->slotType != "AUGMENTATION") continue;
    if (module.type->ModuleData().GetString("variable_name") == variable) return true;
  }
  return false;
}

// SIZETYPE_NONE stands for a design without a hull.
int SIM_UnitDesign::GetSizeType() const { return hull ? hull->sizeType : SIZETYPE_NONE; }

// ---------------------------------------------------------------------------

SIM_UnitDesignManager::SIM_UnitDesignManager() = default;
SIM_UnitDesignManager::~SIM_UnitDesignManager() = default;

// One manager for the whole process; every caller shares its lists.
SIM_UnitDesignManager& SIM_UnitDesignManager::Get() { return ProcessWide<SIM_UnitDesignManager>(); }

// After the first call, Load returns at once.
void SIM_UnitDesignManager::EnsureLoaded() { Load(); }

void SIM_UnitDesignManager::Load() {
  // Loading twice would list every design twice.
  if (loaded) return;
  // Marked loaded before listing files, so files that failed to load are not tried again on later
  // lookups.
  loaded = true;
  for (const std::string& path : ListFiles("data/sampleunits/*.txt", true)) {
    AddDesignFromFile(path);
  }
  std::string playerFolder = GetUserFolder(USERFOLDER_PLAYER_UNITS);
  // Before the game has built its folder table (tools, tests) the folder is still known.
  if (playerFolder.empty()) playerFolder = platform::UserFolderRoot() + "/player_units";
  for (const std::string& path : ListFiles(playerFolder + "/*.txt", true)) {
    // The flag is set only when at least one player file actually loads.
    if (AddDesignFromFile(path)) hasPlayerDesigns = true;
  }
}

SIM_UnitDesign* SIM_UnitDesignManager::FindDesign(const std::string& designName) {
  EnsureLoaded();
  for (const auto& design : designs) {
    if (design->name == designName) return design.get();
  }
  return nullptr;
}

SIM_UnitDesign* SIM_UnitDesignManager::FindDesignByFile(const std::string& path) {
  EnsureLoaded();
  for (const auto& design : designs) {
    if (design->file == path) return design.get();
  }
  return nullptr;
}

SIM_UnitDesign* SIM_UnitDesignManager::AdoptDesign(std::unique_ptr<SIM_UnitDesign> design) {
  EnsureLoaded();
  if (!design) return nullptr;
  designs.push_back(std::move(design));
  // The flag is set by a prefix test on the path. Any design not under "data/sampleunits/",
  // including one with an empty file, counts as the player's.
  if (designs.back()->file.rfind("data/sampleunits/", 0) != 0) hasPlayerDesigns = true;
  return designs.back().get();
}

// Erasing the owning pointer deletes the design, so pointers handed out earlier must not be used
// afterwards. Only the ordinary list is searched.
bool SIM_UnitDesignManager::RemoveDesign(const SIM_UnitDesign* design) {
  for (auto it = designs.begin(); it != designs.end(); ++it) {
    if (it->get() == design) {
      designs.erase(it);
      return true;
    }
  }
  return false;
}

SIM_UnitDesign* SIM_UnitDesignManager::GetRandomDesign() {
  EnsureLoaded();
  if (designs.empty()) return nullptr;
  // The random value is scaled into a list index; the clamp keeps the index in range should
  // EngineRand reach 32768. For example, with 3 designs a value of 20000 gives 1.83, so index 1.
  size_t index = static_cast<size_t>(EngineRand() / 32768.0 * static_cast<double>(designs.size()));
  if (index >= designs.size()) index = designs.size() - 1;
  return designs[index].get();
}

// Does not call EnsureLoaded, because Load itself calls it. A file that fails is logged and
// dropped.
SIM_UnitDesign* SIM_UnitDesignManager::AddDesignFromFile(const std::string& path) {
  auto design = std::make_unique<SIM_UnitDesign>();
  if (!design->Load(path, false)) {
    DebugLogF("Unit design skipped: %s", path.c_str());
    return nullptr;
  }
  designs.push_back(std::move(design));
  return designs.back().get();
}

// AI designs go to their own list with names prefixed "ai_", so FindDesign and GetRandomDesign
// never return them.
SIM_UnitDesign* SIM_UnitDesignManager::AddAIDesignFromFile(const std::string& path) {
  auto design = std::make_unique<SIM_UnitDesign>();
  if (!design->Load(path, true)) {
    DebugLogF("AI design skipped: %s", path.c_str());
    return nullptr;
  }
  aiDesigns.push_back(std::move(design));
  return aiDesigns.back().get();
}

// Existing AI designs are kept, so loading the same pattern twice lists its designs twice unless
// ClearAIDesigns runs in between.
void SIM_UnitDesignManager::LoadAIFolder(const std::string& pattern) {
  for (const std::string& path : ListFiles(pattern, true)) {
    AddAIDesignFromFile(path);
  }
}

void SIM_UnitDesignManager::ClearAIDesigns() { aiDesigns.clear(); }

SIM_UnitDesign* SIM_UnitDesignManager::FindAIDesign(const std::string& designName) {
  for (const auto& design : aiDesigns) {
    if (design->name == designName) return design.get();
  }
  return nullptr;
}

// A building counts as armed when it has a weapon module fitted.
bool SIM_UnitDesignManager::HasAIDesignFor(bool infantry, bool armedBuildings, bool unarmedBuildings) const {
  for (const auto& design : aiDesigns) {
    const int sizeType = design->GetSizeType();
    if (sizeType == SIZETYPE_INFANTRY && infantry) return true;
    if (sizeType == SIZETYPE_BUILDING && design->weapon && armedBuildings) return true;
    if (sizeType == SIZETYPE_BUILDING && !design->weapon && unarmedBuildings) return true;
  }
  return false;
}
