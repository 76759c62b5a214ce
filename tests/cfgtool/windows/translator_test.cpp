// The translator: lookups by key and locale with the fallback to parent
// locales, FOX's message-box buttons, installation into the application,
// and the keystroke texts that go through it. No display is opened.
#include "buttonfunctions.h"
#include "support/fox_app.h"
#include "translator.h"

#include <fxtrace_compat.h>
#include <machine/debug_output.h>
#include <machine/folder.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;
using testing::Not;

// The installed translator is freed with the application.
FXApp* app() {
    return testsupport::processApp("cfgtool-test");
}

const char* const kLanguageFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- a comment before the root -->
<Language>
  <Greeting>
    <zh>你好</zh>
    <en>Hello</en>
  </Greeting>
  <OnlyTaiwan>
    <zh-TW>只有台灣</zh-TW>
  </OnlyTaiwan>
  <Twice>
    <de>erste</de>
    <de>zweite</de>
  </Twice>
  <Twice>
    <de>zweiter Abschnitt</de>
  </Twice>
  <Empty>
    <de></de>
    <fr/>
  </Empty>
  <NoText>
    <de><b>fett</b></de>
  </NoText>
  <messageYES>
    <de>&amp;Ja</de>
  </messageYES>
  <messageNO>
    <de>&amp;Nein</de>
  </messageNO>
  <Deep>
    <de-CH>Schweiz</de-CH>
    <de>Deutsch</de>
    <x>ix</x>
  </Deep>
  <Enter>
    <de>Eingabe</de>
  </Enter>
  <LeftCtrl>
    <de>Strg links</de>
  </LeftCtrl>
</Language>
)";

class Translator : public ::testing::Test {
  protected:
    void SetUp() override {
        savedLevel = FX::fxTraceLevel;
        FX::fxTraceLevel = 3;
        machine::startDebugOutputCapture();
        folder = std::filesystem::path(machine::machineFolder()) / ("lang-" + std::to_string(++serial));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        machine::stopDebugOutputCapture();
        FX::fxTraceLevel = savedLevel;
    }

    std::string write(const std::string& text) {
        const std::filesystem::path path = folder / LANGUAGE_FILE_NAME;
        std::ofstream(path) << text;
        return path.string();
    }
    std::string log() { return machine::takeDebugOutput(); }

    std::filesystem::path folder;
    FX::FXuint savedLevel = 0;
    static int serial;
};

int Translator::serial = 0;

TEST_F(Translator, KeysLocalesAndFallbacks) {
    const std::string path = write(kLanguageFile);
    struct Case {
        const char* language;
        const char* context;
        const char* message;
        const char* hint;
        const char* expected;
    };
    const Case cases[] = {
        // Locale names walk down to their parents.
        {"zh-Hans-CN", "FXLabel", "Hello!", "Greeting", "你好"},
        {"zh", "FXLabel", "Hello!", "Greeting", "你好"},
        {"en-US", "FXLabel", "Hello!", "Greeting", "Hello"},
        {"de-CH-1996", nullptr, "Deep", "Deep", "Schweiz"},
        {"de-AT", nullptr, "Deep", "Deep", "Deutsch"},
        // No entry for the locale or any parent: the text as written.
        {"en-US", "FXLabel", "Taiwan only", "OnlyTaiwan", "Taiwan only"},
        {"zh-CN", "FXLabel", "Taiwan only", "OnlyTaiwan", "Taiwan only"},
        {"fr-FR", "FXLabel", "Hello!", "Greeting", "Hello!"},
        // A name whose only dash comes first is tried once: "-x" never reaches "x".
        {"-x", nullptr, "Deep", "Deep", "Deep"},
        {"x", nullptr, "Deep", "Deep", "ix"},
        {"", nullptr, "Deep", "Deep", "Deep"},
        // A key that is missing, no key, a key that is no element name.
        {"de", nullptr, "Absent", "Absent", "Absent"},
        {"de", "FXLabel", "No key", nullptr, "No key"},
        {"de", nullptr, "keypad Enter", "keypad Enter", "keypad Enter"},
        // The first of two sections, the first of two entries.
        {"de", nullptr, "Twice", "Twice", "erste"},
        // Entries without text give the empty text.
        {"de", nullptr, "Empty", "Empty", ""},
        {"fr", nullptr, "Empty", "Empty", ""},
        {"de-DE", nullptr, "NoText", "NoText", ""},
        // FOX's message boxes: "&Yes" and "&No" have keys of their own.
        {"de-DE", "FXMessageBox", "&Yes", nullptr, "&Ja"},
        {"de-DE", "FXMessageBox", "&No", nullptr, "&Nein"},
        {"de-DE", "fxmessagebox", "&Yes", nullptr, "&Ja"},
        {"de-DE", "FXMessageBox", "&OK", nullptr, "&OK"},
        {"de-DE", "FXMessageBox", "Yes", nullptr, "Yes"},
        {"de-DE", "FXMessageBox", "&Yes", "Enter", "Eingabe"},
        {"de-DE", "FXDialogBox", "&Yes", nullptr, "&Yes"},
        {"de-DE", nullptr, "&Yes", nullptr, "&Yes"},
        {"fr-FR", "FXMessageBox", "&Yes", nullptr, "&Yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " / " + (c.hint != nullptr ? c.hint : "(no hint)") + " / " +
                     c.message);
        YarvoTranslator translator(app());
        ASSERT_TRUE(translator.load(path.c_str(), c.language));
        EXPECT_STREQ(translator.tr(c.context, c.message, c.hint), c.expected);
    }
}

