#include "core/message_text.h"

QString messageDisplayText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

QString outOfMemoryForBitmap(std::int64_t width, std::int64_t height)
{
    return QStringLiteral("Out of memory for a bitmap of %1 x %2 pixels").arg(width).arg(height);
}
