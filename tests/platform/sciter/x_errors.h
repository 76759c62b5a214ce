// X errors on the engine's connection and on another one, as a FOX
// application beside the engine has. The X and GDK headers stay in
// x_errors.cpp.
#pragma once

// Installs a handler of another toolkit, as FOX does when it opens its
// display, and opens that toolkit's connection.
void installOtherToolkitHandler();

// Makes a request fail on the other toolkit's connection; the number of
// errors its handler has seen since.
int otherToolkitErrorsAfterAFailure();

// Makes a request fail on GTK's connection inside a GDK error trap; the
// error code the trap caught (0: none).
int gdkTrappedErrorCode();
