// The configuration tool's two dialogs, each built from its layout file by a
// builder of its own: the about dialog, which shows the program's version,
// and the keystroke dialog, with which the user picks the keystroke (up to
// two modifier keys and one key) that a button sends.
#pragma once

#include "fxwindowbuilder.h"

#include <fx.h>

#include <cstdint>

// The title both dialogs are made with; a layout may set another.
#define KEYSTROKE_DIALOG_TITLE "Keystroke Configuration Dialog"
// Message ids of the dialogs' named widgets start above this.
#define DIALOG_ID_BASE 63

#define ABOUT_DIALOG_LAYOUT "aboutdialog.xml"
#define KEYSTROKE_DIALOG_LAYOUT "yarvokeydlg.xml"

// Modal results. FOX's own cancel (Escape) ends a run with 0.
#define ABOUT_DIALOG_CLOSED 5
#define KEYSTROKE_DIALOG_ACCEPTED 1
#define KEYSTROKE_DIALOG_CANCELLED 4

// Shows the program's version. Made once and kept: it is built on its first
// creation, and later creations (every modal run creates its window) only
// create what is not created yet.
class YarvoAboutDialog : public FXDialogBox {
    // Declares the message handler: a command from button_close ends the
    // modal run with ABOUT_DIALOG_CLOSED.
    FXDECLARE(YarvoAboutDialog)
  public:
    // Owned by `owner`, title bar and border only, padding 10, spacing 4.
    explicit YarvoAboutDialog(FXWindow* owner);

    ~YarvoAboutDialog() override;
    void create() override;

    FXWindowBuilder builder;

  protected:
    YarvoAboutDialog() {}

  private:
    YarvoAboutDialog(const YarvoAboutDialog&) = delete;
    YarvoAboutDialog& operator=(const YarvoAboutDialog&) = delete;

    bool built = false;
};

// Picks a keystroke. The caller sets the three usages before running it and
// reads them after a run that returned KEYSTROKE_DIALOG_ACCEPTED; a stored
// keystroke number is modifier1 + modifier2 * 256 + key * 65536.
class YarvoKeystrokeDialog : public FXDialogBox {
    // Declares the message handler: the check boxes and lists read the
    // keystroke back, OK and Cancel end the modal run with their codes.
    FXDECLARE(YarvoKeystrokeDialog)
  public:
    // Owned by `owner`, title bar and border only, padding 10, spacing 4; the
    // keystroke is empty.
    explicit YarvoKeystrokeDialog(FXWindow* owner);

    ~YarvoKeystrokeDialog() override;
    void create() override;
    // Sets the native window's title to the title translated under
    // "KeystrokeDialogTitle"; create() calls it once the native window exists.
    virtual void translateTitle();

    // Runs the dialog modally. A dialog whose layout lacks one of its seven
    // widgets is never shown: the run returns 0 at once (create() has logged
    // the missing names).
    FXuint execute(FXuint placement = PLACEMENT_CURSOR) override;

    // Looks the seven widgets up and fills the lists from the key tables.
    // False, with each missing name logged, when the layout lacks one.
    bool bindControls();
    // Shows the three usages in the widgets (no command is sent).
    void showKeystroke();
    // Reads the widgets back into the three usages and enables OK when the
    // keystroke holds anything.
    void readKeystroke();

    FXWindowBuilder builder;
    FXCheckButton* modifierCheck1 = nullptr;
    FXCheckButton* modifierCheck2 = nullptr;
    FXListBox* modifierList1 = nullptr;
    FXListBox* modifierList2 = nullptr;
    FXListBox* keyList = nullptr;
    FXButton* okButton = nullptr;
    FXButton* cancelButton = nullptr;
    uint8_t modifier1 = 0;
    uint8_t modifier2 = 0;
    uint8_t key = 0;

  protected:
    YarvoKeystrokeDialog() {}

  private:
    YarvoKeystrokeDialog(const YarvoKeystrokeDialog&) = delete;
    YarvoKeystrokeDialog& operator=(const YarvoKeystrokeDialog&) = delete;

    bool built = false;
    bool controlsBound = false;
};
