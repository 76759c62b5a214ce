/*
 * Builds two modal dialogs from layout files through a window builder: an about box that shows the
 * program version, and a keystroke picker with up to two modifiers and one key. Each dialog builds
 * its widgets on the first create() only, and later calls just create the native windows again.
 * The keystroke dialog binds its named widgets, fills its lists from the key tables, shows the
 * modifier1, modifier2 and key bytes it was given, and reads them back. Every command from a box
 * or list repeats that read, and OK or Cancel ends the modal loop with a code. Callers set the
 * three bytes before execute() and read them after an accepted return.
 */
#include "dialogs.h"

#include "keytables.h"
#include "log.h"
#include "nativetitle.h"

// FXIMPLEMENT with an empty message map, without the handler it would write:
// these classes handle their messages themselves.
#define YARVO_IMPLEMENT_CLASS(classname, baseclassname)                                    \
    FXObject* classname::manufacture() { return new classname; }                          \
    const FXMetaClass classname::metaClass(#classname, classname::manufacture,            \
                                           &baseclassname::metaClass, nullptr, 0,         \
                                           sizeof(classname::FXMapEntry));

YARVO_IMPLEMENT_CLASS(YarvoAboutDialog, FXDialogBox)
YARVO_IMPLEMENT_CLASS(YarvoKeystrokeDialog, FXDialogBox)

namespace {

// Without DECOR_CLOSE the dialogs have no close box and end through their own buttons.
const FXuint dialogDecorations = DECOR_TITLE | DECOR_BORDER;

void initBuilder(FXWindowBuilder& builder, FXApp* app, FXObject* dialog) {
    builder.init(app, dialog, DIALOG_ID_BASE);
    builder.setBasePath("resources");
    builder.verbosity = 0;
}

// The table row an item of a key list carries.
const KeyCodeEntry* rowOf(const FXListBox* list, FXint index) {
    // The item data is the table row pointer that bindControls stored with each item.
    return static_cast<const KeyCodeEntry*>(list->getItemData(index));
}

// The usage byte of the list's current item, 0 when it has none.
uint8_t currentUsage(const FXListBox* list) {
    const FXint index = list->getCurrentItem();
    if (index < 0)
        return 0;
    const KeyCodeEntry* row = rowOf(list, index);
    // Only the low byte of usage is kept, so the value fits the byte fields the main window packs
    // into one number.
    return row != nullptr ? static_cast<uint8_t>(row->usage & 0xFF) : 0;
}

// Makes the first item showing `usage` current, without notification; the
// current item stays when no item shows it.
void selectUsage(FXListBox* list, uint8_t usage) {
    // With duplicate usages the earliest item wins.
    for (FXint index = 0; index < list->getNumItems(); ++index) {
        const KeyCodeEntry* row = rowOf(list, index);
        if (row != nullptr && static_cast<uint8_t>(row->usage & 0xFF) == usage) {
            list->setCurrentItem(index, FALSE);
            return;
        }
    }
}

void showModifier(FXCheckButton* check, FXListBox* list, uint8_t usage) {
    // A zero usage means no modifier. The box is cleared, and readKeystroke then disables the
    // list.
    if (usage == 0) {
        check->setCheck(FALSE);
        return;
    }
    check->setCheck(TRUE);
    list->enable();
    selectUsage(list, usage);
}

uint8_t readModifier(const FXCheckButton* check, FXListBox* list) {
    // Reading also matches the list's enabled state to the box, since this runs after every
    // command.
    if (check->getCheck() == TRUE) {
        list->enable();
        return currentUsage(list);
    }
    list->disable();
    return 0;
}

template <class T>
bool bindWidget(const FXWindowBuilder& builder, const char* name, const char* className, T*& out) {
    // The lookup must succeed and also yield a non-null widget.
    if (builder.findWidget(name, out) && out != nullptr)
        return true;
    logMessage(LOG_ERROR, "%s has no %s named %s\n", KEYSTROKE_DIALOG_LAYOUT, className, name);
    return false;
}

} // namespace

// About dialog.

YarvoAboutDialog::YarvoAboutDialog(FXWindow* owner)
    : FXDialogBox(owner, KEYSTROKE_DIALOG_TITLE, dialogDecorations, 0, 0, 0, 0, 10, 10, 10, 10, 4, 4) {
    initBuilder(builder, getApp(), this);
}

YarvoAboutDialog::~YarvoAboutDialog() {}

void YarvoAboutDialog::create() {
    // Later calls only create the native windows, so the widgets and list items are never built
    // twice.
    if (built) {
        FXDialogBox::create();
        return;
    }
    builder.load(ABOUT_DIALOG_LAYOUT);
    built = true;
    // Building before FXDialogBox::create lets that one call also create the built children.
    builder.build(this);
    FXDialogBox::create();
    builder.applyDeferredProperties();

    auto entry = builder.namedWidgets().find("label_version");
    // A missing or non-label version widget keeps the text the layout gave it.
    FXLabel* label = entry != builder.namedWidgets().end() ? dynamic_cast<FXLabel*>(entry->second.widget) : nullptr;
    if (label != nullptr) {
        FXString text;
        text.format("%d.%d.%d.%d", programVersion[0], programVersion[1], programVersion[2], programVersion[3]);
        label->setText(text);
    }
}

