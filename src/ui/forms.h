#pragma once

#include "core/tool_state.h"

#include <memory>

class TForm1;
class TForm2;
#include "ui/picker_window.h"

// The main window's unit: the tool state and the three windows, created once
// in this order and kept for the life of the process.
struct Forms {
    Forms();
    ~Forms();
    Forms(const Forms &) = delete;
    Forms &operator=(const Forms &) = delete;

    ToolState State;
    std::unique_ptr<TForm1> Form1;
    std::unique_ptr<TForm2> Form2;
    std::unique_ptr<TForm3> Form3;
};
