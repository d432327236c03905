#include "shell/warning_box.h"

#include <QMessageBox>

namespace {
WarningBox::Presenter &presenter()
{
    static WarningBox::Presenter p;
    return p;
}
} // namespace

namespace WarningBox {

void show(QWidget *owner, const QString &text)
{
    if (presenter()) {
        presenter()(text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kTitle), text, QMessageBox::Ok, owner);
    // Blocks its owner only: the other windows (About) stay usable, while
    // exec() still holds the caller until the box is closed.
    box.setWindowModality(Qt::WindowModal);
    box.exec();
}

void setPresenter(Presenter p)
{
    presenter() = std::move(p);
}

} // namespace WarningBox
