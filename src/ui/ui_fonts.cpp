#include "ui/ui_fonts.h"

QFont pixelFont(const char *family, int pixelHeight, bool bold)
{
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}

void installUiFontSubstitutes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Liberation Sans has the narrow metrics of the sans faces the layout was made with.
    const QStringList sans{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    const QStringList comic{QStringLiteral("Comic Neue"), QStringLiteral("DejaVu Sans")};
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), sans);
    QFont::insertSubstitutions(QStringLiteral("Comic Sans MS"), comic);
    QFont::insertSubstitutions(QStringLiteral("CosmicTwo"), comic);
    QFont::insertSubstitutions(QStringLiteral("Smash"), {QStringLiteral("DejaVu Serif"), QStringLiteral("DejaVu Sans")});
}

QFont formFont()
{
    return pixelFont(kFormFontFace, kFormFontHeight);
}
