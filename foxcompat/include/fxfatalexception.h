/*
 * FXFatalException: an error that makes the current operation impossible to
 * finish (a window whose layout cannot be read, for example).
 *
 * FOX 1.6's FXException keeps only a pointer to its message. This kind keeps
 * its own copy, shared between the copies that a throw makes, so the text
 * stays valid after the code that composed it has returned.
 */
#ifndef FXFATALEXCEPTION_H
#define FXFATALEXCEPTION_H

#include <fx.h>

#include <memory>
#include <string>

class FXFatalException : public FXException {
public:
    explicit FXFatalException(const FXString& msg);
    explicit FXFatalException(const char* msg);

    /// The message text; valid as long as this exception (or a copy) lives.
    const FXchar* what() const { return text->c_str(); }

private:
    explicit FXFatalException(std::shared_ptr<const std::string> owned);

    std::shared_ptr<const std::string> text;
};

#endif
