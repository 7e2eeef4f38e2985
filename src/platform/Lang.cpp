#include "platform/Lang.h"

#include "platform/Bundle.h"

#include <QCoreApplication>
#include <QTranslator>

namespace L {

QString currentLocaleName()
{
    for (const char *var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray value = qgetenv(var);
        if (!value.isEmpty())
            return QString::fromLocal8Bit(value);
    }
    return {};
}

bool isPortugueseLocale(const QString &localeName)
{
    // The language code is what stands before any territory, encoding or modifier: pt_BR.UTF-8@euro -> pt.
    qsizetype end = localeName.size();
    for (QChar stop : {QLatin1Char('_'), QLatin1Char('-'), QLatin1Char('.'), QLatin1Char('@')}) {
        const qsizetype at = localeName.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    return localeName.left(end) == QLatin1String("pt");
}

bool portuguese()
{
    static const bool value = isPortugueseLocale(currentLocaleName());
    return value;
}

QString serverLocale()
{
    return isPortugueseLocale(currentLocaleName()) ? QStringLiteral("pt-BR") : QStringLiteral("en-US");
}

void installCatalogue()
{
    auto *catalogue = new QTranslator(QCoreApplication::instance());
    const QString name = portuguese() ? QStringLiteral("harkwell_pt_BR") : QStringLiteral("harkwell_en");
    // The file is mapped, not read; a catalogue with nothing in it is not installed at all.
    if (catalogue->load(name, Bundle::resource(QStringLiteral("translations"))) && !catalogue->isEmpty())
        QCoreApplication::installTranslator(catalogue);
    else
        delete catalogue;
}

} // namespace L
