#pragma once

// The windows made afresh for each test with a fresh temporary folder as the
// current one (the picker lists the folder current at its first showing),
// and the main window shown and exposed. The previous current folder comes
// back after the test.

#include "shell/termination.h"
#include "support/test_support.h"
#include "ui/forms.h"
#include "ui/main_window.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

class WindowInFolderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Termination::resetForTests();
        folder = tempDir();
        oldCurrent = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder));
        forms = std::make_unique<Forms>();
        form1 = forms->Form1.get();
        form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form1));
        window = form1->windowHandle();
    }
    void TearDown() override
    {
        forms.reset();
        QDir::setCurrent(oldCurrent);
        Termination::resetForTests();
    }

    ToolState &state() { return forms->State; }
    QString inFolder(const QString &name) const { return QDir(folder).filePath(name); }

    QString folder, oldCurrent;
    std::unique_ptr<Forms> forms;
    TForm1 *form1 = nullptr;
    QWindow *window = nullptr;
};

} // namespace testsupport
