/*
 * Builds a fatal exception from text held in a shared string that the exception keeps as a member,
 * so those characters live as long as it does; a null C string becomes empty.
 */
#include "fxfatalexception.h"

#include <utility>

FXFatalException::FXFatalException(std::shared_ptr<const std::string> owned)
    : FXException(owned->c_str()), text(std::move(owned)) {}

FXFatalException::FXFatalException(const FXString& msg)
    : FXFatalException(std::make_shared<const std::string>(msg.text(), static_cast<size_t>(msg.length()))) {}

FXFatalException::FXFatalException(const char* msg)
    : FXFatalException(std::make_shared<const std::string>(msg ? msg : "")) {}
