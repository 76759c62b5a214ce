// The files installed beside the program: the main window's layout (the
// plain one and each language's copy) builds with every widget the window
// looks up, a language's copy of a layout keeps the widgets and structure of
// the plain one, the language file covers every text the program translates
// in each language of the language list, and the images load at their
// sizes. No display is opened.
#include "digitizerconfig.h"
#include "keytables.h"
#include "language_list.h"
#include "cfgtool/log/logged_test.h"
#include "settingsmodel.h"
#include "support/fox_app.h"
#include "translator.h"

#include <fxwindowbuilder.h>
#include <windows.h>

#include <fx.h>
#include <FXPNGIcon.h>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string kProgramFolder = YARVO_CFGTOOL_BINARY_DIR;
const std::string kResources = kProgramFolder + "/resources";

FXApp* app() {
    return testsupport::processApp("cfgtool-resources-test");
}

// ---- the layout -------------------------------------------------------------

// A language with a layout of its own: the thread locale the main window
// sets from the user's choice, which makes the builder pick that layout, and
// the captions of its panels.
struct LayoutLanguage {
    const char* name;
    LCID locale;
    std::vector<std::string> captions;
};

const LayoutLanguage layoutLanguages[] = {
    {"English",
     0x0409,
     {"Device status", "Display", "Pen and pressure", "Tablet buttons", "Pen buttons", "Touch",
      "Language and start-up"}},
    {"Japanese",
     0x0411,
     {"デバイスの状態", "ディスプレイ", "ペンと筆圧", "タブレットのボタン", "ペンのボタン", "タッチ",
      "言語と起動"}},
};

// The main window as its builder sees it: built, never created.
class MainLayout : public cfgtest::LoggedTest, public ::testing::WithParamInterface<LayoutLanguage> {
  protected:
    void SetUp() override {
        LoggedTest::SetUp();
        SetThreadLocale(GetParam().locale);
        window = new FXMainWindow(app(), "Yarvo Digitizer Configuration Tool");
        builder.init(app(), window, 79);
        builder.setBasePath(FXString(kResources.c_str()));
        builder.verbosity = 1; // the main window's
        log();                 // what init and setBasePath wrote before
        ASSERT_TRUE(builder.load("yarvocfgtool.xml"));
        ASSERT_TRUE(builder.build(window));
    }
    void TearDown() override {
        delete window;
        SetThreadLocale(savedLocale);
        LoggedTest::TearDown();
    }
    FXWindow* widget(const char* name) {
        FXWindow* found = nullptr;
        builder.findWidget(name, found);
        return found;
    }

    FXWindowBuilder builder;
    FXMainWindow* window = nullptr;
    LCID savedLocale = GetThreadLocale();
};

INSTANTIATE_TEST_SUITE_P(Languages, MainLayout, ::testing::ValuesIn(layoutLanguages),
                         [](const ::testing::TestParamInfo<LayoutLanguage>& info) {
                             return info.param.name;
                         });

TEST_P(MainLayout, BuildsWithoutErrorsOrWarnings) {
    // The main window's builder prints errors and warnings only.
    EXPECT_EQ(log(), "");
}

// Every name the main window looks up or dispatches on, with the exact class
// its lookup expects.
struct NamedWidget {
    std::string name;
    const FXMetaClass* cls;
};

