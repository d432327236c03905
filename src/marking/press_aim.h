#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class ImageView;
class Loupe;
class QScrollArea;

// While a capture waits for its presses: the pointer over the source view is
// a cross-hair, and the loupe follows it showing the pixel a press would
// take. The loupe hides when the pointer leaves the view and when the aim
// ends (its destruction). It reads nothing but the view: MouseX, MouseY and
// the presses are the hook's.
class PressAim final : public QObject {
public:
    PressAim(ImageView &view, QScrollArea &box);
    ~PressAim() override;

    Loupe *loupe() const { return loupe_.get(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<ImageView> view_;
    QPointer<QScrollArea> box_;
    std::unique_ptr<Loupe> loupe_;
    bool viewTracked_ = false;
};
