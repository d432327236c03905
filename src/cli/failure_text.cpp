#include "cli/failure_text.h"

#include "core/failure.h"
#include "core/message_text.h"

#include <exception>
#include <new>

QString failureText()
{
    QString message;
    try {
        throw;
    } catch (const Failure &failure) {
        message = failure.message();
    } catch (const std::bad_alloc &) {
        message = QString::fromUtf8(kOutOfMemory);
    } catch (const std::exception &error) {
        message = QStringLiteral("Internal error: ") + QString::fromUtf8(error.what());
    } catch (...) {
        message = QStringLiteral("Internal error");
    }
    return messageDisplayText(message);
}
