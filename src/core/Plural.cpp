#include "core/Plural.h"

#include <QCoreApplication>

namespace velkarin {

QString counted(const char *context, const char *one, const char *many, qint64 n)
{
    // The count is put in by hand: translate()'s own %n takes an int.
    QString text = QCoreApplication::translate(context, n == 1 ? one : many);
    return text.replace(QStringLiteral("%n"), QString::number(n));
}

} // namespace velkarin
