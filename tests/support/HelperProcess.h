#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

namespace velkarin::test {

// A program a test runs beside itself for as long as this lives: a fake
// server, a bus, another X client. Such a program says it is ready with its
// first line on standard output. When this goes, the program is ended the
// way it expects, then killed if it lingers.
class HelperProcess
{
public:
    enum class Ending {
        Terminate,        // SIGTERM
        CloseInput,       // it leaves by itself, tidily, when its standard input closes
    };

    HelperProcess(const QString &program, const QStringList &arguments, Ending ending = Ending::Terminate,
                  QProcess::ProcessChannelMode channels = QProcess::SeparateChannels);
    ~HelperProcess();
    HelperProcess(const HelperProcess &) = delete;
    HelperProcess &operator=(const HelperProcess &) = delete;

    // The first line the program printed, trimmed; empty when it printed none
    // within `timeoutMs` or did not start. Later calls return the same line.
    QByteArray firstLine(int timeoutMs = 10000);

    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    Ending m_ending;
    QByteArray m_firstLine;
    bool m_read = false;
};

} // namespace velkarin::test
