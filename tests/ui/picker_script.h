#pragma once

// "Load tex ..." as the user does it: a click on the button, and in the
// picker that comes up, "All files (*.*)" picked in the filter, a click on the
// file's line and a click on "Open". The picker lists the folder that is
// current when it is first shown, and reads it again only when its filter,
// folder or drive changes, so the files must be there by then.

#include "ui/file_list_box.h"
#include "ui/filter_combo_box.h"
#include "ui/forms.h"
#include "ui/main_window.h"
#include "ui/picker_window.h"

#include <QAbstractItemView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pickerscript {

inline constexpr int kAllFilesEntry = 1;

// Chooses `name` in the picker that is up and presses "Open"; when the file
// is not listed it reports a failure and presses "Cancel".
inline void openInPicker(TForm3 &picker, const QString &name)
{
    EXPECT_TRUE(picker.isVisible());
    if (picker.FCB1->currentIndex() != kAllFilesEntry) {
        picker.FCB1->showPopup();
        QAbstractItemView *entries = picker.FCB1->view();
        entries->setCurrentIndex(entries->model()->index(kAllFilesEntry, 0));
        QTest::keyClick(entries, Qt::Key_Return);
    }
    FileListBox *list = picker.FLB1;
    const int row = int(list->names().indexOf(name));
    if (row < 0) {
        ADD_FAILURE() << name.toStdString() << " is not listed";
        QTest::mouseClick(picker.Button2, Qt::LeftButton);
        return;
    }
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
    QTest::mouseClick(picker.Button1, Qt::LeftButton);
}

// Clicks "Load tex ..." and opens `name` once the picker is up; returns when
// the load is done.
inline void load(Forms &forms, const QString &name)
{
    QTimer::singleShot(0, forms.Form3.get(), [&forms, name] { openInPicker(*forms.Form3, name); });
    QTest::mouseClick(forms.Form1->Button4, Qt::LeftButton);
    EXPECT_FALSE(forms.Form3->isVisible());
}

} // namespace pickerscript
