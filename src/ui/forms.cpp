#include "ui/forms.h"

#include "ui/about_window.h"
#include "ui/main_window.h"
#include "ui/picker_window.h"
#include "ui/ui_fonts.h"

Forms::Forms()
{
    installUiFontSubstitutes();
    Form1 = std::make_unique<TForm1>(*this);
    Form2 = std::make_unique<TForm2>();
    Form3 = std::make_unique<TForm3>(State);
}

Forms::~Forms() = default;
