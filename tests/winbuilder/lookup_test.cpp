// Finding, reading and refusing layout files in the resources folder.
#include "fxfatalexception.h"
#include "fxwindowbuilder.h"
#include "support.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Sets the thread's locale for one test and puts back the one before.
class ThreadLocale {
public:
    // GetThreadLocale is saved before anything can fail; a failed lookup or set is an EXPECT
    // failure, not an abort, so the destructor still puts the saved locale back.
    explicit ThreadLocale(const wchar_t* name) : saved(GetThreadLocale()) {
        LCID lcid = LocaleNameToLCID(name, 0);
        EXPECT_NE(lcid, 0u);
        EXPECT_TRUE(SetThreadLocale(lcid));
    }
    ~ThreadLocale() { SetThreadLocale(saved); }

private:
    LCID saved;
};

// The label's text names the variant, so the document that was read shows which copy the lookup
// chose.
std::string layoutNaming(const std::string& which) {
    return "<MainWindow><Label id=\"which\" text=\"" + which + "\"/></MainWindow>";
}

std::string loadedVariant(FXWindowBuilder& builder) {
    // Needs a successful load of a layout built by layoutNaming, whose root has a Label child.
    const tinyxml2::XMLElement* label = builder.layout().RootElement()->FirstChildElement("Label");
    return label->Attribute("text");
}

// Each test gets a new temporary folder and a builder whose base path is that folder's resources
// subfolder, with 79 as its starting id.
class LayoutLookup : public ::testing::Test {
protected:
    void SetUp() override {
        builder.init(testApp(), nullptr, 79);
        builder.setBasePath(FXString(folder.folder("resources").c_str()));
    }

    TempFolder folder;
    FXWindowBuilder builder;
};

TEST_F(LayoutLookup, InitTakesTheThreadLocaleName) {
    ThreadLocale locale(L"pt-BR");
    FXWindowBuilder fresh;
    fresh.init(testApp(), nullptr, 63);
    EXPECT_STREQ(fresh.locale().text(), "pt-BR");
    // The third argument of init becomes lastId unchanged.
    EXPECT_EQ(fresh.lastId(), 63);
}

struct VariantCase {
    std::vector<std::string> present;  // variants written beside the program
    const char* expected;
};

TEST_F(LayoutLookup, TheMostSpecificLocaleCopyWins) {
    ThreadLocale locale(L"pt-BR");
    // With pt-BR the lookup tries resources/pt-BR, then resources/pt, then the plain file; the
    // last case shows a missing middle folder is skipped, not fatal.
    const VariantCase cases[] = {
        {{"pt-BR", "pt", "plain"}, "pt-BR"},
        {{"pt", "plain"}, "pt"},
        {{"plain"}, "plain"},
        {{"pt-BR", "plain"}, "pt-BR"},
    };
    int round = 0;
    for (const VariantCase& c : cases) {
        // A distinct file name per case keeps files written by earlier cases from being found.
        std::string name = "aboutdialog" + std::to_string(round++) + ".xml";
        for (const std::string& variant : c.present) {
            std::string relative = variant == "plain" ? "resources/" + name : "resources/" + variant + "/" + name;
            folder.write(relative, layoutNaming(variant));
        }
        // A fresh builder per case, so no layout or state from the previous case carries over.
        FXWindowBuilder b;
        b.init(testApp(), nullptr, 63);
        b.setBasePath(FXString((folder.path() + "/resources").c_str()));
        ASSERT_TRUE(b.load(name.c_str()));
        EXPECT_EQ(loadedVariant(b), c.expected) << "case " << round - 1;
    }
}

// "de" has no dash, so cutting it gives "" and only resources/de is tried before the plain file.
TEST_F(LayoutLookup, ALocaleWithoutDashTriesOnlyItsOwnFolder) {
    ThreadLocale locale(L"de");
    FXWindowBuilder b;
    b.init(testApp(), nullptr, 63);
    b.setBasePath(FXString((folder.path() + "/resources").c_str()));
    b.verbosity = 2;
    folder.write("resources/aboutdialog.xml", layoutNaming("plain"));
    folder.write("resources/de/aboutdialog.xml", layoutNaming("de"));
    std::string trace = captureTrace([&] { b.load("aboutdialog.xml"); });
    EXPECT_EQ(loadedVariant(b), "de");
    // At verbosity 2 the chosen locale copy is logged with a four-space indent and its full path.
    std::string expectedLine = "    locale version: " + folder.path() + "/resources/de/aboutdialog.xml\n";
    EXPECT_NE(trace.find(expectedLine), std::string::npos) << trace;
}

