// A small drawing program on the simulated PC, as Windows drawing programs
// use the tablet: it loads wintab32.dll (the package's library, beside the
// program), opens a digitizing context for a window of its own and draws
// each stroke it receives in WT_PACKET messages, its width following the
// pen's pressure. Its canvas is a plain X window titled "Wintab drawing";
// the program runs on a thread of its own.
//
// Which context gets the pen: the library gives the tablet to the contexts
// of the process whose window is in the foreground, unless a context is
// disabled or obscured. The program takes the foreground as a Windows
// program is activated: when its window is shown, and when the person
// clicks its canvas (or a window manager gives it the keyboard). It watches
// the foreground as a Windows program is told of its activation: while
// another window is in front, its context is obscured (WTOverlap FALSE), so
// a window of the configuration tool in the same process (the calibration)
// gets the pen as it would beside a separate drawing program; once its own
// window is in front again, its context goes on top (WTOverlap TRUE). The X
// keyboard focus leaving the canvas changes nothing: the simulated tablet's
// own window takes it while the person draws, and it is hardware to Windows.
#pragma once

// The canvas, in pixels; a status bar lies below it.
constexpr int kDrawingCanvasWidth = 700;
constexpr int kDrawingCanvasHeight = 400;
constexpr char kDrawingWindowTitle[] = "Wintab drawing";

// Starts the program and returns once its window is up and its context
// open. False, with nothing left running, when there is no X display (said
// nowhere: the demo runs without one too) or when the Wintab library cannot
// be loaded or refuses the context (said on standard error). True when it is
// running already.
bool startDrawingProgram();

// Closes the context and the window, ends the thread and the X connection.
// Nothing when the program is not running; also after the person closed its
// window.
void stopDrawingProgram();

// What the status bar shows.
struct DrawingStatus {
    bool running = false;
    unsigned packets = 0;  // WT_PACKET messages taken with WTPacket
    unsigned pressure = 0; // of the last packet
    bool inProximity = false;
    bool onTop = false; // the context is not obscured
};
DrawingStatus drawingProgramStatus();