std::vector<NamedWidget> namedWidgets() {
    std::vector<NamedWidget> rows = {
        {"vf_bookmark", FXMETACLASS(FXVerticalFrame)},
        {"main_scrollwindow", FXMETACLASS(FXScrollWindow)},
        {"listbox_displays", FXMETACLASS(FXListBox)},
        {"progressbar_pressure", FXMETACLASS(FXProgressBar)},
        {"label_digitizerstatus", FXMETACLASS(FXLabel)},
        {"label_touchstatus", FXMETACLASS(FXLabel)},
        {"check_disabletouch", FXMETACLASS(FXCheckButton)},
        {"check_disablesingletouch", FXMETACLASS(FXCheckButton)},
        {"check_penpriority", FXMETACLASS(FXCheckButton)},
        {"label_touchfwverdesc", FXMETACLASS(FXLabel)},
        {"label_touchfwver", FXMETACLASS(FXLabel)},
        {"button_calibrate", FXMETACLASS(FXButton)},
        {"slider_pressuresensitivity", FXMETACLASS(FXSlider)},
        {"slider_pressurerange", FXMETACLASS(FXSlider)},
        {"check_discardsettings", FXMETACLASS(FXCheckButton)},
        {"check_enablewindowsink", FXMETACLASS(FXCheckButton)},
        {"button_openwindowpendisplay", FXMETACLASS(FXButton)},
        {"check_autostart", FXMETACLASS(FXCheckButton)},
        {"listbox_language", FXMETACLASS(FXListBox)},
        {"listbox_pentype", FXMETACLASS(FXListBox)},
        {"check_flipscreen", FXMETACLASS(FXCheckButton)},
        {"listbox_tabletrotation", FXMETACLASS(FXListBox)},
        {"label_calibrationhints", FXMETACLASS(FXLabel)},
        {"hf_touchstatus", FXMETACLASS(FXHorizontalFrame)},
        {"button_quit", FXMETACLASS(FXButton)},
        {"button_opensystemdisplaysettings", FXMETACLASS(FXButton)},
        {"button_config_quicktool", FXMETACLASS(FXButton)},
    };
    for (int slot = 0; slot <= 10; ++slot) {
        rows.push_back({"menubutton_" + std::to_string(slot), FXMETACLASS(FXMenuButton)});
        rows.push_back({"label_keystroke_name_" + std::to_string(slot), FXMETACLASS(FXLabel)});
    }
    return rows;
}

TEST_P(MainLayout, NamesEveryWidgetTheWindowLooksUpWithItsClass) {
    for (const NamedWidget& row : namedWidgets()) {
        FXWindow* found = widget(row.name.c_str());
        ASSERT_NE(found, nullptr) << row.name;
        EXPECT_STREQ(found->getClassName(), row.cls->getClassName()) << row.name;
        // A message target, so that the window hears from it.
        EXPECT_EQ(found->getTarget(), window) << row.name;
    }
}

TEST_P(MainLayout, EveryPanelStartsWithACaptionLabel) {
    // What the window's bookmarks are made from: the composite children of
    // the scroll window's content, each with a first FXLabel child.
    auto* scroll = dynamic_cast<FXScrollWindow*>(widget("main_scrollwindow"));
    ASSERT_NE(scroll, nullptr);
    FXWindow* content = scroll->contentWindow();
    ASSERT_NE(content, nullptr);
    std::vector<std::string> captions;
    for (FXWindow* panel = content->getFirst(); panel != nullptr; panel = panel->getNext()) {
        ASSERT_TRUE(panel->isComposite()) << "every child of the content is a panel";
        FXLabel* caption = nullptr;
        for (FXWindow* child = panel->getFirst(); child != nullptr && caption == nullptr;
             child = child->getNext())
            if (child->isMemberOf(FXMETACLASS(FXLabel)))
                caption = static_cast<FXLabel*>(child);
        ASSERT_NE(caption, nullptr) << "panel " << captions.size();
        EXPECT_EQ(panel->getFirst(), caption) << "the caption comes first";
        EXPECT_TRUE(panel->shown());
        captions.push_back(caption->getText().text());
    }
    EXPECT_EQ(captions, GetParam().captions);
    // The bookmark column is filled by the window, one label per panel.
    EXPECT_EQ(widget("vf_bookmark")->numChildren(), 0);
}

