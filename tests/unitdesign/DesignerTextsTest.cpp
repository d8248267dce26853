// The designer's texts as the player reads them on the smallest screen the game runs on:
// the shipped descriptions show whole in their box, the dialog titles stay clear of the
// close button, and a save says that it happened.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/TextRenderer.h"
#include "gui/Buttons.h"
#include "gui/ConfirmDialog.h"
#include "gui/FileDialogs.h"
#include "gui/FilePicker.h"
#include "gui/GuiDraw.h"
#include "gui/MessageBox.h"
#include "gui/ScrollingWindow.h"
#include "gui/TextEditWindow.h"
#include "unitdesign/UnitDesignFixture.h"

namespace unitdesign_test {
namespace {

class DesignerTextsTest : public UnitDesignTest {
 protected:
  int ScreenW() const override { return 1024; }
  int ScreenH() const override { return 768; }
  void SetUp() override {
    UnitDesignTest::SetUp();
    if (HasFatalFailure()) return;
    LoadStandardFonts();
    ASSERT_TRUE(GetTextRenderer().IsInitialised()) << "no fonts: the texts cannot be measured";
  }

  static float Width(const std::string& text) {
    gui_draw::UseFont();
    return static_cast<float>(GetTextRenderer().TextWidth(text.c_str()));
  }

