// Placeholder until the concrete button functions land: every id makes a
// function that sends nothing.
#include "buttonfunction.h"

ButtonFunction::~ButtonFunction() {}

FXString ButtonFunction::name() {
    return FXString(" ");
}

namespace {
class SilentFunction : public ButtonFunction {
public:
    void push(HidDeviceState&) override {}
    void pop(HidDeviceState&) override {}
};
} // namespace

ButtonFunction* createButtonFunction(int functionId, const tinyxml2::XMLElement*) {
    if (functionId < FUNCTION_DISABLED || functionId > FUNCTION_MOUSE_MIDDLE_CLICK) return nullptr;
    return new SilentFunction;
}
