// What a screen reader finds on the three windows: every control a person
// uses has a name and the role of what it does, read through Qt's own
// accessibility interface.
#include "marking/image_view.h"
#include "shell/termination.h"
#include "ui/about_window.h"
#include "ui/controls.h"
#include "ui/directory_list_box.h"
#include "ui/drive_combo_box.h"
#include "ui/file_list_box.h"
#include "ui/filter_combo_box.h"
#include "ui/forms.h"
#include "ui/main_window.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

struct Expected {
    QWidget *widget;
    QAccessible::Role role;
    QString name;
    QString description; // checked where not empty
};

void expectSpoken(const Expected &e)
{
    ASSERT_NE(e.widget, nullptr);
    SCOPED_TRACE(e.widget->objectName().toStdString() + " \"" + e.name.toStdString() + "\"");
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(e.widget);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), e.role);
    EXPECT_EQ(face->text(QAccessible::Name), e.name);
    if (!e.description.isEmpty()) {
        EXPECT_EQ(face->text(QAccessible::Description), e.description);
    }
}

class AccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Termination::resetForTests();
        forms = std::make_unique<Forms>();
    }
    void TearDown() override { Termination::resetForTests(); }

    std::unique_ptr<Forms> forms;
};

TEST_F(AccessibilityTest, MainWindowControlsHaveNamesAndRoles)
{
    TForm1 &w = *forms->Form1;
    const Expected controls[] = {
        {w.Button1, QAccessible::Button, "free", "Capture four corners"},
        {w.Button6, QAccessible::Button, "Pl quad", "Capture three corners of a parallelogram"},
        {w.Button7, QAccessible::Button, "rect", "Capture two opposite corners of an upright rectangle"},
        {w.Button8, QAccessible::Button, "vert PQ", "Capture a quadrilateral with upright sides"},
        {w.Button2, QAccessible::Button, "Do it !", ""},
        {w.Button4, QAccessible::Button, "Load tex ...", ""},
        {w.Button5, QAccessible::Button, "Save tex ...", ""},
        {w.Button9, QAccessible::Button, "Help !", ""},
        {w.Button10, QAccessible::Button, "About ...", ""},
        {w.Button3, QAccessible::Button, "Exit", ""},
        {w.ScrollBox1, QAccessible::Client, "Source picture", ""},
        {w.I1, QAccessible::Client, "Source picture", ""},
        {w.ScrollBox2, QAccessible::Client, "Texture", ""},
        {w.I2, QAccessible::Client, "Texture", ""},
        {w.SB2, QAccessible::ScrollBar, "Scale : ", ""},
        {w.SBr, QAccessible::ScrollBar, "Brightness :", ""},
        {w.Label4, QAccessible::Button, "100 %", "Zoom of the texture; press to set it back to 100 %"},
    };
    for (const Expected &e : controls)
        expectSpoken(e);

    // The sliders are labelled by their labels, as a relation both ways.
    for (const auto &[slider, label] : {std::pair{w.SB2, w.Label3}, std::pair{w.SBr, w.Label2}}) {
        SCOPED_TRACE(slider->objectName().toStdString());
        const auto labels = QAccessible::queryAccessibleInterface(slider)->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.front().first->object(), label);
        const auto labelled = QAccessible::queryAccessibleInterface(label)->relations(QAccessible::Labelled);
        ASSERT_EQ(labelled.size(), 1);
        EXPECT_EQ(labelled.front().first->object(), slider);
    }
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(w.SBr)->state().disabled);

    // The speed buttons still never take the keyboard focus.
    for (QToolButton *b : {w.Button1, w.Button6, w.Button7, w.Button8, w.Button2, w.Button4, w.Button5, w.Button9,
                           w.Button10, w.Button3}) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(b)->state().focusable);
    }
}

// The zoom figure is pressed through its action and follows the zoom.
TEST_F(AccessibilityTest, ZoomFigureIsAButtonThatResetsTheZoom)
{
    TForm1 &w = *forms->Form1;
    w.SB2->setValue(250);
    QAccessibleInterface *figure = QAccessible::queryAccessibleInterface(w.Label4);
    EXPECT_EQ(figure->text(QAccessible::Name), w.Label4->text());
    EXPECT_NE(w.Label4->text(), QStringLiteral("100 %"));
    QAccessibleActionInterface *action = figure->actionInterface();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    action->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(w.SB2->value(), 100);
    EXPECT_EQ(figure->text(QAccessible::Name), QStringLiteral("100 %"));
}

TEST_F(AccessibilityTest, AboutAndPickerControlsHaveNamesAndRoles)
{
    TForm2 &about = *forms->Form2;
    TForm3 &picker = *forms->Form3;
    picker.show(); // fills the lists
    const Expected controls[] = {
        {about.Label1, QAccessible::StaticText, "Flatora It!", ""},
        {about.Label2, QAccessible::StaticText, "Version 1.0", ""},
        {about.Memo1, QAccessible::EditableText, "About Flatora It!", ""},
        {about.Button1, QAccessible::Button, "Ok", ""},
        {picker.FLB1, QAccessible::List, "Files", ""},
        {picker.DLB1, QAccessible::List, "Folders", ""},
        {picker.Button1, QAccessible::Button, "Open", ""},
        {picker.Button2, QAccessible::Button, "Cancel", ""},
    };
    for (const Expected &e : controls)
        expectSpoken(e);

    // Qt names a combo box by its shown entry; the description says what it chooses.
    for (const auto &[box, what] : {std::pair<QComboBox *, const char *>{picker.DCB1, "Drive"},
                                    std::pair<QComboBox *, const char *>{picker.FCB1, "File type"}}) {
        SCOPED_TRACE(what);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(box);
        EXPECT_EQ(face->role(), QAccessible::ComboBox);
        EXPECT_EQ(face->text(QAccessible::Description), QString::fromLatin1(what));
        EXPECT_EQ(face->text(QAccessible::Value), box->currentText());
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(picker.FCB1)->text(QAccessible::Value),
              QStringLiteral("Windows Bitmap (*.bmp,*.rle)"));
    picker.hide();
}

} // namespace
