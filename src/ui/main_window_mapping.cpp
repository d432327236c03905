// The choice of how "Do it !" maps the texture: a context menu on the
// button and on the texture view, remembered across runs.
#include "ui/main_window.h"

#include "marking/image_view.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QToolButton>

namespace {

// Where the choice is kept: ~/.config/flatora-it/flatora-it.conf.
constexpr const char *kSettingsOrganisation = "flatora-it";
constexpr const char *kSettingsApplication = "flatora-it";
constexpr const char *kMappingKey = "texture/mapping";
constexpr const char *kSweepValue = "sweep";
constexpr const char *kPerspectiveValue = "perspective";

QSettings settings()
{
    return QSettings(QString::fromLatin1(kSettingsOrganisation), QString::fromLatin1(kSettingsApplication));
}

} // namespace

void TForm1::createMappingMenu()
{
    MappingMenu = new QMenu(this);
    MappingMenu->setObjectName(QStringLiteral("MappingMenu"));
    auto *group = new QActionGroup(MappingMenu);
    SweepAction = MappingMenu->addAction(QStringLiteral("Sweep as marked"));
    PerspectiveAction = MappingMenu->addAction(QStringLiteral("Perspective, true proportions"));
    for (QAction *a : {SweepAction, PerspectiveAction}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    connect(SweepAction, &QAction::triggered, this, [this] { chooseMapping(TextureMapping::Sweep); });
    connect(PerspectiveAction, &QAction::triggered, this, [this] { chooseMapping(TextureMapping::Perspective); });

    // A right click, the menu key, or Shift+F10 where the widget has the
    // focus (the texture view can; "Do it !", like every speed button, not).
    for (QWidget *w : std::initializer_list<QWidget *>{Button2, ScrollBox2, I2}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](QPoint at) { showMappingMenu(w, at); });
        auto *shiftF10 = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), w);
        shiftF10->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shiftF10, &QShortcut::activated, this, [this, w] { showMappingMenu(w, w->rect().center()); });
    }

    const QString remembered = settings().value(QString::fromLatin1(kMappingKey)).toString();
    mapping_ = remembered == QLatin1String(kPerspectiveValue) ? TextureMapping::Perspective : TextureMapping::Sweep;
    describeMapping();
}

void TForm1::showMappingMenu(QWidget *at, QPoint position)
{
    MappingMenu->popup(at->mapToGlobal(position));
}

void TForm1::chooseMapping(TextureMapping mapping)
{
    mapping_ = mapping;
    QSettings s = settings();
    s.setValue(QString::fromLatin1(kMappingKey),
               QString::fromLatin1(mapping == TextureMapping::Perspective ? kPerspectiveValue : kSweepValue));
    describeMapping();
}

void TForm1::describeMapping()
{
    const bool perspective = mapping_ == TextureMapping::Perspective;
    SweepAction->setChecked(!perspective);
    PerspectiveAction->setChecked(perspective);
    const QString text =
        QStringLiteral("Extract the marked shape: %1. Right-click for the menu that chooses how.")
            .arg(perspective ? QStringLiteral("Perspective, true proportions") : QStringLiteral("Sweep as marked")) +
        (Button2->shortcut().isEmpty()
             ? QString()
             : QStringLiteral(" (%1)").arg(Button2->shortcut().toString(QKeySequence::NativeText)));
    Button2->setToolTip(text);
    Button2->setAccessibleDescription(text);
}
