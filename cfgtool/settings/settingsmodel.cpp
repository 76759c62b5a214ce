// Loading and saving the settings file, and the registry values every save
// writes.
#include "settingsmodel.h"

#include "log.h"
#include "settingsdoc.h"

#include <fxfatalexception.h>
#include <shlobj.h>

#include <memory>
#include <stdexcept>

using tinyxml2::XMLDocument;

const LCID languageLcidTable[LANGUAGE_COUNT] = {
    0x0400, // the user's default locale
    0x0409, // en-US
    0x0419, // ru-RU
    0x0412, // ko-KR
    0x0804, // zh-CN
    0x7C04, // zh-Hant
    0x0411, // ja-JP
    0x0415, // pl-PL
    0x0416, // pt-BR
    0x040A, // es-ES_tradnl
    0x0422, // uk-UA
    0x040C, // fr-FR
    0x0407, // de-DE
    0x0401, // ar-SA
    0x041F, // tr-TR
    0x0410, // it-IT
    0x042A, // vi-VN
};

FXString userConfigFolder(HWND owner) {
    char appData[MAX_PATH];
    if (FAILED(SHGetFolderPathA(owner, CSIDL_APPDATA, NULL, SHGFP_TYPE_CURRENT, appData)))
        throw std::runtime_error("get APPDATA failed");
    const FXString folder = FXString(appData) + PATHSEPSTRING "YarvoCfgTool";
    if (GetFileAttributesA(folder.text()) == INVALID_FILE_ATTRIBUTES &&
        !CreateDirectoryA(folder.text(), NULL))
        logMessage(LOG_ERROR, "create %s failed, error(%d)\n", folder.text(), (int)GetLastError());
    if (!SetCurrentDirectoryA(folder.text()))
        logMessage(LOG_ERROR, "set current directory %s failed, error(%d)\n", folder.text(),
                   (int)GetLastError());
    return folder;
}

FXString programFolder() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(NULL, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        logMessage(LOG_ERROR, "get module file name failed, error(%d)\n", (int)GetLastError());
        return FXString();
    }
    FXString folder(path, (FXint)length);
    const FXint separator = folder.rfind(PATHSEP);
    return separator < 0 ? FXString() : folder.left(separator);
}

namespace {

// Loaded means parsed without error into a document with a root element.
bool loadDocument(XMLDocument& document, const FXString& path) {
    document.Clear();
    if (document.LoadFile(path.text()) != tinyxml2::XML_SUCCESS) {
        logMessage(LOG_WARNING, "%s not loaded: %s\n", path.text(), document.ErrorStr());
        return false;
    }
    if (document.RootElement() == nullptr) {
        logMessage(LOG_WARNING, "%s not loaded: no root element\n", path.text());
        return false;
    }
    return true;
}

// Makes `text` the whole content of the file at `path`: written to a
// temporary file beside it, flushed to the disk and moved over the old file,
// so that the file holds its old or its new content whatever happens on the
// way (a full disk, a crash, a write-protected file). False, with the
// system's error as the last error, when the file was not replaced; the
// temporary file is then gone.
bool replaceFileContent(const FXString& path, const FXString& text) {
    const FXString temp = path + ".new";
    HANDLE file =
        CreateFileA(temp.text(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, text.text(), (DWORD)text.length(), &written, NULL);
    if (ok && written != (DWORD)text.length()) {
        ok = FALSE;
        SetLastError(ERROR_WRITE_FAULT);
    }
    if (ok)
        ok = FlushFileBuffers(file);
    DWORD error = GetLastError();
    CloseHandle(file);
    if (ok) {
        ok = MoveFileExA(temp.text(), path.text(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        error = GetLastError();
    }
    if (!ok) {
        DeleteFileA(temp.text());
        SetLastError(error);
    }
    return ok != FALSE;
}

} // namespace

std::unique_ptr<XMLDocument> loadSettingsDocument(HWND owner, const FXString& fileName) {
    auto document = std::make_unique<XMLDocument>();
    FXString path = userConfigFolder(owner) + PATHSEPSTRING + fileName;
    bool loaded = false;
    if (GetFileAttributesA(path.text()) != INVALID_FILE_ATTRIBUTES) {
        logMessage(LOG_INFO, "loading user config file %s\n", path.text());
        loaded = loadDocument(*document, path);
    }
    if (!loaded) {
        path = programFolder() + PATHSEPSTRING + fileName;
        logMessage(LOG_INFO, "loading global config file %s\n", path.text());
        if (!loadDocument(*document, path))
            throw FXFatalException("load global config failed");
    }
    return document;
}

FXString storeSettingsDocument(HWND owner, const FXString& fileName, XMLDocument* document) {
    const FXString path = userConfigFolder(owner) + PATHSEPSTRING + fileName;
    const FXString text = documentText(document);
    if (!replaceFileContent(path, text))
        logMessage(LOG_ERROR, "save to %s failed, error(%d)\n", path.text(), (int)GetLastError());

    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, RUN_KEY_PATH, 0, KEY_READ | KEY_WRITE, &key) == ERROR_SUCCESS) {
        if (elementBoolValue(settingElement(document, "AutoStart"))) {
            char program[MAX_PATH];
            const DWORD length = GetModuleFileNameA(NULL, program, MAX_PATH);
            if (length == 0 || length >= MAX_PATH) {
                // A cut path would start something else at logon.
                logMessage(LOG_ERROR, "get module file name failed, error(%d)\n", (int)GetLastError());
            } else {
                const FXString command = "\"" + FXString(program, (FXint)length) + "\"";
                RegSetValueExA(key, RUN_VALUE_NAME, 0, REG_SZ, (const BYTE*)command.text(),
                               (DWORD)command.length() + 1);
            }
        } else {
            RegDeleteValueA(key, RUN_VALUE_NAME);
        }
        RegCloseKey(key);
    }

    if (RegOpenKeyExA(HKEY_CURRENT_USER, GENERAL_KEY_PATH, 0, KEY_READ | KEY_WRITE, &key) == ERROR_SUCCESS) {
        FXString display = elementText(settingElement(document, "TargetDisplay"));
        if (display.length() > TARGET_DISPLAY_MAX_CHARS)
            display.trunc(TARGET_DISPLAY_MAX_CHARS);
        RegSetValueExA(key, TARGET_DISPLAY_VALUE_NAME, 0, REG_SZ, (const BYTE*)display.text(),
                       (DWORD)display.length() + 1);
        RegCloseKey(key);
    }
    return text;
}
