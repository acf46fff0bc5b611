/*
 * Starts a program at construction, waits for its first output line on request and ends it at
 * destruction, by force if it outstays five seconds.
 */
#include "HelperProcess.h"

namespace velkarin::test {

HelperProcess::HelperProcess(const QString &program, const QStringList &arguments, Ending ending,
                             QProcess::ProcessChannelMode channels)
    : m_ending(ending)
{
    m_process.setProcessChannelMode(channels);
    m_process.start(program, arguments);
}

HelperProcess::~HelperProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    if (m_ending == Ending::CloseInput)
        m_process.closeWriteChannel();
    else
        m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QByteArray HelperProcess::firstLine(int timeoutMs)
{
    if (m_read)
        return m_firstLine;
    // Set before the waits, so a failed first call is final too: later ones return the empty line
    // without waiting again.
    m_read = true;
    if (!m_process.waitForStarted(timeoutMs))
        return {};
    while (!m_process.canReadLine() && m_process.waitForReadyRead(timeoutMs)) { }
    if (m_process.canReadLine())
        m_firstLine = m_process.readLine().trimmed();
    return m_firstLine;
}

} // namespace velkarin::test
