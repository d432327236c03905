#include "ui/accessible_names.h"

#include "marking/image_view.h"
#include "ui/about_window.h"
#include "ui/controls.h"
#include "ui/directory_list_box.h"
#include "ui/drive_combo_box.h"
#include "ui/file_list_box.h"
#include "ui/filter_combo_box.h"
#include "ui/main_window.h"
#include "ui/picker_window.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace {

// The zoom figure is a label that resets the zoom when clicked: a button
// to a screen reader, named by the figure it shows, pressed by its action.
class ZoomFigureAccessible : public QAccessibleWidget {
public:
    explicit ZoomFigureAccessible(ClickLabel *label) : QAccessibleWidget(label, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<ClickLabel *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &action) override
    {
        if (action == pressAction() && widget()->isEnabled())
            emit static_cast<ClickLabel *>(widget())->clicked();
    }
};

QAccessibleInterface *zoomFigureFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("ClickLabel") && object && object->isWidgetType())
        return new ZoomFigureAccessible(static_cast<ClickLabel *>(object));
    return nullptr;
}

void installFactories()
{
    static const bool installed = [] {
        QAccessible::installFactory(zoomFigureFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

void nameForScreenReaders(TForm1 &w)
{
    installFactories();
    // The glyph buttons: their lettering, as the captions of the others are.
    w.Button1->setAccessibleName(QStringLiteral("free"));
    w.Button6->setAccessibleName(QStringLiteral("Pl quad"));
    w.Button7->setAccessibleName(QStringLiteral("rect"));
    w.Button8->setAccessibleName(QStringLiteral("vert PQ"));
    w.Button1->setAccessibleDescription(QStringLiteral("Capture four corners"));
    w.Button6->setAccessibleDescription(QStringLiteral("Capture three corners of a parallelogram"));
    w.Button7->setAccessibleDescription(QStringLiteral("Capture two opposite corners of an upright rectangle"));
    w.Button8->setAccessibleDescription(QStringLiteral("Capture a quadrilateral with upright sides"));

    w.ScrollBox1->setAccessibleName(QStringLiteral("Source picture"));
    w.I1->setAccessibleName(QStringLiteral("Source picture"));
    w.ScrollBox2->setAccessibleName(QStringLiteral("Texture"));
    w.I2->setAccessibleName(QStringLiteral("Texture"));

    // A label with a buddy labels it: the slider takes its name from the
    // label and reports the relation.
    w.Label3->setBuddy(w.SB2);
    w.Label2->setBuddy(w.SBr);
    w.Label4->setAccessibleDescription(QStringLiteral("Zoom of the texture; press to set it back to 100 %"));
}

void nameForScreenReaders(TForm2 &w)
{
    w.Memo1->setAccessibleName(QStringLiteral("About Flatora It!"));
}

void nameForScreenReaders(TForm3 &w)
{
    w.FLB1->setAccessibleName(QStringLiteral("Files"));
    w.DLB1->setAccessibleName(QStringLiteral("Folders"));
    // A combo box's name is its shown entry; the description says what it chooses.
    w.DCB1->setAccessibleName(QStringLiteral("Drive"));
    w.DCB1->setAccessibleDescription(QStringLiteral("Drive"));
    w.FCB1->setAccessibleName(QStringLiteral("File type"));
    w.FCB1->setAccessibleDescription(QStringLiteral("File type"));
}
