// The files and texts the map designer loads are shipped, with the exact names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/Tutorial.h"
#include "engine/Folders.h"
#include "engine/Strings.h"
#include "mapdesigner/MapDesigner.h"
#include "platform/Image.h"
#include "simdata/Emplacement.h"
#include "simdata/GroundTexture.h"
#include "simdata/PropType.h"
#include "simdata/Scenario.h"
#include "support/RoadTiles.h"

namespace {

// Every picture must decode from data/bitmaps, and those with a nonzero width must also match the
// listed size; a width of 0 only checks that the file loads.
TEST(MapDesignerContent, PicturesExistWithTheirSizes) {
  struct Picture {
    const char* name;
    int width, height;
  } pictures[] = {{"mapdesigner/editor_buttons.dds", 512, 512},
                  {"mapdesigner/arrow.dds", 64, 128},
                  {"mapdesigner/exit_square.dds", 128, 128},
                  {"mapdesigner/crosshatch.dds", 128, 128},
                  {"mapdesigner/shadowmap_default.jpg", 512, 512},
                  {"gui/gui_square.dds", 32, 32},
                  {"gui/gui_square_brown.dds", 32, 32},
                  {"gui/close_button.dds", 0, 0},
                  {"gui/close_button_h.dds", 0, 0}};
  for (const Picture& p : pictures) {
    // SCOPED_TRACE adds the picture's name to any failure reported in this iteration.
    SCOPED_TRACE(p.name);
    platform::DecodedImage image;
    std::string error;
    // ASSERT ends the test at the first file that fails to load, so the size checks never read an
    // image that was not decoded; the loader's error text is printed with the failure.
    ASSERT_TRUE(platform::LoadImageFile(std::string("data/bitmaps/") + p.name, &image, &error)) << error;
    // A zero width skips the size check, as for the two close-button pictures.
    if (p.width) {
      EXPECT_EQ(image.width, p.width);
      EXPECT_EQ(image.height, p.height);
    }
  }
}

TEST(MapDesignerContent, EveryTileSheetHasItsSixteenGroundTextures) {
  // The tile picker names are built from the ground-texture jpg files, and 24 names are expected
  // from them.
  const std::vector<std::string> names = TilePickerNames(ListFiles("data/bitmaps/maps/textures/*.jpg"));
  EXPECT_EQ(names.size(), 6u * 4u) << "six ground looks of four sets each";
  for (const std::string& icon : names) {
    // Each name needs four ground textures suffixed _1 to _4; for example, a name "grass1" needs
    // "grass1_1" through "grass1_4".
    for (int q = 1; q <= 4; ++q) {
      const GroundTexture* ground = SIM_GroundTextureManager::Get().TryFind(icon + "_" + std::to_string(q));
      ASSERT_NE(ground, nullptr) << icon << "_" << q;
      // The texture file the ground entry names must exist in the same textures folder the names
      // were listed from.
      EXPECT_TRUE(FileExists("data/bitmaps/maps/textures/" + ground->texture)) << ground->texture;
      // The entry's right minus left must equal 0.25, compared with float tolerance.
      EXPECT_FLOAT_EQ(ground->right - ground->left, 0.25f);
    }
  }
}

TEST(MapDesignerContent, PathTilesSoundsDayTimesTextsAndTutorialPages) {
  // Both road tile name lists, plain and rocky, must resolve to emplacements.
  for (bool rocky : {false, true}) {
    for (const std::string& name : zt_test::RoadTileNames(rocky))
      EXPECT_NE(SIM_EmplacementManager::Get().Find(name), nullptr) << name;
  }
  // At least three battle music files and three ambience files must be present, with any extension
  // counted.
  EXPECT_GE(ListFiles("data/sounds/music/battles/*.*").size(), 3u);
  EXPECT_GE(ListFiles("data/sounds/ambience/*.*").size(), 3u);
  // ASSERT rather than EXPECT, so front() below is never called on an empty list.
  ASSERT_GE(DayTimes().size(), 4u);
  EXPECT_FALSE(DayTimes().front().hasLightColour) << "the first time of day has no tint";

  // The strings table is loaded first so that HasTranslation has keys to look up.
  LoadStringsTable();
  const char* keys[] = {"EDIT_TILEMODE",
                        "EDIT_PROPSMODE",
                        "EDIT_TERRAINMODE",
                        "GUI_DS_CLEAR_TT",
                        "GUI_DS_SAVE_TT",
                        "GUI_DS_AUTOPATH_TT",
                        "GUI_DS_AUTOROCKYPATH_TT",
                        "MAPEDIT_CONFIRM_CLEAR_TITLE",
                        "MAPEDIT_CONFIRM_CLEAR_DESC",
                        "SAVEPRESETMAP_TITLE",
                        "SAVEPRESETMAP_TEXT",
                        "MAP_CONFIGURATION_TITLE",
                        "MAP_CONFIGURATION_SAVE",
                        "MAP_CONFIGURATION_SAVE_TT",
                        "MAP_CONFIGURATION_NAME",
                        "MAP_CONFIGURATION_DESC",
                        "MAP_CONFIGURATION_MUSIC",
                        "MAP_CONFIGURATION_DUST",
                        "MAP_CONFIGURATION_ATMOSPHERE",
                        "MAP_CONFIGURATION_DAYTIME",
                        "MAP_CONFIGURATION_AMBIENCE",
                        "CUSTOM_SAVE_OVERWRITE_TITLE",
                        "CUSTOM_SAVE_OVERWRITE_TEXT",
                        "DEPLOY_MODE_SINGLE",
                        "DEPLOY_MODE_MULTIPLE",
                        "DEPLOY_FIXEDANGLE",
                        "DEPLOY_RANDOMANGLE",
                        "DS_PATHS_RIGHT",
                        "DS_PATHS_LEFT",
                        "DS_PATHS_UP",
                        "DS_PATHS_DOWN",
                        "DS_PATHS_EXIT",
                        "DS_PATHS_CLEARPATH",
                        "DS_PATHS_DEFENCE",
                        "DS_PATHS_ATTACK",
                        "DS_PATHS_SUPPORT",
                        "DS_PATHS_NOUNITS",
                        "DS_PATHS_ROTATEPROP",
                        "DS_PATHS_CLEARTILEPROP",
                        "MAPEDIT_NAME_TITLE",
                        "MAPEDIT_NAME_EMPTY",
                        "MAPEDIT_NAME_BAD",
                        "MAPEDIT_SAVE_FAILED",
                        "MAINMENU_TT"};
  for (const char* key : keys) EXPECT_TRUE(HasTranslation(key)) << key;
  // Each configuration row needs its label key and a tooltip key made by appending "_TT", for
  // example "MAP_CONFIG_TIMELIMIT_TT".
  for (const char* row :
       {"MAP_CONFIG_STARTSUP_ATTACK", "MAP_CONFIG_STARTSUP_DEFEND", "MAP_CONFIG_TIMELIMIT",
        "MAP_CONFIG_SUPPLIESCAP", "MAP_CONFIG_SPS_ATTACK", "MAP_CONFIG_SPS_DEFEND", "MAP_CONFIG_HPLEFTLIMIT",
        "MAP_CONFIG_DIFFICULTY_ATTACKER", "MAP_CONFIG_DIFFICULTY_DEFENDER"}) {
    EXPECT_TRUE(HasTranslation(row)) << row;
    EXPECT_TRUE(HasTranslation(std::string(row) + "_TT")) << row;
  }
  GUI_Tutorial& tutorial = GetTutorial();
  // The tutorial is loaded before the page lookups so they search its loaded pages.
  tutorial.Load();
  for (const char* page : {"MAPDESIGN1", "TILE_EDIT1", "EDITOR_SAVE1"})
    EXPECT_NE(tutorial.FindPage(page), nullptr) << page;
}

}  // namespace
