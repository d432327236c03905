#pragma once

class TForm1;
class TForm2;
class TForm3;

// What a screen reader says for the controls of each window: a name for
// every control whose caption does not give one (glyph buttons, views,
// lists), the sliders labelled by their labels, the zoom figure as the
// button it is. Nothing here changes what a control does or where the
// keyboard focus goes.
void nameForScreenReaders(TForm1 &window);
void nameForScreenReaders(TForm2 &window);
void nameForScreenReaders(TForm3 &window);
