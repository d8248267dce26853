// Unlockables: registration, the unlock screen's choice and free lists, lock state.
#include "SimdataTestSupport.h"
#include "simdata/HighScores.h"
#include "simdata/ModuleType.h"
#include "simdata/UnitHull.h"
#include "simdata/Unlockable.h"

namespace {
using namespace simdata_test;

// g_extraLoads counts the loader's runs. g_airStrike is the single record it creates, so repeated
// runs make no duplicates.
int g_extraLoads = 0;
SIM_Unlockable* g_airStrike = nullptr;
void LoadAirStrikes() {
  ++g_extraLoads;
  if (!g_airStrike) {
    g_airStrike = new SIM_Unlockable();
    g_airStrike->Set("strike_napalm", "Napalm", SIM_Unlockable::KIND_AIRSTRIKE);
  }
}

// Writes a small catalogue into the fixture folder before each test: three module types, one hull,
// and that hull's variant file.
class UnlockablesTest : public SimdataTest {
 protected:
  void SetUp() override {
    SimdataTest::SetUp();
    UseFixtureFolder();
    WriteText(
        "data/modules/unit modules.csv",
        "#,name,guiname,class\n#,gun,Gun,SIM_KineticWeaponComponent\n#,laser,Laser,SIM_BeamLaserComponent\n"
        "#,plate,Plate,SIM_ArmorComponent\n");
    WriteText("data/hulls/hulls.csv", "#,name,guiname,sizetype\n#,walker,Walker,MECH\n");
    WriteText("data/variants/walker_default.txt", "[config]\nname = walker_default\n");
  }
  // Unregisters the loader before deleting its record, so a later test never runs it. Clearing the
  // pointer lets the next test's first loader run create a fresh record.
  void TearDown() override {
    SIM_UnlocksManager::UnregisterCatalogueLoader(&LoadAirStrikes);
    delete g_airStrike;
    g_airStrike = nullptr;
    SimdataTest::TearDown();
  }
};

TEST_F(UnlockablesTest, ChoicesLeaveOutWhatIsUnlockedAndLoadEveryCatalogueFirst) {
  // gun is both a default and a choice; defaults are unlocked, so gun must be left out of the
  // choices.
  WriteText("data/unlocks.txt", "[defaults]\ngun\n\n[choices]\ngun\nlaser\nwalker\n\n[free]\nplate\n");
  SIM_UnlocksManager& unlocks = SIM_UnlocksManager::Get();
  // Nothing is loaded yet: the hull and the module types must load themselves.
  unlocks.Load();
  ASSERT_EQ(unlocks.Choices().size(), 2u);
  EXPECT_EQ(unlocks.Choices()[0]->name, "laser");
  EXPECT_EQ(unlocks.Choices()[1]->name, "walker");
  // `number` holds the kind; walker comes from the hull catalogue.
  EXPECT_EQ(unlocks.Choices()[1]->number, SIM_Unlockable::KIND_HULL);
  ASSERT_EQ(unlocks.Free().size(), 1u);
  EXPECT_EQ(unlocks.Free()[0]->name, "plate");

  // Unlocking laser and loading again drops it from the choices.
  SIM_HighScores::Get().AddUnlock("laser");
  unlocks.Load();
  EXPECT_EQ(unlocks.Choices().size(), 1u);
}

TEST_F(UnlockablesTest, UnknownNameIsFatal) {
  WriteText("data/unlocks.txt", "[defaults]\n\n[choices]\ncannon\n");
  // FatalTextOf captures the text of the fatal error that Load raises.
  const std::string text = FatalTextOf([] { SIM_UnlocksManager::Get().Load(); });
  EXPECT_NE(text.find("Unlock not found [cannon]"), std::string::npos) << text;
}

TEST_F(UnlockablesTest, LockStateIsTakenAtSetAndRefreshedOnlyThen) {
  WriteText("data/unlocks.txt", "[defaults]\ngun\n");
  SIM_ModuleTypeManager::Get().Load();
  SIM_ModuleType* gun = SIM_ModuleTypeManager::Get().Find("gun");
  SIM_ModuleType* laser = SIM_ModuleTypeManager::Get().Find("laser");
  EXPECT_FALSE(gun->unlockable.IsLocked());
  EXPECT_TRUE(laser->unlockable.IsLocked());
  SIM_HighScores::Get().AddUnlock("laser");
  // IsLocked returns the state taken when the record was set, until RefreshLocked reads it again.
  EXPECT_TRUE(laser->unlockable.IsLocked()) << "stale until the next Set";
  laser->unlockable.RefreshLocked();
  EXPECT_FALSE(laser->unlockable.IsLocked());
}

TEST_F(UnlockablesTest, RegisteredCatalogueLoadersRunBeforeLookups) {
  WriteText("data/unlocks.txt", "[defaults]\n\n[choices]\nstrike_napalm\n");
  // Registered before Load, so the napalm record exists when the choices are looked up.
  SIM_UnlocksManager::RegisterCatalogueLoader(&LoadAirStrikes);
  SIM_UnlocksManager& unlocks = SIM_UnlocksManager::Get();
  unlocks.Load();
  ASSERT_EQ(unlocks.Choices().size(), 1u);
  EXPECT_EQ(unlocks.Choices()[0], g_airStrike);
  SIM_HighScores::Get().UnlockAll({"strike_napalm", "nothing"});
  EXPECT_TRUE(SIM_HighScores::Get().IsUnlocked("strike_napalm"));
  EXPECT_FALSE(SIM_HighScores::Get().IsUnlocked("nothing"));
  // At least two runs: one from Load and at least one more from the later lookups.
  EXPECT_GE(g_extraLoads, 2);
  // A destroyed record leaves every list.
  delete g_airStrike;
  g_airStrike = nullptr;
  // Deleting the record removes it from the manager's lookups and its choice list.
  EXPECT_EQ(unlocks.TryFind("strike_napalm"), nullptr);
  EXPECT_TRUE(unlocks.Choices().empty());
}

}  // namespace
