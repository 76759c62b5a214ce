/* The engine library's function table.
 *
 * The library "sciter.dll" exports one function, "SciterAPI", which returns
 * this table; every engine call goes through it. All calls run on the
 * engine's GUI thread (the thread that called appInit), unless said
 * otherwise. Texts are UTF-8 unless the parameter says UTF-16. */
#ifndef SCITER_API_H
#define SCITER_API_H

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SCITER_API_VERSION 1

/* Window creation flags. */
#define SW_TITLEBAR 0x0002
#define SW_RESIZEABLE 0x0004
#define SW_CONTROLS 0x0010
#define SW_MAIN 0x0080
#define SW_POPUP 0x0100
#define SW_ENABLE_DEBUG 0x0200

/* Options (setOption). */
#define SCITER_OPT_SCRIPT_RUNTIME_FEATURES 8
#define SCITER_OPT_DEBUG_MODE 10
/* Script runtime features (option 8), a bit set. */
#define SCITER_FEATURE_FILE_IO 0x1
#define SCITER_FEATURE_SOCKET_IO 0x2
#define SCITER_FEATURE_EVAL 0x4
#define SCITER_FEATURE_SYSINFO 0x8

/* Window states (setWindowState). */
#define SCITER_WINDOW_SHOWN 1
#define SCITER_WINDOW_MINIMIZED 2
#define SCITER_WINDOW_MAXIMIZED 3
#define SCITER_WINDOW_HIDDEN 4

/* Debug output: source and severity of a message. */
#define SCITER_SOURCE_DOM 0
#define SCITER_SOURCE_CSSS 1
#define SCITER_SOURCE_CSS 2
#define SCITER_SOURCE_SCRIPT 3
#define SCITER_SEVERITY_INFO 0
#define SCITER_SEVERITY_WARNING 1
#define SCITER_SEVERITY_ERROR 2
typedef void (*SciterDebugOutputProc)(void* param, unsigned source, unsigned severity, const char16_t* text,
                                      unsigned length);

/* Script values. The payload is the engine's; a value is made empty with
 * valueInit and released with valueClear. */
#define SCITER_T_UNDEFINED 0
#define SCITER_T_NULL 1
#define SCITER_T_BOOL 2
#define SCITER_T_INT 3
#define SCITER_T_FLOAT 4
#define SCITER_T_STRING 5
#define SCITER_T_ARRAY 6
#define SCITER_T_MAP 7
#define SCITER_T_FUNCTION 8 /* a function or object of a page's script */
#define SCITER_T_ERROR 9
typedef struct SciterValue {
    uint32_t type;
    uint32_t reserved;
    void* payload;
} SciterValue;

/* Results of the value calls. */
#define SCITER_VALUE_OK 0
#define SCITER_VALUE_BAD_TYPE 1
#define SCITER_VALUE_BAD_PARAMETER 2
#define SCITER_VALUE_NOT_FOUND 3
#define SCITER_VALUE_SCRIPT_ERROR 4 /* the call threw; the result holds the error */

/* The interface object a program gives a window: the page sees it as
 * Window.this[name]. A thunk returns 0 with `result` set, or non-zero with
 * `result` an error value whose text reaches the script as the message. */
struct SciterMethodDef;
typedef int (*SciterMethodThunk)(void* self, const struct SciterMethodDef* method, unsigned argc,
                                 const SciterValue* argv, SciterValue* result);
typedef struct SciterMethodDef {
    const char* name;
    unsigned argc;
    SciterMethodThunk thunk;
    void* tag; /* the program's own, for the thunk */
} SciterMethodDef;
typedef struct SciterAssetDef {
    const char* name;
    unsigned methodCount;
    const SciterMethodDef* methods;
} SciterAssetDef;

/* Loads: the host callback may answer a URL with bytes that stay valid until
 * the next call of the engine on this thread; it returns 1 when it answered,
 * 0 to leave the URL to the engine ("this://app/" from the open archive;
 * everything else is refused). */
typedef int (*SciterHostCallback)(void* param, const char* url, const uint8_t** data, size_t* size);

/* Window notifications to the event handler. */
#define SCITER_EVENT_HANDLER_DETACHED 1
#define SCITER_WINDOW_DESTROYED 2
typedef void (*SciterEventProc)(void* tag, HWND window, unsigned event);

typedef struct SciterApi {
    unsigned version;
    /* application start and shutdown */
    int (*appInit)(int argc, char** argv);
    void (*appShutdown)(void);
    /* options: window null for every window */
    BOOL (*setOption)(HWND window, unsigned option, uintptr_t value);
    /* the page archive, from memory (copied); an open one is closed first */
    BOOL (*openArchive)(const uint8_t* data, size_t size);
    void (*closeArchive)(void);
    /* windows */
    HWND (*createWindow)(unsigned flags, const RECT* frame, HWND parent);
    void (*setDebugOutput)(HWND window, void* param, SciterDebugOutputProc proc);
    BOOL (*setHostCallback)(HWND window, SciterHostCallback callback, void* param);
    BOOL (*attachEventHandler)(HWND window, SciterEventProc proc, void* tag);
    BOOL (*loadUrl)(HWND window, const char* url);
    BOOL (*setWindowState)(HWND window, unsigned state);
    BOOL (*setInterfaceObject)(HWND window, const SciterAssetDef* definition, void* self);
    BOOL (*closeWindow)(HWND window);
    /* script values */
    void (*valueInit)(SciterValue* value);
    void (*valueClear)(SciterValue* value);
    int (*valueCopy)(SciterValue* destination, const SciterValue* source);
    int (*valueStringData)(const SciterValue* value, const char16_t** chars, unsigned* length);
    int (*valueStringDataSet)(SciterValue* value, const char16_t* chars, unsigned length);
    int (*valueIntData)(const SciterValue* value, int* number);
    int (*valueIntDataSet)(SciterValue* value, int number);
    int (*valueErrorSet)(SciterValue* value, const char16_t* message, unsigned length);
    int (*valueJsonSet)(SciterValue* value, const char* json); /* data from JSON text */
    int (*valueMember)(const SciterValue* object, const char* name, SciterValue* member);
    /* Calls a script function value on the GUI thread and returns once it
     * has returned (the page's loop runs meanwhile). */
    int (*valueInvoke)(const SciterValue* function, unsigned argc, const SciterValue* argv, SciterValue* result);
    /* the message loop: returns when every main window is gone, or with the
     * code of a WM_QUIT retrieved from the thread's queue */
    int (*runLoop)(void);
} SciterApi;

typedef const SciterApi*(WINAPI* SciterApiProc)(void);

#ifdef __cplusplus
}
#endif

#endif /* SCITER_API_H */