TEST_F(LayoutLookup, AFolderNamedLikeTheLayoutIsChosenAndFailsToLoad) {
    ThreadLocale locale(L"pt-BR");
    FXWindowBuilder b;
    b.init(testApp(), nullptr, 63);
    b.setBasePath(FXString((folder.path() + "/resources").c_str()));
    folder.write("resources/aboutdialog.xml", layoutNaming("plain"));
    // This makes a directory, not a file, under the layout's name; the lookup takes it as the pt
    // copy ahead of the plain file, so load throws and lastError is filled in.
    folder.folder("resources/pt/aboutdialog.xml");
    EXPECT_THROW(b.load("aboutdialog.xml"), FXFatalException);
    EXPECT_FALSE(b.lastError().empty());
}

// A file that does not exist makes load throw. The message names the tinyxml2 error and the file,
// ends in a newline, and equals both lastError and errorText. A build attempted afterwards returns
// false and adds no children.
TEST_F(LayoutLookup, AMissingLayoutThrowsTheLibraryTextAndNothingIsBuilt) {
    FXMainWindow* window = new FXMainWindow(testApp(), "test");
    std::string message;
    try {
        builder.load("nosuch.xml");
        ADD_FAILURE() << "no exception";
    } catch (const FXFatalException& e) {
        message = e.what();
    }
    EXPECT_NE(message.find("XML_ERROR_FILE_NOT_FOUND"), std::string::npos) << message;
    EXPECT_NE(message.find("nosuch.xml"), std::string::npos) << message;
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.back(), '\n');
    EXPECT_EQ(message, builder.lastError().text());
    EXPECT_EQ(message, builder.errorText().text());
    EXPECT_FALSE(builder.build(window));
    EXPECT_EQ(window->numChildren(), 0);
    delete window;
}

TEST_F(LayoutLookup, AMalformedLayoutThrowsAndBuildsNothing) {
    // The Label element is never closed, which tinyxml2 reports as a mismatched element.
    folder.write("resources/broken.xml", "<MainWindow><Label text=\"a\"></MainWindow>");
    FXMainWindow* window = new FXMainWindow(testApp(), "test");
    EXPECT_THROW(builder.load("broken.xml"), FXFatalException);
    EXPECT_NE(std::string(builder.lastError().text()).find("XML_ERROR_MISMATCHED_ELEMENT"), std::string::npos)
        << builder.lastError().text();
    EXPECT_FALSE(builder.build(window));
    EXPECT_EQ(window->numChildren(), 0);
    delete window;
}

// The exception keeps its own copy of the text: both the reassignment and the destruction of the
// source leave what() intact, read directly or through the FXException base.
TEST_F(LayoutLookup, TheExceptionOwnsItsMessage) {
    FXFatalException copy("");
    {
        FXString text = "composed ";
        text += "at run time";
        FXFatalException original(text);
        copy = original;
        text = "overwritten";
    }
    EXPECT_STREQ(copy.what(), "composed at run time");
    const FXException& base = copy;
    EXPECT_STREQ(base.what(), "composed at run time");
}

// A relative name is joined to the resources folder; a builder with no base path resolves against
// the current working directory.
TEST_F(LayoutLookup, ImagesAndLayoutsResolveAgainstTheBasePath) {
    EXPECT_EQ(std::string(builder.resolvePath("a.png").text()), folder.path() + "/resources/a.png");
    FXWindowBuilder bare;
    EXPECT_EQ(std::string(bare.resolvePath("a.png").text()),
              (std::filesystem::current_path() / "a.png").string());
}

TEST(ProgramFolder, ARelativeBasePathHangsBelowTheProgramsFolder) {
    FXWindowBuilder builder;
    builder.setBasePath("resources");
    // The program's own folder is taken from the /proc/self/exe link.
    std::string program = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(std::string(builder.resourceFolder().text()), program + "/resources/");
}

// Run by the test below from a copy of this program in a deep folder.
TEST(ProgramFolder, DISABLED_PrintBasePath) {
    // The result goes to a file named by the environment, because the parent discards the child's
    // output.
    const char* out = std::getenv("WINBUILDER_BASE_PATH_OUT");
    ASSERT_NE(out, nullptr);
    FXWindowBuilder builder;
    builder.setBasePath("resources");
    std::ofstream(out) << builder.resourceFolder().text();
}

TEST(ProgramFolder, AProgramPathLongerThanTheFirstBufferIsReadWhole) {
    TempFolder folder;
    std::string deep = folder.path();
    while (deep.size() < 400) deep += "/" + std::string(60, 'd');
    std::filesystem::create_directories(deep);
    std::string copy = deep + "/winbuilder-test-copy";
    std::filesystem::copy_file("/proc/self/exe", copy);
    std::string out = folder.path() + "/base.txt";
    std::string command = "WINBUILDER_BASE_PATH_OUT='" + out + "' '" + copy +
                          "' --gtest_also_run_disabled_tests --gtest_filter=ProgramFolder.DISABLED_PrintBasePath"
                          " >/dev/null 2>&1";
    // system returns 0 only when the child's test passed.
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out);
    std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The relative base path hangs below the deep folder the copy ran from, not below this
    // program's folder.
    EXPECT_EQ(printed, deep + "/resources/");
}

}  // namespace