long YarvoAboutDialog::handle(FXObject* sender, FXSelector sel, void* ptr) {
    if (FXSELTYPE(sel) == SEL_COMMAND && builder.nameOf(sender) == "button_close") {
        getApp()->stopModal(ABOUT_DIALOG_CLOSED);
        return 1;
    }
    return FXDialogBox::handle(sender, sel, ptr);
}

// Keystroke dialog.

YarvoKeystrokeDialog::YarvoKeystrokeDialog(FXWindow* owner)
    : FXDialogBox(owner, KEYSTROKE_DIALOG_TITLE, dialogDecorations, 0, 0, 0, 0, 10, 10, 10, 10, 4, 4) {
    initBuilder(builder, getApp(), this);
}

YarvoKeystrokeDialog::~YarvoKeystrokeDialog() {}

void YarvoKeystrokeDialog::create() {
    if (built) {
        FXDialogBox::create();
        return;
    }
    builder.load(KEYSTROKE_DIALOG_LAYOUT);
    built = true;
    builder.build(this);
    FXDialogBox::create();
    translateTitle();
    builder.applyDeferredProperties();
    // When a widget is missing, create returns with empty lists and execute then refuses to run.
    controlsBound = bindControls();
    if (!controlsBound)
        return;
    showKeystroke();
    // Reading right after showing brings the bytes in line with the widgets. A key that no item
    // shows becomes item 0's usage, and OK follows the result.
    readKeystroke();
}

void YarvoKeystrokeDialog::translateTitle() {
    setTranslatedNativeTitle(this, "KeystrokeDialogTitle");
}

FXuint YarvoKeystrokeDialog::execute(FXuint placement) {
    create();
    // Returns 0 without showing the dialog. onCmdButtonFunction treats any result other than
    // KEYSTROKE_DIALOG_ACCEPTED as cancel.
    if (!controlsBound)
        return 0;
    return FXDialogBox::execute(placement);
}

bool YarvoKeystrokeDialog::bindControls() {
    // Every name is looked up, so that each missing one is logged.
    bool found = bindWidget(builder, "check_modifier1", "CheckButton", modifierCheck1);
    found &= bindWidget(builder, "check_modifier2", "CheckButton", modifierCheck2);
    found &= bindWidget(builder, "listbox_modifier1", "ListBox", modifierList1);
    found &= bindWidget(builder, "listbox_modifier2", "ListBox", modifierList2);
    found &= bindWidget(builder, "listbox_keycode", "ListBox", keyList);
    found &= bindWidget(builder, "button_ok", "Button", okButton);
    found &= bindWidget(builder, "button_cancel", "Button", cancelButton);
    if (!found)
        return false;

    // Both modifier lists share each row as item data. The tables end at a row with a null
    // displayName.
    for (const KeyCodeEntry* row = modifierKeyTable; row->displayName != nullptr; ++row) {
        void* data = const_cast<KeyCodeEntry*>(row);
        modifierList1->appendItem(tr(row->displayName, row->displayName), nullptr, data);
        modifierList2->appendItem(tr(row->displayName, row->displayName), nullptr, data);
    }
    modifierList1->setNumVisible(MODIFIER_KEY_TABLE_ROWS);
    modifierList2->setNumVisible(MODIFIER_KEY_TABLE_ROWS);
    // Item 0 is current before showKeystroke, so a usage that no item shows falls back to it.
    modifierList1->setCurrentItem(0, FALSE);
    modifierList2->setCurrentItem(0, FALSE);

    for (const KeyCodeEntry* row = keyCodeTable; row->displayName != nullptr; ++row)
        keyList->appendItem(tr(row->displayName, row->displayName), nullptr, const_cast<KeyCodeEntry*>(row));
    keyList->setNumVisible(15);
    keyList->setCurrentItem(0, FALSE);
    return true;
}

void YarvoKeystrokeDialog::showKeystroke() {
    showModifier(modifierCheck1, modifierList1, modifier1);
    showModifier(modifierCheck2, modifierList2, modifier2);
    selectUsage(keyList, key);
}

void YarvoKeystrokeDialog::readKeystroke() {
    if (!controlsBound)
        return;
    modifier1 = readModifier(modifierCheck1, modifierList1);
    modifier2 = readModifier(modifierCheck2, modifierList2);
    key = currentUsage(keyList);
    // OK stays disabled only while all three bytes are 0, so an empty keystroke cannot be
    // accepted.
    if (modifier1 != 0 || modifier2 != 0 || key != 0)
        okButton->enable();
    else
        okButton->disable();
}

long YarvoKeystrokeDialog::handle(FXObject* sender, FXSelector sel, void* ptr) {
    if (FXSELTYPE(sel) == SEL_COMMAND) {
        const FXString name = builder.nameOf(sender);
        // Commands are routed by the sender's name in the layout rather than by selector ids,
        // since the message map is empty.
        if (name == "check_modifier1" || name == "check_modifier2" || name == "listbox_modifier1" ||
            name == "listbox_modifier2" || name == "listbox_keycode") {
            readKeystroke();
            return 1;
        }
        if (name == "button_ok") {
            getApp()->stopModal(KEYSTROKE_DIALOG_ACCEPTED);
            return 1;
        }
        if (name == "button_cancel") {
            getApp()->stopModal(KEYSTROKE_DIALOG_CANCELLED);
            return 1;
        }
    }
    return FXDialogBox::handle(sender, sel, ptr);
}