TEST_P(MainLayout, ListsHoldAnItemForEveryValueTheWindowSelects) {
    // The window selects these items by index without checking the count,
    // and FOX ends the program on an index outside a list.
    struct Row {
        const char* name;
        int items;
    };
    const Row rows[] = {
        {"listbox_language", LANGUAGE_COUNT}, // `Language` 0..16
        {"listbox_tabletrotation", 4},        // `TabletRotation` 0..3
        {"listbox_pentype", 2},
    };
    for (const Row& row : rows) {
        auto* list = dynamic_cast<FXListBox*>(widget(row.name));
        ASSERT_NE(list, nullptr) << row.name;
        ASSERT_EQ(list->getNumItems(), row.items) << row.name;
    }
    auto* language = dynamic_cast<FXListBox*>(widget("listbox_language"));
    EXPECT_STREQ(language->getItemText(1).text(), "English");     // 0x0409
    EXPECT_STREQ(language->getItemText(6).text(), "日本語");      // 0x0411
    EXPECT_STREQ(language->getItemText(12).text(), "Deutsch");    // 0x0407
    EXPECT_STREQ(language->getItemText(16).text(), "Tiếng Việt"); // 0x042A
}

TEST_P(MainLayout, SlidersHaveTheRangesTheSettingsUse) {
    // The sensitivity's range width is stored as the curve's denominator; the
    // range slider's upper limit is cut to 70 % by the window, ticks at 10 %.
    FXint low = 0, high = 0;
    auto* sensitivity = dynamic_cast<FXSlider*>(widget("slider_pressuresensitivity"));
    sensitivity->getRange(low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 10);
    auto* range = dynamic_cast<FXSlider*>(widget("slider_pressurerange"));
    range->getRange(low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 8192);
}

// ---- a language's copies of the layouts ---------------------------------------

// Attributes that hold words or their look, which a language's copy writes
// its own way; every other attribute, the elements and their order are the
// plain layout's, so the window finds the same widgets with the same ids and
// classes, and the same panels, in every language.
bool isWording(const std::string& attribute) {
    static const char* const wording[] = {"text", "header", "title", "tip", "helptext", "font", "width"};
    return std::any_of(std::begin(wording), std::end(wording),
                       [&](const char* name) { return FXString(attribute.c_str()).lower() == name; });
}

// A style setter's property without its class ("Label.font": "font").
std::string setterAttribute(const std::string& property) {
    const size_t dot = property.rfind('.');
    return dot == std::string::npos ? property : property.substr(dot + 1);
}

// An element's attributes that are not wording, by name.
std::map<std::string, std::string> structuralAttributes(const tinyxml2::XMLElement* element) {
    std::map<std::string, std::string> kept;
    for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next())
        if (!isWording(a->Name()))
            kept[a->Name()] = a->Value();
    return kept;
}

// A style sheet's setters as "property = value", the value left out where
// it is wording; a setter only of a font, which a copy may add for its
// script, is left out altogether.
std::vector<std::string> structuralSetters(const tinyxml2::XMLElement* style) {
    std::vector<std::string> kept;
    for (const tinyxml2::XMLElement* setter = style->FirstChildElement(); setter != nullptr;
         setter = setter->NextSiblingElement()) {
        const std::string property =
            setter->Attribute("property") != nullptr ? setter->Attribute("property") : "";
        const std::string attribute = setterAttribute(property);
        if (FXString(attribute.c_str()).lower() == "font")
            continue;
        kept.push_back(property + " = " +
                       (isWording(attribute)         ? "(wording)"
                        : setter->Attribute("value") ? setter->Attribute("value")
                                                     : ""));
    }
    return kept;
}

// Where the copy's element (at `path`, which names it) differs from the
// plain one's, one line each.
void compareElements(const tinyxml2::XMLElement* plain, const tinyxml2::XMLElement* copy,
                     const std::string& path, std::vector<std::string>& differences) {
    if (std::string(plain->Name()) != copy->Name()) {
        differences.push_back(path + ": " + copy->Name() + " in the copy");
        return;
    }
    if (std::string(plain->Name()) == "Style") {
        if (structuralSetters(plain) != structuralSetters(copy))
            differences.push_back(path + ": other setters");
        return;
    }
    const auto plainAttributes = structuralAttributes(plain);
    const auto copyAttributes = structuralAttributes(copy);
    std::set<std::string> names;
    for (const auto* attributes : {&plainAttributes, &copyAttributes})
        for (const auto& [name, value] : *attributes)
            names.insert(name);
    for (const std::string& name : names) {
        auto a = plainAttributes.find(name), b = copyAttributes.find(name);
        if (a == plainAttributes.end() || b == copyAttributes.end() || a->second != b->second)
            differences.push_back(path + ": other " + name);
    }
    const tinyxml2::XMLElement* a = plain->FirstChildElement();
    const tinyxml2::XMLElement* b = copy->FirstChildElement();
    for (int index = 0; a != nullptr || b != nullptr; ++index) {
        if (a == nullptr || b == nullptr) {
            differences.push_back(path + ": " + (a == nullptr ? "more" : "fewer") + " elements in the copy");
            return;
        }
        compareElements(a, b, path + "/" + a->Name() + "[" + std::to_string(index) + "]", differences);
        a = a->NextSiblingElement();
        b = b->NextSiblingElement();
    }
}

