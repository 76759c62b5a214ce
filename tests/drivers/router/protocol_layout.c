/* Compiled as C in the test binary, and as C and C++ by mingw-w64: the
 * header's own size and offset assertions run in each of those builds, and
 * the C build reports its view of the layouts to the C++ test. */
#include "padrelay.h"

#ifdef __cplusplus
extern "C" {
#endif

const size_t padrelay_c_layout[] = {
    sizeof(PenReport),
    sizeof(AbsoluteMouseReport),
    sizeof(RelativeMouseReport),
    sizeof(KeyboardReport),
    sizeof(KeyboardLedReport),
    sizeof(WintabPenReport),
    sizeof(CommandReport),
    sizeof(ControlInputReport),
    sizeof(TabletPenPacket),
    sizeof(TabletButtonPacket),
    sizeof(ModeSwitchFeature),
    offsetof(WintabPenReport, pressure),
    offsetof(ControlInputReport, payload),
    sizeof(RouterHidDescriptor),
    sizeof(RouterReportDescriptor),
};
const size_t padrelay_c_layout_count = sizeof(padrelay_c_layout) / sizeof(padrelay_c_layout[0]);

#ifdef __cplusplus
}
#endif
