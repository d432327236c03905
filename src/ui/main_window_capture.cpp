// The four corner-capture modes.
#include "ui/main_window.h"

void TForm1::installTrackMouse() {}
void TForm1::Button1Click(QObject *) {}
void TForm1::Button6Click(QObject *) {}
void TForm1::Button7Click(QObject *) {}
void TForm1::Button8Click(QObject *) {}