  // The title is centred on its bar: whole, and its right end short of the close button
  // where the dialog has one.
  static void ExpectTitleClearOfClose(GUI_Dialog* dialog) {
    ASSERT_NE(dialog, nullptr);
    dialog->Draw();
    const GUI_TitleBar& bar = dialog->TitleBar();
    const float titleRight = (bar.left + bar.right) * 0.5f + Width(dialog->Title()) * 0.5f;
    EXPECT_LE(titleRight, static_cast<float>(bar.right)) << dialog->Title();
    if (dialog->CloseButton())
      EXPECT_LT(titleRight, static_cast<float>(dialog->CloseButton()->left)) << dialog->Title();
  }
};

TEST_F(DesignerTextsTest, ShippedDescriptionsShowWholeInTheirBox) {
  int checked = 0;
  for (const auto& owned : SIM_UnitDesignManager::Get().Designs()) {
    SIM_UnitDesign* design = owned.get();
    if (design->file.rfind("data/sampleunits/", 0) != 0) continue;
    SCOPED_TRACE(design->file);
    window->LoadDesign(design);
    Frame();
    GUI_TextEditWindow* box = window->controlPanel->descriptionField;
    // Not cut by the field's length, and narrower than the box's text area.
    EXPECT_EQ(box->GetText(), design->description);
    EXPECT_LE(Width(box->GetText()), static_cast<float>(box->width - 16));
    ++checked;
  }
  EXPECT_GE(checked, 10) << "the shipped designs were not found";
}

TEST_F(DesignerTextsTest, SaveQuestionAndSavedMessageTitlesClearTheCloseButton) {
  ASSERT_NE(LoadSample("bulwark_battle_tank.txt"), nullptr);
  // An augmentation slot emptied: the save asks first.
  RightClick(CX(Slot(6)), CY(Slot(6)));
  ASSERT_EQ(Slot(6)->module, nullptr);
  BeginDesignSave();
  ASSERT_NE(OpenConfirmDialog(), nullptr);
  EXPECT_EQ(OpenConfirmDialog()->Title(), GetTranslation("UD_EMPTY_SLOTS_CONFIRM_TITLE"));
  ExpectTitleClearOfClose(OpenConfirmDialog());
  delete OpenConfirmDialog();

  OnDesignSaveName("Bulwark Mk3");
  ExpectTitleClearOfClose(OpenMessageBox());
  delete OpenMessageBox();
}

TEST_F(DesignerTextsTest, SavingUnderAChosenNameSaysWhereItWent) {
  ASSERT_NE(LoadSample("bulwark_battle_tank.txt"), nullptr);
  RightClick(CX(Slot(6)), CY(Slot(6)));
  ASSERT_TRUE(window->unsaved);
  delete OpenMessageBox();
  OnDesignSaveName("Bulwark Mk3");
  EXPECT_FALSE(window->unsaved);
  EXPECT_TRUE(FileExists(GetUserFolder(USERFOLDER_PLAYER_UNITS) + "/bulwark mk3.txt"));
  ASSERT_NE(OpenMessageBox(), nullptr) << "a successful save said nothing";
  EXPECT_EQ(OpenMessageBox()->Title(), GetTranslation("UD_SAVED_TITLE"));
  EXPECT_NE(OpenMessageBox()->Text().find("Bulwark Mk3"), std::string::npos) << OpenMessageBox()->Text();
  delete OpenMessageBox();

  // A refused name gives its refusal, not the saved message.
  OnDesignSaveName("a/b");
  ASSERT_NE(OpenMessageBox(), nullptr);
  EXPECT_EQ(OpenMessageBox()->Title(), GetTranslation("UD_BAD_NAME_TITLE"));
  delete OpenMessageBox();
}

// The loader's rows show each design's class whole ("Medium emplacement", not cut), in a
// column clear of the name and the bin; a long name gives way instead.
TEST_F(DesignerTextsTest, TheLoaderShowsEveryClassWhole) {
  ASSERT_NE(LoadSample("bulwark_battle_tank.txt"), nullptr);
  OnDesignSaveName("Wolfhound Heavy Assault Battle Tank Mark Seven Of The Old Guard");
  delete OpenMessageBox();
  GUI_UD_ControlPanel::OnLoad(0);
  GUI_UD_DesignLoader* loader = GetUDDesignLoader();
  ASSERT_NE(loader, nullptr);
  loader->Draw();
  std::set<std::string> classes;
  bool cutName = false;
  for (;;) {
    for (const GUI_UD_DesignLoaderStrip* s : loader->strips) {
      if (!s->visible) continue;
      SCOPED_TRACE(s->nameText);
      EXPECT_EQ(s->ShownClass(), s->classText) << "the class is cut";
      EXPECT_LE(s->ClassLeft() + Width(s->ShownClass()), s->ClassRight());
      if (s->deleteButton) EXPECT_LE(s->ClassRight(), static_cast<float>(s->deleteButton->left));
      EXPECT_LE(s->left + 10.0f + Width(s->ShownName()), s->ClassLeft() - 10.0f)
          << "the name runs into the class";
      classes.insert(s->classText);
      if (s->ShownName() != s->nameText) cutName = true;
    }
    if (!loader->scroll->ScrollBy(1)) break;
    loader->LayoutStrips();
  }
  EXPECT_TRUE(classes.count(GetTranslation("UD_DESIGN_LDR_MEDIUMTURRET"))) << "no medium emplacement listed";
  EXPECT_TRUE(cutName) << "the long name was not cut";
  CloseDesignLoader();
}

// The save list shows each saved design under its own name ("H2 Pillbox"), not its
// lower-case file name; picking it and saving asks before writing over that file.
TEST_F(DesignerTextsTest, TheSaveListShowsDesignsUnderTheirOwnNames) {
  ASSERT_NE(LoadSample("bulwark_battle_tank.txt"), nullptr);
  OnDesignSaveName("H2 Pillbox");
  delete OpenMessageBox();
  const std::string file = GetUserFolder(USERFOLDER_PLAYER_UNITS) + "/h2 pillbox.txt";
  ASSERT_TRUE(FileExists(file));
  BeginDesignSave();
  delete OpenConfirmDialog();  // the empty slot question, if any
  GUI_SaveFileDialog* dialog = OpenSaveFileDialog();
  ASSERT_NE(dialog, nullptr);
  Frame();
  GUI_FilePickerItem* row = nullptr;
  for (GUI_FilePickerItem* r : dialog->Picker()->Rows())
    if (r->Path() == file) row = r;
  ASSERT_NE(row, nullptr) << "the saved design is not listed";
  EXPECT_EQ(row->Name(), "H2 Pillbox");
  dialog->NameField()->SetText("Something else");
  LeftPress(CX(row) - 100.0f, CY(row));
  LeftRelease(CX(row) - 100.0f, CY(row));
  EXPECT_EQ(dialog->NameField()->GetText(), "H2 Pillbox") << "the picked name is not the design's";
  EXPECT_TRUE(dialog->FileExists()) << "the file the save writes over is not seen";
  GUI_SaveFileDialog::OnSave(0);
  ASSERT_NE(OpenConfirmDialog(), nullptr) << "saved over h2 pillbox.txt without asking";
  EXPECT_EQ(OpenConfirmDialog()->Title(), GetTranslation("OVERWRITE_CONFIRM_TITLE"));
  GUI_ConfirmDialog::OnYes(0);
  delete OpenMessageBox();
  EXPECT_EQ(window->design->guiName, "H2 Pillbox");
}

}  // namespace
}  // namespace unitdesign_test