TEST(LocaleLayouts, CopiesKeepThePlainLayoutsWidgetsAndStructure) {
    // Every layout in a locale folder beside the program against the plain
    // layout of its name; the Japanese copies are among them.
    namespace fs = std::filesystem;
    std::set<std::string> copies;
    for (const fs::directory_entry& folder : fs::directory_iterator(kResources)) {
        if (!folder.is_directory())
            continue;
        for (const fs::directory_entry& file : fs::directory_iterator(folder.path())) {
            if (file.path().extension() != ".xml")
                continue;
            const std::string name =
                folder.path().filename().string() + "/" + file.path().filename().string();
            copies.insert(name);
            tinyxml2::XMLDocument plain, copy;
            ASSERT_EQ(plain.LoadFile((kResources + "/" + file.path().filename().string()).c_str()),
                      tinyxml2::XML_SUCCESS)
                << name << ": no plain layout";
            ASSERT_EQ(copy.LoadFile(file.path().c_str()), tinyxml2::XML_SUCCESS) << name;
            std::vector<std::string> differences;
            compareElements(plain.RootElement(), copy.RootElement(), plain.RootElement()->Name(),
                            differences);
            EXPECT_EQ(differences, std::vector<std::string>{}) << name;
        }
    }
    for (const char* shipped : {"ja/yarvocfgtool.xml", "ja/aboutdialog.xml", "ja/yarvokeydlg.xml"})
        EXPECT_TRUE(copies.count(shipped)) << shipped << " is not installed beside the program";
}

// ---- the language file -------------------------------------------------------

const std::string kLanguageFile = kProgramFolder + "/" LANGUAGE_FILE_NAME;

// A name the language file can hold as an element (letters, digits, '_',
// '.' and '-', not beginning with a digit, '.' or '-').
bool isElementName(const char* name) {
    if (!std::isalpha(static_cast<unsigned char>(name[0])) && name[0] != '_')
        return false;
    for (const char* c = name; *c != 0; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)) && std::strchr("_.-", *c) == nullptr)
            return false;
    return true;
}

// A letter key or a function key F1 to F24.
bool readsTheSameEverywhere(const char* name) {
    if (std::strlen(name) == 1)
        return true;
    if (name[0] != 'F')
        return false;
    for (const char* c = name + 1; *c != 0; ++c)
        if (!std::isdigit(static_cast<unsigned char>(*c)))
            return false;
    return true;
}

