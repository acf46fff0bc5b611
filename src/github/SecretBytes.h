#pragma once

#include <QByteArray>

#include <cstdint>
#include <string.h>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace velkarin {

// Bytes of a secret (the token, or a header made from it) that are wiped when
// they go, together with every implicitly shared copy of them: Qt's request
// objects share the buffer given to setRawHeader rather than copying it. Their
// pages are left out of core dumps. Move-only, so no copy is made by accident.
class SecretBytes
{
public:
    SecretBytes() = default;
    explicit SecretBytes(QByteArray bytes) : m_bytes(std::move(bytes)) { leaveOutOfCoreDumps(); }
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;
    SecretBytes(SecretBytes &&other) noexcept : m_bytes(std::exchange(other.m_bytes, QByteArray())) { }
    SecretBytes &operator=(SecretBytes &&other) noexcept
    {
        if (this != &other) {
            wipe();
            m_bytes = std::exchange(other.m_bytes, QByteArray());
        }
        return *this;
    }
    ~SecretBytes() { wipe(); }

    const QByteArray &bytes() const { return m_bytes; }
    bool isEmpty() const { return m_bytes.isEmpty(); }

    // Overwrites the buffer in place (shared copies included), then lets it go.
    void wipe()
    {
        if (!m_bytes.isEmpty())
            explicit_bzero(const_cast<char *>(m_bytes.constData()), size_t(m_bytes.size()));
        m_bytes = QByteArray();
    }

private:
    // A mark on the pages, which the kernel drops when a program is started:
    // unlike a core-size limit, nothing we start inherits it. The pages stay
    // marked after the bytes go; whatever else they hold is only left out too.
    void leaveOutOfCoreDumps() const
    {
        if (m_bytes.isEmpty())
            return;
        const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
        const auto begin = uintptr_t(m_bytes.constData()) & ~(page - 1);
        const auto end = uintptr_t(m_bytes.constData()) + uintptr_t(m_bytes.size());
        madvise(reinterpret_cast<void *>(begin), size_t(end - begin), MADV_DONTDUMP);
    }

    QByteArray m_bytes;
};

} // namespace velkarin
