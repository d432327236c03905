#pragma once

class TForm1;

// Keyboard shortcuts for the main window's buttons: each does what a press
// of its button does, and only while the button is enabled. Their tooltips
// (and the descriptions read to screen readers, where a button has none of
// its own to keep) name the key.
void giveButtonShortcuts(TForm1 &window);
