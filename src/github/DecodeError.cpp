#include "github/DecodeError.h"

using namespace Qt::StringLiterals;

namespace velkarin {

DecodeError::DecodeError(Reason reason, qsizetype index, QString member)
    : m_reason(reason), m_index(index), m_member(std::move(member))
{
    m_what = message().toStdString();
}

QString DecodeError::message() const
{
    QString what;
    switch (m_reason) {
    case Reason::InvalidJson: what = u"body is not valid JSON"_s; break;
    case Reason::KeyNotFound: what = u"key not found"_s; break;
    case Reason::ValueNotFound: what = u"value is null"_s; break;
    case Reason::TypeMismatch: what = u"type mismatch"_s; break;
    case Reason::TooLong: what = u"text too long"_s; break;
    }
    QString where = m_index < 0 ? u"body"_s : u"element %1"_s.arg(m_index);
    if (!m_member.isEmpty())
        where += u", member \"%1\""_s.arg(m_member);
    return u"%1 (%2)"_s.arg(what, where);
}

} // namespace velkarin