// Every translation key the program passes, with the English text it passes
// along (which is what shows when there is no translation).
std::map<std::string, std::string> keysInUse() {
    std::map<std::string, std::string> keys = {
        {"YarvoDigitizerToolTitle", "Yarvo Digitizer Configuration Tool"},
        {"menuAbout", "About ..."},
        {"menuConfigure", "Configure ..."},
        {"menuExit", "Exit"},
        {"Warning", "Warning"},
        {"Information", "Information"},
        {"CloseWarningMessage",
         "Close this program will cause the tablet to lost most of functions. Really confirm closure?"},
        {"CalibrationWarningMessage", "Calibration finished. Would you like to apply it?"},
        {"messageYES", "&Yes"},
        {"messageNO", "&No"},
        {"DeviceConnected", "Device Connected"},
        {"DeviceNotFound", "Device Not Found"},
        {"KeystrokeDialogTitle", "Keystroke Configuration Dialog"},
    };
    // The function menus: every row's text under its key.
    std::vector<const ButtonFunctionRow*> lists = {buttonFunctionTable};
    while (!lists.empty()) {
        const ButtonFunctionRow* rows = lists.back();
        lists.pop_back();
        for (const ButtonFunctionRow* row = rows; row->text != nullptr; ++row) {
            keys[row->translationKey] = row->text;
            if (row->submenu != nullptr)
                lists.push_back(row->submenu);
        }
    }
    // The key names, each its own key. A name that is no XML element name
    // ("1 or !", "keypad Enter") is never found; letters and function-key
    // names read the same in every language and have no entry.
    for (const KeyCodeEntry* table : {modifierKeyTable, keyCodeTable})
        for (const KeyCodeEntry* row = table; row->displayName != nullptr; ++row)
            if (isElementName(row->displayName) && !readsTheSameEverywhere(row->displayName))
                keys[row->displayName] = row->displayName;
    return keys;
}

std::vector<std::string> localeNames() {
    return cfgtest::languageListLocales();
}

TEST(LanguageFile, TranslatesEveryKeyInEveryLanguageOfTheList) {
    const std::vector<std::string> locales = localeNames();
    ASSERT_EQ(locales.size(), 16u);
    for (const std::string& locale : locales) {
        YarvoTranslator translator(app());
        ASSERT_TRUE(translator.load(kLanguageFile.c_str(), locale.c_str())) << translator.errorText().text();
        // English may leave a text as the program writes it.
        if (locale.rfind("en", 0) == 0)
            continue;
        for (const auto& [key, english] : keysInUse()) {
            const char* translated = translator.tr("YarvoCfgMainWindow", english.c_str(), key.c_str());
            // The translator hands back the program's own text when it has none.
            EXPECT_NE(translated, english.c_str()) << locale << ": no entry for " << key;
            EXPECT_STRNE(translated, "") << locale << ": empty entry for " << key;
        }
    }
}

TEST(LanguageFile, EachLanguageOfTheListHasEntriesOfItsOwn) {
    // A language that reaches another's entry through a common parent shows
    // that language: zh-Hant without its own entry falls back to the
    // simplified zh of zh-CN.
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile(kLanguageFile.c_str()), tinyxml2::XML_SUCCESS);
    for (const auto& [key, english] : keysInUse()) {
        const tinyxml2::XMLElement* section = document.FirstChildElement()->FirstChildElement(key.c_str());
        ASSERT_NE(section, nullptr) << key;
        std::map<std::string, std::string> reachedBy; // entry name -> locale
        for (const std::string& locale : localeNames()) {
            for (FXString name(locale.c_str()); !name.empty(); name = cutAtLastDash(name)) {
                if (section->FirstChildElement(name.text()) == nullptr)
                    continue;
                auto [other, added] = reachedBy.emplace(name.text(), locale);
                EXPECT_TRUE(added) << locale << " reaches the entry " << name.text() << " of "
                                   << other->second << " under " << key;
                break;
            }
        }
    }
}

// The language file as a document, and the text of one entry.
struct LanguageDocument : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(document.LoadFile(kLanguageFile.c_str()), tinyxml2::XML_SUCCESS) << document.ErrorStr();
        root = document.FirstChildElement();
        ASSERT_NE(root, nullptr);
    }
    tinyxml2::XMLDocument document;
    const tinyxml2::XMLElement* root = nullptr;
};

// The printf conversions of a text, in order: '%', flags, width, precision,
// length and the conversion character.
std::vector<std::string> conversions(const std::string& text) {
    std::vector<std::string> found;
    for (size_t start = text.find('%'); start != std::string::npos; start = text.find('%', start)) {
        size_t end = start + 1;
        auto skip = [&](const char* set) {
            while (end < text.size() && std::strchr(set, text[end]) != nullptr)
                ++end;
        };
        skip("-+ #0");
        skip("0123456789*");
        if (end < text.size() && text[end] == '.') {
            ++end;
            skip("0123456789*");
        }
        skip("hlLqjzt");
        if (end < text.size() && (std::isalpha(static_cast<unsigned char>(text[end])) || text[end] == '%')) {
            found.push_back(text.substr(start, end + 1 - start));
            start = end + 1;
        } else {
            start = end;
        }
    }
    return found;
}

