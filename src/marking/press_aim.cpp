/*
 * Filters the view's events while the object lives: a mouse move is turned into a picture pixel
 * and handed to the loupe, and leaving or hiding the view hides it. The destructor undoes the
 * cursor and tracking changes on whichever widget still exists.
 */
#include "marking/press_aim.h"

#include "marking/image_view.h"
#include "marking/loupe.h"

#include <QMouseEvent>
#include <QScrollArea>

PressAim::PressAim(ImageView &view, QScrollArea &box) : view_(&view), box_(&box), loupe_(std::make_unique<Loupe>())
{
    // Read before tracking is switched on, so the destructor can put the old setting back. Without
    // tracking, moves arrive only while a button is held.
    viewTracked_ = view.hasMouseTracking();
    view.setMouseTracking(true);
    view.setCursor(Qt::CrossCursor);
    box.viewport()->setCursor(Qt::CrossCursor);
    view.installEventFilter(this);
}

PressAim::~PressAim()
{
    loupe_->hide();
    if (view_) {
        view_->removeEventFilter(this);
        view_->setMouseTracking(viewTracked_);
        view_->unsetCursor();
    }
    if (box_)
        box_->viewport()->unsetCursor();
}

bool PressAim::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != view_)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto *move = static_cast<QMouseEvent *>(event);
        const Picture *picture = view_->picture();
        const QImage image = picture ? (picture->surface() ? picture->surface()->image() : picture->displayImage())
                                     : QImage();
        if (image.isNull()) {
            loupe_->hide();
            break;
        }
        loupe_->showAt(image, view_->toPicture(move->position().toPoint()), move->globalPosition().toPoint());
        break;
    }
    case QEvent::Leave:
    case QEvent::Hide:
        loupe_->hide();
        break;
    default:
        break;
    }
    // The event is only observed; the view still handles it.
    return false;
}
