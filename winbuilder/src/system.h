// What the builder asks of the system: the thread's locale name, the
// program's folder and whether a path exists.
#ifndef WINBUILDER_SYSTEM_H
#define WINBUILDER_SYSTEM_H

#include <fx.h>

/// The name of the thread's current locale in UTF-8 ("en-US"); false and
/// the system error number when the system cannot tell.
bool threadLocaleName(FXString& name, FXint& error);

/// The full file name of the running program; false and the system error
/// number when the system cannot tell.
bool programFileName(FXString& name, FXint& error);

/// True when the system reports attributes for the path (a file or a folder).
bool pathExists(const FXString& path);

#endif
