// The main window's controls: the widgets of the layout, the panel
// bookmarks, the button-function menus, the handlers that store what the
// user changes, and the widgets following the device worker's results.
#include "mainwindow.h"

#include "buttonfunctions.h"
#include "dialogs.h"
#include "log.h"
#include "settingsdoc.h"
#include "settingsmodel.h"

#include <shellapi.h>
#include <shlobj.h>
#include <tinyxml2.h>

#include <cstring>
#include <memory>
#include <stdexcept>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

// The launcher is looked up in the program's own folder, while the pen display tool and the
// control panel are looked up in the system folder that systemFolder returns.
const char* const kLauncherName = "elevlaunch.exe";
const char* const kPenDisplayTool = "MultiDigiMon.exe";
const char* const kControlPanel = "control.exe";

// An absent box reads as unchecked, so handlers can fold optional boxes into flags without a null
// test. Only TRUE counts, so FOX's third, MAYBE state also reads as off.
bool checked(const FXCheckButton* box) {
    return box != nullptr && box->getCheck() == TRUE;
}

// Whether the person holds a box pressed, with the pointer or the space bar:
// FOX marks a pressed button in its window flags, which only a widget class
// may read.
struct PressedFlag : FXCheckButton {
    // No PressedFlag object is ever made. The member pointer taken through this class is applied
    // to the given box to read FOX's protected flags word.
    static bool of(const FXCheckButton* box) { return (box->*(&PressedFlag::flags) & FLAG_PRESSED) != 0; }
};

// Shows an applied state in a box, except in a box the person holds pressed:
// FOX sends the box's command at the release only when its state then
// differs from the one before the press, so setting it back would drop the
// click. The release saves, and the answer to that save shows the box again.
void showCheck(FXCheckButton* box, bool on) {
    // grabbed() covers a box held with the pointer, and the flag covers one held with the space
    // bar. The FALSE argument sets the state without sending the box's command, so showing a state
    // never saves it again.
    if (box != nullptr && !box->grabbed() && !PressedFlag::of(box))
        box->setCheck(on ? TRUE : FALSE, FALSE);
}

// A null widget is skipped, so callers need no null test of their own. setShown below keeps the
// same rule.
void setEnabled(FXWindow* widget, bool on) {
    if (widget == nullptr)
        return;
    if (on)
        widget->enable();
    else
        widget->disable();
}

void setShown(FXWindow* widget, bool on) {
    if (widget == nullptr)
        return;
    if (on)
        widget->show();
    else
        widget->hide();
}

// Selects the item a stored setting names, without notification. FOX ends the
// program on an index outside the list: such a value is refused and logged.
void selectStoredItem(FXListBox* list, int index, const char* what) {
    if (list == nullptr)
        return;
    // A list of 4 items takes 0..3. A stored 4 or -1 logs "out of range 0..3" and leaves the
    // current item as it was.
    if (index < 0 || index >= list->getNumItems()) {
        logMessage(LOG_WARNING, "%s %d out of range 0..%d, not selected\n", what, index,
                   list->getNumItems() - 1);
        return;
    }
    // FALSE keeps the list's command from firing. Selecting the stored language must not reach
    // onCmdLanguage, which would save the settings and restart the program.
    list->setCurrentItem(index, FALSE);
}

