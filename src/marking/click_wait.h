#pragma once

#include "core/tool_state.h"

#include <functional>

class QScrollArea;
class TrackMouse;

// Waits for the next left press the hook takes, in any window of the
// application, and leaves its position in MouseX and MouseY in source-picture
// pixels: the client position of the last mouse move before the press plus
// the scroll positions of `sourceBox` (the box holding the source view) at
// that press. A press taken while a handler runs nested inside the caller's
// (the picker of a nested load, a box of a nested handler) ends no wait.
//
// Between passes over the pending events it sleeps in the toolkit instead of
// spinning. There is no time-out and no way to cancel; every other enabled
// control keeps working and its handlers run nested inside the wait. A
// terminate request made meanwhile takes effect once the outermost wait (or
// capture) has returned.
void WaitForClick(ToolState &state, TrackMouse &hook, const QScrollArea &sourceBox);

// WaitForClick that also ends, without a press, after the first pass in
// which `stop()` holds; returns whether a press ended it. MouseX and MouseY
// are left as they were when it stopped.
bool WaitForClickUnless(ToolState &state, TrackMouse &hook, const QScrollArea &sourceBox,
                        const std::function<bool()> &stop);
