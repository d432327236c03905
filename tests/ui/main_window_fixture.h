#pragma once

// The windows made afresh for each test, the main window shown, and the
// error boxes recorded instead of shown.

#include "shell/termination.h"
#include "support/test_support.h"
#include "ui/forms.h"
#include "ui/main_window.h"

#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Termination::resetForTests();
        forms = std::make_unique<Forms>();
        f = forms->Form1.get();
        f->show();
    }
    void TearDown() override
    {
        forms.reset();
        Termination::resetForTests();
    }

    // The four buttons that choose how the corners are marked.
    bool modeButtonsEnabled() const
    {
        return f->Button1->isEnabled() && f->Button6->isEnabled() && f->Button7->isEnabled() &&
               f->Button8->isEnabled();
    }

    std::unique_ptr<Forms> forms;
    TForm1 *f = nullptr;
    testsupport::ErrorBoxRecorder errors;
};
