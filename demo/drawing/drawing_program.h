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

// The canvas at full size, in pixels, of the tablet's shape; the status
// panel lies right of it, as high as the canvas.
constexpr int kDrawingCanvasWidth = 700;
constexpr int kDrawingCanvasHeight = 400;
constexpr int kDrawingPanelWidth = 120;
// The lowest canvas a window is given where the room is smaller: the
// panel's lines and its Clear button still fit beside it.
constexpr int kSmallestDrawingCanvasHeight = 120;
constexpr char kDrawingWindowTitle[] = "Wintab drawing";

// Where the window goes on the screen, and its canvas's size (the whole
// tablet maps onto the canvas).
struct DrawingPlace {
    int x = 0;
    int y = 0;
    int canvasWidth = kDrawingCanvasWidth;
    int canvasHeight = kDrawingCanvasHeight;
};

// The window at the top of an area of the screen, centred across it, with
// the largest canvas of the full-size canvas's shape, up to full size, that
// lets it fit; never lower than kSmallestDrawingCanvasHeight.
DrawingPlace drawingPlaceWithin(int x, int y, int width, int height);

// Starts the program, its window at `place`, and returns once the window is
// up and its context open. False, with nothing left running, when there is no X display (said
// nowhere: the demo runs without one too) or when the Wintab library cannot
// be loaded or refuses the context (said on standard error). True when it is
// running already.
bool startDrawingProgram(const DrawingPlace& place = {});

// Closes the context and the window, ends the thread and the X connection.
// Nothing when the program is not running; also after the person closed its
// window.
void stopDrawingProgram();

// What the status panel shows.
struct DrawingStatus {
    bool running = false;
    unsigned packets = 0;  // WT_PACKET messages taken with WTPacket
    unsigned pressure = 0; // of the last packet
    bool inProximity = false;
    bool onTop = false; // the context is not obscured
};
DrawingStatus drawingProgramStatus();
