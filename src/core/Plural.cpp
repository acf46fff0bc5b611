#include "core/Plural.h"

#include <QCoreApplication>

namespace velkarin {

QString counted(const char *context, const char *one, const char *many, qint64 n)
{
    // translate() puts n in place of %n; a count beyond int is said in full.
    QString text = QCoreApplication::translate(context, n == 1 ? one : many);
    return text.replace(QStringLiteral("%n"), QString::number(n));
}

} // namespace velkarin
