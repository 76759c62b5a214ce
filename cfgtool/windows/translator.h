// The configuration tool's message translator: FOX asks it for every text a
// window translates (the window's class name as context, the text, and the
// text's translation key as hint), and FOX's message boxes for their Yes and
// No buttons. Translations come from the language file "yarvolang.xml" beside
// the program:
//
//   <anything>                      the document's first element
//     <Key>                         one element per translation key
//       <zh-Hans>...</zh-Hans>      one per locale name or parent of one;
//       <en>...</en>                its text is the translation
//
// A locale name falls back to its parents (zh-Hans-CN, zh-Hans, zh).
#pragma once

#include <fx.h>
#include <FXTranslator.h>
#include <tinyxml2.h>

#define LANGUAGE_FILE_NAME "yarvolang.xml"

class YarvoTranslator : public FXTranslator {
  public:
    // An empty language, an empty document and no root: translates nothing.
    explicit YarvoTranslator(FXApp* app);
    ~YarvoTranslator() override;

    // Loads the language file and translates into `language` (a locale name
    // in UTF-8, such as "en-US") from then on. False when the file is missing
    // or malformed; errorText() then says why.
    bool load(const FXString& path, const FXString& language);
    FXString errorText() const;
    const FXString& getLanguage() const { return language; }

    // The translation of `message` under the key `hint` (FOX's message boxes
    // give no hint: their "&Yes" and "&No" use the keys "messageYES" and
    // "messageNO"), or `message` itself when there is none. The text returned
    // belongs to the translator.
    const FXchar* tr(const FXchar* context, const FXchar* message,
                     const FXchar* hint = nullptr) const override;

  private:
    YarvoTranslator(const YarvoTranslator&) = delete;
    YarvoTranslator& operator=(const YarvoTranslator&) = delete;

    FXString language;
    tinyxml2::XMLDocument document;
    const tinyxml2::XMLElement* root;
};

// Creates the translator for `localeName` from the language file in
// `programFolder` and makes it the application's translator (the application
// owns it and frees the one it replaces). When the file cannot be loaded the
// failure is logged, and the application keeps its translator, which leaves
// every text as written. Returns the installed translator or null.
YarvoTranslator* installTranslator(FXApp* app, const FXString& localeName, const FXString& programFolder);
