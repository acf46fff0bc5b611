#pragma once

#include <QByteArrayView>
#include <QString>

#include <string_view>

namespace velkarin {

// A strict, standard JSON reader that walks a document in place, for callers
// that read their values straight into their own types. It keeps no document
// tree: the cache's 2,600 items load in 3.2 ms this way, against 5.5 ms when
// QJsonDocument parses the same bytes into the same items (bench_search:
// CacheLoad and CacheLoadWithJsonDocument, measured together).
class StrictJsonReader
{
public:
    explicit StrictJsonReader(QByteArrayView json)
        : m_p(json.data())
        , m_end(json.data() + json.size())
    {
    }

    bool atEnd() const { return m_p == m_end; }
    // The next byte; only when !atEnd().
    char peek() const { return *m_p; }
    const char *position() const { return m_p; }

    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool consume(char c)
    {
        if (m_p != m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }

    bool consumeWord(std::string_view word)
    {
        if (size_t(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word)
            return false;
        m_p += word.size();
        return true;
    }

    // At an opening quote: reads the string, escapes resolved, into out.
    // False for anything but a well-formed string of valid UTF-8.
    bool readString(QString &out);
    // Any value, checked and skipped; nesting deeper than 64 fails.
    bool skipValue(int depth = 0);

private:
    bool appendUtf8(QString &out, const char *from, const char *to);
    bool skipDigits();
    bool skipNumber();

    const char *m_p;
    const char *const m_end;
};

} // namespace velkarin