TEST_F(LanguageDocument, HoldsOnlyKeysInUseEachOnceWithPlainTextEntries) {
    // A key the program never passes (a misspelt one) is never looked up; a
    // second section or entry of the same name is never read; an entry whose
    // first child is not text translates to the empty text.
    const auto keys = keysInUse();
    std::set<std::string> sections;
    for (const tinyxml2::XMLElement* section = root->FirstChildElement(); section != nullptr;
         section = section->NextSiblingElement()) {
        const std::string key = section->Name();
        EXPECT_TRUE(keys.count(key)) << "key not in use: " << key;
        EXPECT_TRUE(sections.insert(key).second) << "second section " << key;
        std::set<std::string> entries;
        for (const tinyxml2::XMLElement* entry = section->FirstChildElement(); entry != nullptr;
             entry = entry->NextSiblingElement()) {
            EXPECT_TRUE(entries.insert(entry->Name()).second) << key << ": second entry " << entry->Name();
            const tinyxml2::XMLNode* text = entry->FirstChild();
            EXPECT_TRUE(text != nullptr && text->ToText() != nullptr && text->NextSibling() == nullptr)
                << key << "/" << entry->Name() << " is not plain text";
        }
    }
}

TEST_F(LanguageDocument, TranslationsKeepTheEnglishConversions) {
    // Texts are shown through "%s", but a stray conversion would still break
    // any caller that formats with them; the tables' "5 or %" is no key.
    const auto keys = keysInUse();
    for (const tinyxml2::XMLElement* section = root->FirstChildElement(); section != nullptr;
         section = section->NextSiblingElement()) {
        auto english = keys.find(section->Name());
        if (english == keys.end())
            continue; // reported above
        for (const tinyxml2::XMLElement* entry = section->FirstChildElement(); entry != nullptr;
             entry = entry->NextSiblingElement()) {
            const char* text = entry->GetText();
            EXPECT_EQ(conversions(text != nullptr ? text : ""), conversions(english->second))
                << section->Name() << "/" << entry->Name() << ": " << (text != nullptr ? text : "");
        }
    }
}

TEST(Conversions, FindsWhatPrintfWouldRead) {
    struct Row {
        const char* text;
        std::vector<std::string> found;
    };
    const Row rows[] = {
        {"100 %", {}}, // a percent sign followed by nothing
        {"50% off", {"% o"}}, {"%d.%d", {"%d", "%d"}}, {"%-08.3lf and %%", {"%-08.3lf", "%%"}}, {"Keine", {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(conversions(row.text), row.found) << row.text;
}

// ---- the images ------------------------------------------------------------------

TEST(Images, LoadWithFoxsPngLoaderAtTheirSizes) {
    struct Row {
        const char* file;
        FXint size;
    };
    const Row rows[] = {
        {"yarvocfgtool.png", 32}, // the program's icon
        {"mainmenuicon.png", 16}, // the tray menu's caption
    };
    for (const Row& row : rows) {
        FXPNGIcon icon(app());
        FXFileStream stream;
        ASSERT_TRUE(stream.open((kResources + "/" + row.file).c_str(), FXStreamLoad)) << row.file;
        ASSERT_TRUE(icon.loadPixels(stream)) << row.file;
        EXPECT_EQ(icon.getWidth(), row.size) << row.file;
        EXPECT_EQ(icon.getHeight(), row.size) << row.file;
        // Drawn on a transparent ground: the corners are clear, the middle is not.
        EXPECT_EQ(FXALPHAVAL(icon.getPixel(0, 0)), 0) << row.file;
        EXPECT_EQ(FXALPHAVAL(icon.getPixel(row.size / 2, row.size * 3 / 4)), 255) << row.file;
    }
}

} // namespace
