#pragma once

#include <QObject>

namespace velkarin {

// Tells when the machine woke from suspend or hibernation: logind's
// PrepareForSleep(false) on the system bus. Without logind it never says anything.
class ResumeFromSleep : public QObject
{
    Q_OBJECT
public:
    explicit ResumeFromSleep(QObject *parent = nullptr);

    // Whether the system bus let us listen.
    bool isWatching() const { return m_watching; }

Q_SIGNALS:
    void resumed();

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    bool m_watching = false;
};

} // namespace velkarin
