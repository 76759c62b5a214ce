/*
 * Loads the language file into a tinyxml2 document and answers FOX's translation requests from it.
 * Until load() succeeds, and after a failed load, root is null and tr() returns each message
 * unchanged. tr() takes its key from the hint, or from the message box's Yes and No texts, then
 * looks for the language's element under that key, trying ever shorter locale names.
 * installTranslator() builds a translator, loads it and swaps it in as the application's
 * translator.
 */
#include "translator.h"

#include "log.h"

#include <fxwindowbuilder.h>

using tinyxml2::XMLElement;
using tinyxml2::XMLNode;
using tinyxml2::XMLText;

YarvoTranslator::YarvoTranslator(FXApp* app) : FXTranslator(app), root(nullptr) {}

YarvoTranslator::~YarvoTranslator() {}

bool YarvoTranslator::load(const FXString& path, const FXString& languageName) {
    // Cleared first, so that a failed load leaves tr() returning every message unchanged.
    root = nullptr;
    if (document.LoadFile(path.text()) != tinyxml2::XML_SUCCESS)
        return false;
    root = document.FirstChildElement();
    language = languageName;
    return true;
}

FXString YarvoTranslator::errorText() const {
    const char* text = document.ErrorStr();
    return FXString(text != nullptr ? text : "");
}

const FXchar* YarvoTranslator::tr(const FXchar* context, const FXchar* message, const FXchar* hint) const {
    const char* key = hint;
    if (key == nullptr && context != nullptr && message != nullptr &&
        comparecase(context, "FXMessageBox") == 0) {
        if (compare(message, "&Yes") == 0)
            key = "messageYES";
        else if (compare(message, "&No") == 0)
            key = "messageNO";
    }
    if (root == nullptr || key == nullptr)
        return message;
    const XMLElement* section = root->FirstChildElement(key);
    if (section == nullptr)
        return message;
    // Tries the full language name first, then each shorter name cutAtLastDash gives, until the
    // name is empty. The first element found ends the search.
    for (FXString name = language; !name.empty(); name = cutAtLastDash(name)) {
        const XMLElement* entry = section->FirstChildElement(name.text());
        if (entry == nullptr)
            continue;
        const XMLNode* first = entry->FirstChild();
        const XMLText* text = first != nullptr ? first->ToText() : nullptr;
        // A matching element with no text, or whose first child is not text, translates to the
        // empty string instead of falling back to a parent name.
        return text != nullptr && text->Value() != nullptr ? text->Value() : "";
    }
    return message;
}

YarvoTranslator* installTranslator(FXApp* app, const FXString& localeName, const FXString& programFolder) {
    logMessage(LOG_INFO, "lang name: %s\n", localeName.text());
    YarvoTranslator* translator = new YarvoTranslator(app);
    const FXString path = programFolder + PATHSEPSTRING LANGUAGE_FILE_NAME;
    if (!translator->load(path, localeName)) {
        logMessage(LOG_ERROR, "load %s failed, error:\n%s\n", path.text(), translator->errorText().text());
        delete translator;
        return nullptr;
    }
    // FOX takes the new translator over without freeing the one it had.
    FXTranslator* previous = app->getTranslator();
    app->setTranslator(translator);
    delete previous;
    return translator;
}
