#include "core/StrictJsonReader.h"

namespace velkarin {

namespace {

constexpr int maxDepth = 64;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool StrictJsonReader::appendUtf8(QString &out, const char *from, const char *to)
{
    const QByteArrayView bytes(from, to - from);
    if (!bytes.isValidUtf8())
        return false;
    out.append(QString::fromUtf8(bytes));
    return true;
}

bool StrictJsonReader::readString(QString &out)
{
    if (!consume('"'))
        return false;
    out.clear();
    const char *const start = m_p;
    const char *run = m_p;
    while (m_p != m_end) {
        const auto c = static_cast<unsigned char>(*m_p);
        if (c == '"') {
            if (run == start) { // no escapes: the usual case
                const QByteArrayView bytes(run, m_p - run);
                if (!bytes.isValidUtf8())
                    return false;
                out = QString::fromUtf8(bytes);
            } else if (!appendUtf8(out, run, m_p)) {
                return false;
            }
            ++m_p;
            return true;
        }
        if (c < 0x20)
            return false;
        if (c != '\\') {
            ++m_p;
            continue;
        }
        if (!appendUtf8(out, run, m_p) || ++m_p == m_end)
            return false;
        switch (*m_p++) {
        case '"': out.append(u'"'); break;
        case '\\': out.append(u'\\'); break;
        case '/': out.append(u'/'); break;
        case 'b': out.append(u'\b'); break;
        case 'f': out.append(u'\f'); break;
        case 'n': out.append(u'\n'); break;
        case 'r': out.append(u'\r'); break;
        case 't': out.append(u'\t'); break;
        case 'u': {
            if (m_end - m_p < 4)
                return false;
            int unit = 0;
            for (int i = 0; i < 4; ++i) {
                const int h = hexValue(m_p[i]);
                if (h < 0)
                    return false;
                unit = unit * 16 + h;
            }
            m_p += 4;
            out.append(QChar(char16_t(unit)));
            break;
        }
        default:
            return false;
        }
        run = m_p;
    }
    return false;
}

bool StrictJsonReader::skipDigits()
{
    const char *start = m_p;
    while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
        ++m_p;
    return m_p != start;
}

bool StrictJsonReader::skipNumber()
{
    consume('-');
    if (consume('0')) {
    } else if (!skipDigits()) {
        return false;
    }
    if (consume('.') && !skipDigits())
        return false;
    if (consume('e') || consume('E')) {
        if (!consume('+'))
            consume('-');
        if (!skipDigits())
            return false;
    }
    return true;
}

bool StrictJsonReader::skipValue(int depth)
{
    if (depth > maxDepth || m_p == m_end)
        return false;
    QString scratch;
    switch (*m_p) {
    case '"':
        return readString(scratch);
    case 't':
        return consumeWord("true");
    case 'f':
        return consumeWord("false");
    case 'n':
        return consumeWord("null");
    case '[':
    case '{': {
        const bool object = *m_p++ == '{';
        const char close = object ? '}' : ']';
        skipSpace();
        if (consume(close))
            return true;
        for (;;) {
            if (object) {
                if (!readString(scratch))
                    return false;
                skipSpace();
                if (!consume(':'))
                    return false;
                skipSpace();
            }
            if (!skipValue(depth + 1))
                return false;
            skipSpace();
            if (consume(close))
                return true;
            if (!consume(','))
                return false;
            skipSpace();
        }
    }
    default:
        return skipNumber();
    }
}

} // namespace velkarin