// The system folder, empty when the system gives none.
FXString systemFolder(HWND owner) {
    char path[MAX_PATH] = {};
    // Any result other than S_OK counts as failure, and callers treat the empty string as that
    // failure.
    if (SHGetFolderPathA(owner, CSIDL_SYSTEM, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
        return FXString();
    return FXString(path);
}

// A program path as one token of a command line: between double quotes, so
// that a blank in a folder name cannot split it into another program.
FXString quotedPath(const FXString& path) {
    // A path with a blank, such as C:\Program Files\tool.exe, becomes one quoted token, and the
    // arguments are appended after the closing quote.
    return "\"" + path + "\"";
}

} // namespace

// ---- set-up ------------------------------------------------------------------------

void YarvoCfgMainWindow::bindWidgets() {
    // Each slot gets its own pane tree built from the same table, because every entry's user data
    // carries its slot number along with the function.
    for (int slot = 0; slot < BUTTON_SLOT_COUNT; ++slot) {
        builder.findWidget(FXStringFormat("menubutton_%d", slot), menuButtons[slot]);
        builder.findWidget(FXStringFormat("label_keystroke_name_%d", slot), keystrokeLabels[slot]);
        // A slot without a menu button gets no menu, but its keystroke label is still bound above.
        if (menuButtons[slot] == nullptr)
            continue;
        FXMenuPane* pane = newFunctionMenuPane();
        buildFunctionMenu(slot, pane, buttonFunctionTable);
        menuButtons[slot]->setMenu(pane);
        // create() gives the pane its native window, which FOX needs before the pane can pop up.
        pane->create();
    }

    builder.findWidget("vf_bookmark", bookmarkFrame);
    builder.findWidget("main_scrollwindow", mainScrollWindow);
    builder.findWidget("listbox_displays", listboxDisplays);
    builder.findWidget("progressbar_pressure", progressbarPressure);
    builder.findWidget("label_digitizerstatus", labelDigitizerStatus);
    builder.findWidget("label_touchstatus", labelTouchStatus);
    builder.findWidget("check_disabletouch", checkDisableTouch);
    builder.findWidget("check_disablesingletouch", checkDisableSingleTouch);
    builder.findWidget("check_penpriority", checkPenPriority);
    builder.findWidget("label_touchfwverdesc", labelTouchFwVerDesc);
    builder.findWidget("label_touchfwver", labelTouchFwVer);
    builder.findWidget("button_calibrate", buttonCalibrate);
    builder.findWidget("slider_pressuresensitivity", sliderPressureSensitivity);
    builder.findWidget("slider_pressurerange", sliderPressureRange);
    builder.findWidget("check_discardsettings", checkDiscardSettings);
    builder.findWidget("check_enablewindowsink", checkEnableWindowsInk);
    builder.findWidget("button_openwindowpendisplay", buttonOpenWindowPenDisplay);
    builder.findWidget("check_autostart", checkAutostart);
    builder.findWidget("listbox_language", listboxLanguage);
    builder.findWidget("listbox_pentype", listboxPenType);
    builder.findWidget("check_flipscreen", checkFlipScreen);
    builder.findWidget("listbox_tabletrotation", listboxTabletRotation);
    builder.findWidget("label_calibrationhints", labelCalibrationHints);
    builder.findWidget("hf_touchstatus", hfTouchStatus);

    // The touch status row starts hidden.
    setShown(hfTouchStatus, false);

    XMLDocument* document = service.settingsDocument.get();
    // language holds the stored index before this call. The rotation index read from the settings
    // document relies on selectStoredItem's range test instead of its own.
    selectStoredItem(listboxLanguage, language, "language");
    selectStoredItem(listboxTabletRotation, elementIntValue(settingElement(document, "TabletRotation")),
                     "tablet rotation");
    // The pen type list stays hidden, though onDigitizerConfigChanged still selects the stored
    // type in it.
    setShown(listboxPenType, false);

    if (mainScrollWindow != nullptr) {
        // The scroll window's own vertical bar is redirected here, so that its moves arrive as
        // ID_SCROLL. onScrollBar passes them back to the scroll window and then marks the current
        // bookmark.
        FXScrollBar* bar = mainScrollWindow->verticalScrollBar();
        bar->setTarget(this);
        bar->setSelector(ID_SCROLL);
        // index counts only composite children, so it numbers panels and not every child. A plain
        // widget between panels gets no bookmark.
        FXint index = 0;
        for (FXWindow* child = mainScrollWindow->contentWindow()->getFirst(); child != nullptr;
             child = child->getNext()) {
            if (dynamic_cast<FXComposite*>(child) != nullptr)
                buildPanels(index++, child);
        }
    }
    // The column lays its new labels out now (a recalculation would leave it
    // to FOX's next idle moment).
    if (bookmarkFrame != nullptr)
        bookmarkFrame->layout();

    if (sliderPressureRange != nullptr) {
        FXint low = 0, high = 0;
        sliderPressureRange->getRange(low, high);
        // The slider's upper limit is cut to 70 percent, so a range 0..1000 becomes 0..700 with a
        // tick every 70. The product is taken in long long, so a large high cannot overflow before
        // the division.
        const FXint newHigh = static_cast<FXint>(static_cast<long long>(high) * 70 / 100);
        // FOX ends the program on a range whose upper limit lies below the lower one.
        if (newHigh < low) {
            logMessage(LOG_WARNING, "pressure range %d..%d too narrow, kept\n", low, high);
        } else {
            sliderPressureRange->setRange(low, newHigh, FALSE);
            // With a range 0..5 the new high is 3 and the tick delta is 0. FXMAX keeps the delta
            // from going negative when the range itself is negative.
            sliderPressureRange->setTickDelta(FXMAX(newHigh / 10, 0));
        }
    }

    if (!panels.empty() && mainScrollWindow != nullptr) {
        FXWindow* last = panels.back().panel;
        // A last panel shorter than the view is stretched to the view's height less its caption,
        // for example 600 - 20 = 580. The content then is tall enough for the bar to bring that
        // panel up to the top.
        if (last->getHeight() < mainScrollWindow->getHeight()) {
            // The panel's first child is taken as its caption. A panel with no children takes 0
            // off.
            const FXint captionHeight = last->getFirst() != nullptr ? last->getFirst()->getHeight() : 0;
            last->setLayoutHints(LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT);
            last->setHeight(FXMAX(mainScrollWindow->getHeight() - captionHeight, 0));
            mainScrollWindow->layout();
        }
    }

    // Marks the current bookmark before any scrolling, using position 0, which is the top of the
    // content.
    onScroll(0);
}

void YarvoCfgMainWindow::buildPanels(int index, FXWindow* panel) {
    FXLabel* caption = nullptr;
    for (FXWindow* child = panel->getFirst(); child != nullptr; child = child->getNext()) {
        // The test is an exact class match, so FXButton and other FXLabel subclasses are not taken
        // as the caption.
        if (child->getMetaClass() == FXMETACLASS(FXLabel)) {
            caption = static_cast<FXLabel*>(child);
            break;
        }
    }
    if (caption == nullptr) {
        logMessage(LOG_WARNING, "can't find Label element in panel[%d]\n", index);
        return;
    }
    const FXString text = caption->getText();
    logMessage(LOG_TRACE, "panel[%d] %s\n", index, text.text());
    logMessage(LOG_TRACE, "    pos(%d:%d) defaultSize(%d:%d)\n", panel->getX(), panel->getY(),
               panel->getWidth(), panel->getHeight());
    // A hidden panel gets no bookmark and no entry in panels, so neither onScroll nor onCmdPanel
    // ever considers it.
    if (!panel->shown()) {
        logMessage(LOG_WARNING, "ignore hide panel %d-%s\n", index, text.text());
        return;
    }
    if (bookmarkFrame == nullptr)
        return;

    // Made by the builder, so that the layout's styles for Label apply.
    XMLDocument& layout = builder.layout();
    // The temporary element exists only for createWidget. It is deleted right after, so the layout
    // document is left as it was.
    XMLElement* element = layout.NewElement("Label");
    element->SetText(text.text());
    bool descend = false;
    FXLabel* bookmark = dynamic_cast<FXLabel*>(builder.createWidget(bookmarkFrame, element, descend));
    layout.DeleteNode(element);
    if (bookmark == nullptr)
        return;
    // The new label gets its native window here. The layout() call in bindWidgets then places it
    // in the column.
    bookmark->create();
    bookmark->setTarget(this);
    // Clicks arrive at onCmdPanel as ID_PANEL. That handler finds the panel by comparing the
    // sender with each entry's bookmark.
    bookmark->setSelector(ID_PANEL);
    bookmark->enable();
    // panels keeps the order of the scroll window's children, and onScroll's first-match search
    // takes that order as top to bottom.
    panels.push_back({panel, caption, bookmark});
}

FXMenuPane* YarvoCfgMainWindow::newFunctionMenuPane() {
    // FXMenuPane makes its own accelerator table.
    FXMenuPane* pane = new FXMenuPane(this, FRAME_RAISED | FRAME_THICK);
    // Every pane, top level or cascade, is recorded so that releaseFunctionMenus can delete them
    // all.
    functionMenus.push_back(pane);
    return pane;
}

void YarvoCfgMainWindow::buildFunctionMenu(int slot, FXMenuPane* pane, const ButtonFunctionRow* rows) {
    // The rows end at the first row with a null text. A null row list builds nothing.
    for (const ButtonFunctionRow* row = rows; row != nullptr && row->text != nullptr; ++row) {
        const FXString text = translated(row->text, row->translationKey);
        if (row->submenu != nullptr) {
            // A submenu is built depth first with the same slot, so its entries also carry that
            // slot.
            FXMenuPane* submenu = newFunctionMenuPane();
            buildFunctionMenu(slot, submenu, row->submenu);
            new FXMenuCascade(pane, text, nullptr, submenu);
        } else {
            FXMenuCommand* entry = new FXMenuCommand(pane, text, nullptr, this, ID_BUTTON_FUNCTION);
            // Slot and function are packed as slot * 65536 + id, so slot 2 with function 5 gives
            // 131077. Only the low 16 bits of the id are kept, and onCmdButtonFunction splits the
            // value back.
            entry->setUserData(
                reinterpret_cast<void*>(static_cast<FXival>(slot * 65536 + (row->functionId & 0xFFFF))));
        }
    }
}

void YarvoCfgMainWindow::releaseFunctionMenus() {
    // The buttons drop their panes first, so no button keeps a pointer to a pane deleted below.
    for (FXMenuButton*& button : menuButtons) {
        if (button != nullptr)
            button->setMenu(nullptr);
    }
    // Cascaded panes are in functionMenus too, so this same loop deletes them.
    for (FXMenuPane* pane : functionMenus)
        delete pane;
    functionMenus.clear();
}

// ---- panels and scrolling --------------------------------------------------------

long YarvoCfgMainWindow::onCmdPanel(FXObject* sender) {
    if (mainScrollWindow == nullptr)
        return 1;
    for (const PanelEntry& entry : panels) {
        if (entry.bookmark != sender)
            continue;
        FXScrollBar* bar = mainScrollWindow->verticalScrollBar();
        // The bar moves to the panel's y within the content, which brings the panel's top to the
        // view's top as far as the bar's range allows.
        bar->setPosition(entry.panel->getY());
        // With notification, as the bar's own moves give it.
        if (bar->getTarget() != nullptr)
            bar->getTarget()->handle(bar, FXSEL(SEL_COMMAND, bar->getSelector()),
                                     reinterpret_cast<void*>(static_cast<FXival>(bar->getPosition())));
        break;
    }
    return 1;
}

long YarvoCfgMainWindow::onScrollBar(FXObject* sender, FXSelector selector, void* data) {
    // The scroll window scrolls its content as for its own bar, then the
    // bookmarks follow.
    if (mainScrollWindow != nullptr)
        mainScrollWindow->handle(sender, FXSEL(FXSELTYPE(selector), FXScrollArea::ID_VSCROLLED), data);
    onScroll(static_cast<int>(reinterpret_cast<FXival>(data)));
    return 1;
}

void YarvoCfgMainWindow::onScroll(int position) {
    const PanelEntry* current = nullptr;
    for (const PanelEntry& entry : panels) {
        // The first panel whose vertical middle lies below the position is current. With panels at
        // y 0 and 400, each 400 tall, position 250 picks the second: 200 is not above 250, but 600
        // is. If no panel qualifies, no bookmark is marked.
        if (entry.panel->getY() + entry.panel->getHeight() / 2 > position) {
            current = &entry;
            break;
        }
    }
    // Every bookmark is recoloured on each call, so the one marked before loses its colour.
    for (const PanelEntry& entry : panels)
        entry.bookmark->setBackColor(&entry == current ? currentPanelColor : normalPanelColor);
}

// ---- button functions --------------------------------------------------------------

long YarvoCfgMainWindow::onCmdButtonFunction(FXObject* entry) {
    auto* window = dynamic_cast<FXWindow*>(entry);
    if (window == nullptr)
        return 1;
    // Unpacks the value made in buildFunctionMenu, so 131077 gives slot 2 and id 5.
    const FXival data = reinterpret_cast<FXival>(window->getUserData());
    const int slot = static_cast<int>(data / 65536);
    const int id = static_cast<int>(data & 0xFFFF);
    // A negative value or a slot past the array is refused before menuButtons or the config's
    // buttons are indexed with it.
    if (data < 0 || slot >= BUTTON_SLOT_COUNT) {
        logMessage(LOG_WARNING, "button function entry for slot %d refused\n", slot);
        return 1;
    }
    const ButtonFunctionRow* row = findFunctionById(buttonFunctionTable, id);
    if (row == nullptr) {
        logMessage(LOG_WARNING, "unknown button function %d refused\n", id);
        return 1;
    }
    XMLDocument* document = service.settingsDocument.get();
    // Creates Buttons/Button<slot> when it is absent, so the attributes below always have an
    // element.
    XMLElement* element =
        findOrCreateElement(document, "Buttons", FXStringFormat("Button%d", slot).text(), nullptr);

    if (id == FUNCTION_KEYSTROKE) {
        const std::unique_ptr<YarvoKeystrokeDialog> dialog(new YarvoKeystrokeDialog(this));
        const std::shared_ptr<const DigitizerConfig> applied = service.appliedConfig();
        // The stored key is offered only when the applied config already has a keystroke on this
        // slot. Otherwise the dialog opens with all three values at 0.
        if (applied != nullptr && applied->buttons[slot].functionId == FUNCTION_KEYSTROKE) {
            unsigned keyNumber = 0;
            // key holds modifier1 in bits 0-7, modifier2 in bits 8-15 and the key in bits 16-23. A
            // missing attribute leaves keyNumber at 0.
            element->QueryUnsignedAttribute("key", &keyNumber);
            dialog->modifier1 = static_cast<uint8_t>(keyNumber & 0xFF);
            dialog->modifier2 = static_cast<uint8_t>((keyNumber >> 8) & 0xFF);
            dialog->key = static_cast<uint8_t>((keyNumber >> 16) & 0xFF);
        }
        // Cancel, or a dialog whose controls failed to bind (execute then returns 0), leaves the
        // settings untouched.
        if (dialog->execute(PLACEMENT_OWNER) != KEYSTROKE_DIALOG_ACCEPTED)
            return 1;
        // The packing is reversed here: modifier1 1, modifier2 2 and key 3 give 1 + 512 + 196608 =
        // 197121.
        const int keyNumber = dialog->modifier1 + dialog->modifier2 * 256 + dialog->key * 65536;
        element->SetAttribute("type", row->text);
        element->SetAttribute("key", FXStringFormat("%d", keyNumber).text());
    } else {
        element->SetAttribute("type", row->text);
        // Other functions carry no key, so a stale key from an earlier keystroke is removed.
        element->DeleteAttribute("key");
    }
    if (menuButtons[slot] != nullptr)
        menuButtons[slot]->setText(translated(row->text, row->translationKey));
    service.saveConfig();
    raiseWindow();
    return 1;
}

// ---- handlers that store a setting ----------------------------------------------------

long YarvoCfgMainWindow::onCmdAutoStart() {
    if (checkAutostart == nullptr)
        return 1;
    // Stored as the text True or False, while Windows Ink goes through setElementBool.
    setElementText(settingElement(service.settingsDocument.get(), "AutoStart"),
                   checkAutostart->getCheck() != FALSE ? "True" : "False");
    service.saveConfig();
    return 1;
}

long YarvoCfgMainWindow::onCmdWindowsInk() {
    const bool on = checked(checkEnableWindowsInk);
    logMessage(LOG_INFO, "set Windows Ink %s\n", on ? "enabled" : "disabled");
    setElementBool(settingElement(service.settingsDocument.get(), "WindowsInkEnabled"), on);
    service.saveConfig();
    return 0;
}

long YarvoCfgMainWindow::onCmdTouchFlags() {
    // The three boxes fold into one bit set. For example, touch off and pen priority checked give
    // TOUCH_FLAG_TOUCH_OFF | TOUCH_FLAG_PEN_PRIORITY.
    const int flags = (checked(checkDisableTouch) ? TOUCH_FLAG_TOUCH_OFF : 0) |
                      (checked(checkDisableSingleTouch) ? TOUCH_FLAG_SINGLE_TOUCH_OFF : 0) |
                      (checked(checkPenPriority) ? TOUCH_FLAG_PEN_PRIORITY : 0);
    logMessage(LOG_INFO, "set touch feature flags to 0x%02x\n", flags);
    setElementInt(settingElement(service.settingsDocument.get(), "TouchFlags"), flags);
    service.saveConfig();
    // The worker takes the flags from the saved settings; the touch screen
    // gets them now, with the pen's activity as last applied.
    const std::shared_ptr<const DigitizerConfig> applied = service.appliedConfig();
    // With no applied config yet, the pen activity part is sent as 0.
    sendTouchScreenFlags(service, static_cast<uint32_t>(flags),
                         applied != nullptr ? applied->dynamicTouchFlags : 0);
    return 1;
}

long YarvoCfgMainWindow::onCmdPressureSensitivity() {
    if (sliderPressureSensitivity == nullptr)
        return 1;
    FXint low = 0, high = 0;
    sliderPressureSensitivity->getRange(low, high);
    XMLDocument* document = service.settingsDocument.get();
    setElementInt(settingElement(document, "PressureDamping"), sliderPressureSensitivity->getValue());
    // The slider's span is stored beside the value, so a slider 10..110 at 60 stores 60 and 100.
    setElementInt(settingElement(document, "PressureDampingMaxValue"), high - low);
    service.saveConfig();
    return 1;
}

long YarvoCfgMainWindow::onCmdPressureRange() {
    if (sliderPressureRange == nullptr)
        return 1;
    setElementInt(settingElement(service.settingsDocument.get(), "PressureMaxValue"),
                  sliderPressureRange->getValue());
    service.saveConfig();
    return 1;
}

long YarvoCfgMainWindow::onPressureSliderPressed() {
    // Both press handlers return 0, so FOX's slider still handles the press and the release
    // itself.
    service.pressureSliderHeld = 1;
    return 0;
}

long YarvoCfgMainWindow::onPressureSliderReleased() {
    service.pressureSliderHeld = 0;
    return 0;
}

long YarvoCfgMainWindow::onCmdPenType() {
    if (listboxPenType == nullptr)
        return 1;
    const int index = listboxPenType->getCurrentItem();
    logMessage(LOG_INFO, "pen type changed to %d\n", index);
    setElementInt(settingElement(service.settingsDocument.get(), "PenType"), index);
    service.saveConfig();
    return 1;
}

long YarvoCfgMainWindow::onCmdTabletRotation() {
    if (listboxTabletRotation == nullptr)
        return 1;
    const int index = listboxTabletRotation->getCurrentItem();
    logMessage(LOG_INFO, "tablet rotation changed to %d\n", index);
    setElementInt(settingElement(service.settingsDocument.get(), "TabletRotation"), index);
    // The calibration's captures are tablet points after rotation: a stored
    // calibration does not fit another rotation.
    resetCalibration();
    service.saveConfig();
    return 1;
}

// -1 means no item is current, and then nothing is stored or restarted.
long YarvoCfgMainWindow::onCmdLanguage() {
    if (listboxLanguage == nullptr || listboxLanguage->getCurrentItem() < 0)
        return 1;
    language = listboxLanguage->getCurrentItem();
    XMLDocument* document = service.settingsDocument.get();
    setElementInt(settingElement(document, "Language"), language);
    // The program started again shows its window.
    setElementText(settingElement(document, "StartMinimize"), "False");
    service.saveConfig();
    // The flag is set before the event loop stops, so it is already set when the loop returns.
    restartRequested = true;
    close(false);
    getApp()->stop(0);
    return 1;
}

long YarvoCfgMainWindow::onCmdFlipScreen() {
    // Only two states exist: checked asks for 180 degrees, unchecked for the default orientation.
    const int wanted = checked(checkFlipScreen) ? DMDO_180 : DMDO_DEFAULT;
    if (selectedDisplay != nullptr) {
        DEVMODEA mode;
        std::memset(&mode, 0, sizeof mode);
        mode.dmSize = sizeof mode;
        // If the current mode cannot be read or has no orientation field, the display is left
        // alone. Calibration is still reset and the settings saved below.
        if (!EnumDisplaySettingsA(selectedDisplay->deviceName.text(), ENUM_CURRENT_SETTINGS, &mode)) {
            logMessage(LOG_ERROR, "get display oldmode failed, error(%d)\n", (int)GetLastError());
        } else if ((mode.dmFields & DM_DISPLAYORIENTATION) == 0) {
            logMessage(LOG_ERROR, "no display orientation presented\n");
        } else if (static_cast<int>(mode.dmDisplayOrientation) != wanted) {
            // At 90 or 270 degrees the display lies across, so width and height are swapped. A
            // 1080x1920 mode at 90 degrees asks for 1920x1080 at the wanted orientation.
            const bool quarterTurned =
                mode.dmDisplayOrientation == DMDO_90 || mode.dmDisplayOrientation >= DMDO_270;
            DEVMODEA turned;
            std::memset(&turned, 0, sizeof turned);
            turned.dmSize = sizeof turned;
            turned.dmFields = DM_DISPLAYORIENTATION | DM_PELSWIDTH | DM_PELSHEIGHT;
            turned.dmDisplayOrientation = static_cast<DWORD>(wanted);
            turned.dmPelsWidth = quarterTurned ? mode.dmPelsHeight : mode.dmPelsWidth;
            turned.dmPelsHeight = quarterTurned ? mode.dmPelsWidth : mode.dmPelsHeight;
            const LONG result = ChangeDisplaySettingsExA(selectedDisplay->deviceName.text(), &turned, nullptr,
                                                         CDS_UPDATEREGISTRY | CDS_RESET, nullptr);
            logMessage(LOG_INFO, "ChangeDisplaySettingsEx() return %d\n", (int)result);
            // The display's stored orientation is updated and passed to the service only on
            // success. After a failure, onDigitizerConfigChanged shows the box from the unchanged
            // orientation again.
            if (result == DISP_CHANGE_SUCCESSFUL) {
                selectedDisplay->orientation = wanted;
                service.publishSelectedDisplay(selectedDisplay);
            }
        }
    }
    // Runs whether or not the orientation changed, and also with no selected display.
    resetCalibration();
    service.saveConfig();
    return 1;
}

// ---- buttons that start programs ------------------------------------------------------------

long YarvoCfgMainWindow::onCmdPenDisplaySetup() {
    const FXString system = systemFolder(nativeWindow());
    if (system.empty()) {
        logMessage(LOG_ERROR, "get CSIDL_SYSTEM failed\n");
        return 1;
    }
    const FXString launcher = programFolder() + PATHSEPSTRING + kLauncherName;
    const FXString parameters = quotedPath(system + PATHSEPSTRING + kPenDisplayTool) + " -pen";
    // The runas verb makes Windows ask for elevation. The launcher gets the quoted tool path and
    // -pen as its parameters.
    ShellExecuteA(nativeWindow(), "runas", launcher.text(), parameters.text(), nullptr, SW_SHOWNORMAL);
    return 1;
}

long YarvoCfgMainWindow::onCmdDisplaySettings() {
    const FXString system = systemFolder(nativeWindow());
    // Unlike the pen display button, a missing system folder throws here instead of only logging.
    if (system.empty())
        throw std::runtime_error("get CSIDL_SYSTEM  failed");
    // control.exe given desk.cpl opens the display settings.
    const FXString command = quotedPath(system + PATHSEPSTRING + kControlPanel) + " desk.cpl";
    WinExec(command.text(), SW_SHOWNORMAL);
    return 1;
}

long YarvoCfgMainWindow::onCmdQuickTool() {
    logMessage(LOG_INFO, "quicktool clicked\n");
    callbacks->quicktool();
    return 1;
}

// ---- the device worker's results ----------------------------------------------------------

long YarvoCfgMainWindow::onDeviceStateChanged() {
    logMessage(LOG_TRACE, "-> onDeviceStateChanged()\n");
    // The device fields are copied under the service lock and the widgets are set after it is
    // left, so the lock is not held during FOX calls.
    EnterCriticalSection(&service.lock);
    const bool digitizer = service.digitizerDevice != nullptr;
    const int maxPressure = service.digitizerModel != nullptr ? service.digitizerModel->maxPressure : 0;
    // Touch counts only when the device exists and touchPresent is nonzero.
    const bool touch = service.touchDevice != nullptr && service.touchPresent != 0;
    const int firmwareMajor = service.touchFirmwareMajor;
    const int firmwareMinor = service.touchFirmwareMinor;
    LeaveCriticalSection(&service.lock);

    const FXString connected = translated("Device Connected", "DeviceConnected");
    const FXString notFound = translated("Device Not Found", "DeviceNotFound");
    if (labelDigitizerStatus != nullptr)
        labelDigitizerStatus->setText(digitizer ? connected : notFound);
    setEnabled(buttonCalibrate, digitizer);
    if (digitizer && progressbarPressure != nullptr) {
        // A negative maximum becomes 0, and the bar restarts at 0 on every state change.
        progressbarPressure->setTotal(static_cast<FXuint>(FXMAX(maxPressure, 0)));
        progressbarPressure->setProgress(0);
    }

    if (labelTouchStatus != nullptr)
        labelTouchStatus->setText(touch ? connected : notFound);
    setShown(labelTouchFwVerDesc, touch);
    setShown(labelTouchFwVer, touch);
    if (touch && labelTouchFwVer != nullptr)
        labelTouchFwVer->setText(FXStringFormat("%d.%d", firmwareMajor, firmwareMinor));
    // onDigitizerConfigChanged narrows this further, disabling the two dependent boxes while touch
    // is off.
    setEnabled(checkDisableTouch, touch);
    setEnabled(checkDisableSingleTouch, touch);
    setEnabled(checkPenPriority, touch);
    logMessage(LOG_TRACE, "<- onDeviceStateChanged()\n");
    return 1;
}

long YarvoCfgMainWindow::onDigitizerConfigChanged() {
    logMessage(LOG_TRACE, "-> onDigitizerConfigChanged()\n");
    const std::shared_ptr<const DigitizerConfig> applied = service.appliedConfig();
    // While a later save is still to be applied, the applied copy is older
    // than what the person has set since: shown, it would undo a box they
    // just clicked, and their next click would set it again. The apply of
    // that save shows it all.
    if (applied == nullptr || service.configApplyPending()) {
        logMessage(LOG_TRACE, "<- onDigitizerConfigChanged()\n");
        return 1;
    }
    const DigitizerConfig& config = *applied;
    if (sliderPressureSensitivity != nullptr)
        sliderPressureSensitivity->setValue(config.pressureDamping, FALSE);
    if (sliderPressureRange != nullptr)
        sliderPressureRange->setValue(config.pressureMaxValue, FALSE);

    for (int slot = 0; slot < BUTTON_SLOT_COUNT; ++slot) {
        // An id missing from the table leaves the button's text as it was. The keystroke label is
        // set either way.
        const ButtonFunctionRow* row = findFunctionById(buttonFunctionTable, config.buttons[slot].functionId);
        if (row != nullptr && menuButtons[slot] != nullptr)
            menuButtons[slot]->setText(translated(row->text, row->translationKey));
        if (keystrokeLabels[slot] != nullptr)
            keystrokeLabels[slot]->setText(config.buttons[slot].label);
    }

    EnterCriticalSection(&service.lock);
    const bool touch = service.touchDevice != nullptr;
    LeaveCriticalSection(&service.lock);
    const bool touchOff = (config.touchFlags & TOUCH_FLAG_TOUCH_OFF) != 0;
    // With touch present, the touch-off box keeps the enabled state onDeviceStateChanged gave it.
    // Only the two dependent boxes follow touchOff.
    if (!touch)
        setEnabled(checkDisableTouch, false);
    setEnabled(checkDisableSingleTouch, touch && !touchOff);
    setEnabled(checkPenPriority, touch && !touchOff);

    showCheck(checkDisableTouch, touchOff);
    showCheck(checkDisableSingleTouch, (config.touchFlags & TOUCH_FLAG_SINGLE_TOUCH_OFF) != 0);
    showCheck(checkPenPriority, (config.touchFlags & TOUCH_FLAG_PEN_PRIORITY) != 0);
    showCheck(checkEnableWindowsInk, config.windowsInkEnabled != 0);
    setEnabled(buttonOpenWindowPenDisplay, config.windowsInkEnabled != 0);
    selectStoredItem(listboxPenType, config.penType, "pen type");
    setShown(labelCalibrationHints, config.calibrationValid == 0);
    if (selectedDisplay != nullptr)
        showCheck(checkFlipScreen, selectedDisplay->orientation == DMDO_180);
    // configShown records which applied copy the widgets now show.
    configShown = applied;
    logMessage(LOG_TRACE, "<- onDigitizerConfigChanged()\n");
    return 1;
}
