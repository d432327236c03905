#pragma once

#include <QString>
#include <stdexcept>
#include <string>

// A failure that ends the running handler. Its message is what the user is
// shown; handlers never catch it, the handler guard does (shell/handler.h).
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    explicit Failure(const char *message) : Failure(QString::fromUtf8(message)) {}

    const QString &message() const { return message_; }

private:
    QString message_;
};