TEST_F(Translator, TranslatesNothingUntilLoaded) {
    YarvoTranslator translator(app());
    EXPECT_STREQ(translator.tr("FXMessageBox", "&Yes", nullptr), "&Yes");
    EXPECT_STREQ(translator.tr(nullptr, "Enter", "Enter"), "Enter");
    EXPECT_EQ(translator.getLanguage(), FXString());
}

// Installs into the application; whatever happens, the application ends with
// a translator that leaves texts alone, so the other tests are not affected.
class Installed : public Translator {
  protected:
    void TearDown() override {
        // Back to a plain translator (the application frees it).
        FXTranslator* current = app()->getTranslator();
        app()->setTranslator(new FXTranslator(app()));
        delete current;
        Translator::TearDown();
    }
};

// The captions of a message box's buttons, in their order.
std::vector<std::string> buttonCaptions(FXWindow* window) {
    std::vector<std::string> out;
    for (FXWindow* child = window->getFirst(); child != nullptr; child = child->getNext()) {
        if (FXButton* button = dynamic_cast<FXButton*>(child))
            out.push_back(button->getText().text());
        for (const std::string& caption : buttonCaptions(child))
            out.push_back(caption);
    }
    return out;
}

TEST_F(Installed, BecomesTheApplicationsTranslator) {
    write(kLanguageFile);
    YarvoTranslator* translator = installTranslator(app(), "de-DE", folder.string().c_str());
    ASSERT_NE(translator, nullptr);
    EXPECT_EQ(app()->getTranslator(), translator);
    EXPECT_EQ(translator->getLanguage(), FXString("de-DE"));
    EXPECT_THAT(log(), HasSubstr("lang name: de-DE\n"));

    // FOX's own message box asks it for its buttons (the button keeps the
    // '&' as its hot key, not in its text).
    FXMessageBox* box = new FXMessageBox(app(), "Caption", "Text", nullptr, MBOX_YES_NO);
    EXPECT_EQ(buttonCaptions(box), (std::vector<std::string>{"Ja", "Nein"}));
    delete box;
    box = new FXMessageBox(app(), "Caption", "Text", nullptr, MBOX_OK);
    EXPECT_EQ(buttonCaptions(box), (std::vector<std::string>{"OK"}));
    delete box;

    // A second installation replaces (and frees) the first.
    YarvoTranslator* second = installTranslator(app(), "zh-Hans-CN", folder.string().c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(app()->getTranslator(), second);
    EXPECT_STREQ(second->tr(nullptr, "Hello!", "Greeting"), "你好");
}

TEST_F(Installed, MissingOrMalformedFileInstallsNothing) {
    struct Case {
        const char* what;
        const char* content; // null: no file
    };
    const Case cases[] = {
        {"missing", nullptr},
        {"malformed", "<Language><messageYES><de>&amp;Ja</de></messageYES>"},
        {"empty", ""},
        {"not XML", "messageYES=Ja\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(folder / LANGUAGE_FILE_NAME);
        if (c.content != nullptr)
            write(c.content);
        FXTranslator* before = app()->getTranslator();
        // Only errors get through: the failure is logged at level 0.
        FX::fxTraceLevel = 1;
        EXPECT_EQ(installTranslator(app(), "de-DE", folder.string().c_str()), nullptr);
        EXPECT_EQ(app()->getTranslator(), before);
        const std::string path = (folder / LANGUAGE_FILE_NAME).string();
        const std::string out = log();
        EXPECT_THAT(out, HasSubstr("load " + path + " failed, error:\n"));
        EXPECT_THAT(out, Not(HasSubstr("lang name")));
        EXPECT_STREQ(app()->getTranslator()->tr("FXMessageBox", "&Yes", nullptr), "&Yes");
    }
}

TEST_F(Installed, ShippedLanguageFileTranslatesTheMessageBoxButtons) {
    struct Case {
        const char* locale;
        const char* yes;
        const char* no;
    };
    const Case cases[] = {
        {"de-DE", "&Ja", "&Nein"},     {"fr-CA", "&Oui", "&Non"},     {"ja-JP", "はい(&Y)", "いいえ(&N)"},
        {"zh-CN", "是(&Y)", "否(&N)"}, {"zh-TW", "是(&Y)", "否(&N)"}, {"en-US", "&Yes", "&No"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        ASSERT_NE(installTranslator(app(), c.locale, YARVO_CFGTOOL_BINARY_DIR), nullptr) << log();
        FXTranslator* translator = app()->getTranslator();
        EXPECT_STREQ(translator->tr("FXMessageBox", "&Yes", nullptr), c.yes);
        EXPECT_STREQ(translator->tr("FXMessageBox", "&No", nullptr), c.no);
    }
    // Every section of the file is a key with at least one entry of text.
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile(YARVO_CFGTOOL_BINARY_DIR "/" LANGUAGE_FILE_NAME), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* root = document.FirstChildElement();
    ASSERT_NE(root, nullptr);
    int sections = 0;
    for (const tinyxml2::XMLElement* key = root->FirstChildElement(); key != nullptr;
         key = key->NextSiblingElement(), ++sections) {
        SCOPED_TRACE(key->Name());
        ASSERT_NE(key->FirstChildElement(), nullptr);
        for (const tinyxml2::XMLElement* entry = key->FirstChildElement(); entry != nullptr;
             entry = entry->NextSiblingElement())
            EXPECT_NE(entry->GetText(), nullptr) << entry->Name();
    }
    EXPECT_GT(sections, 2);
}

// ---- keystroke texts ---------------------------------------------------------------

TEST(KeystrokeText, ModifiersAndKeyJoined) {
    struct Case {
        uint8_t modifier1, modifier2, key;
        const char* text;
    };
    const Case cases[] = {
        {0xE0, 0xE1, 0x04, "LeftCtrl + LeftShift + 'A'"},
        {0x00, 0xE1, 0x00, "LeftShift"},
        {0x00, 0xE5, 0x35, "RightShift + '` or ~'"},
        {0x00, 0x00, 0x28, "'Enter'"},
        {0xE0, 0x00, 0x1D, "LeftCtrl + 'Z'"},
        {0xE7, 0xE3, 0x00, "RightGUI + LeftGUI"},
        {0x00, 0x00, 0x00, ""},
        // Usages of no row add nothing.
        {0xE0, 0xE1, 0x32, "LeftCtrl + LeftShift"},
        {0x04, 0xE1, 0x04, "LeftShift + 'A'"},
        {0xE8, 0x00, 0x82, ""},
        {0x00, 0x00, 0xE0, ""},
        {0x00, 0x00, 0x64, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(keystrokeDisplayName(nullptr, c.modifier1, c.modifier2, c.key), FXString(c.text));
    }
}

TEST_F(Translator, KeystrokeTextThroughTheTranslator) {
    const std::string path = write(kLanguageFile);
    YarvoTranslator translator(app());
    ASSERT_TRUE(translator.load(path.c_str(), "de-DE"));
    EXPECT_EQ(keystrokeDisplayName(&translator, 0xE0, 0xE1, 0x28),
              FXString("Strg links + LeftShift + 'Eingabe'"));
    EXPECT_EQ(keystrokeDisplayName(&translator, 0x00, 0x00, 0x1E), FXString("'1 or !'"));
    // A plain FOX translator leaves the names alone.
    FXTranslator plain(app());
    EXPECT_EQ(keystrokeDisplayName(&plain, 0xE0, 0x00, 0x28), FXString("LeftCtrl + 'Enter'"));
}

TEST_F(Installed, KeystrokeFunctionNamesThroughTheApplicationsTranslator) {
    write(kLanguageFile);
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* element = document.NewElement("Button3");
    element->SetAttribute("key", static_cast<unsigned>(0xE0 | 0x28 << 16));
    // The application's translator leaves texts alone until one is installed
    // (a function keeps the translator of its making, which must outlive it).
    ButtonFunction* before = createButtonFunction(FUNCTION_KEYSTROKE, element);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->name(), FXString("LeftCtrl + 'Enter'"));
    delete before;
    ASSERT_NE(installTranslator(app(), "de", folder.string().c_str()), nullptr);
    ButtonFunction* after = createButtonFunction(FUNCTION_KEYSTROKE, element);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->name(), FXString("Strg links + 'Eingabe'"));
    // The other functions show one blank.
    ButtonFunction* undo = createButtonFunction(FUNCTION_UNDO, element);
    EXPECT_EQ(undo->name(), FXString(" "));
    delete undo;
    delete after;
}

} // namespace
