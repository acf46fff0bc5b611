#pragma once

#include <QString>

#include <exception>
#include <string>

namespace velkarin {

// A response body that does not decode into the expected records. The first
// failure rejects the whole body; nothing is repaired or skipped.
class DecodeError : public std::exception
{
public:
    enum class Reason {
        InvalidJson, // not JSON at all
        KeyNotFound, // a required member is missing
        ValueNotFound, // a required member is null
        TypeMismatch, // a value of the wrong JSON type (the body itself, an element or a member)
        TooLong, // a text far longer than GitHub ever sends for that member
    };

    // index: the array element, or -1 for the body as a whole.
    // member: the member's path inside the element ("owner.login"); empty for the element itself.
    DecodeError(Reason reason, qsizetype index, QString member);

    Reason reason() const noexcept { return m_reason; }
    qsizetype index() const noexcept { return m_index; }
    const QString &member() const noexcept { return m_member; }
    QString message() const;

    const char *what() const noexcept override { return m_what.c_str(); }

private:
    Reason m_reason;
    qsizetype m_index;
    QString m_member;
    std::string m_what;
};

} // namespace velkarin
