#pragma once

// JUCE's X11 run loop reads window events only when the display connection's socket turns
// readable. Any round trip on that connection (JUCE's own timers ask the server for the pointer
// several times a second) reads the events that came in before its reply into Xlib's queue and
// leaves the socket empty, so those events wait there unseen until other traffic arrives: an
// expose caught that way leaves the uncovered part of the window unpainted. This hands events left
// waiting in Xlib's queue to JUCE's own dispatch, from a message of their own. It reads the
// queue's length without touching the connection, so calling it every refresh tick costs nothing
// while the window is idle. Message thread only; a no-op without an X display.
void deliverStrandedWindowEvents();
