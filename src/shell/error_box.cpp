#include "shell/error_box.h"

#include "core/message_text.h"
#include "shell/app_info.h"

#include <QApplication>
#include <QMessageBox>

namespace {
ErrorBox::Presenter &presenter()
{
    static ErrorBox::Presenter p;
    return p;
}
} // namespace

namespace ErrorBox {

QString displayText(const QString &message)
{
    return messageDisplayText(message);
}

void show(const QString &message)
{
    const QString text = displayText(message);
    if (presenter()) {
        presenter()(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kApplicationTitle), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

void setPresenter(Presenter p)
{
    presenter() = std::move(p);
}

} // namespace ErrorBox
