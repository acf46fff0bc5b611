#pragma once

#include "HelperProcess.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTest>

#include <optional>

namespace velkarin::test {

// The project's stand-in portal (velkarin_fake_portal, its path in
// VELKARIN_FAKE_PORTAL) on the test's session bus, for as long as this lives.
class FakePortalProcess
{
public:
    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");

    explicit FakePortalProcess(const QStringList &arguments)
        : m_process(std::in_place, QStringLiteral(VELKARIN_FAKE_PORTAL), arguments,
                    test::HelperProcess::Ending::CloseInput)
    {
    }
    bool waitReady() { return m_process->firstLine() == "ready"; }
    ~FakePortalProcess()
    {
        m_process.reset();
        // The bus frees the name when the process is gone; wait for that.
        const bool gone = QTest::qWaitFor(
            [] { return !QDBusConnection::sessionBus().interface()->isServiceRegistered(service); }, 5000);
        if (!gone)
            qFatal("the stand-in portal's name outlived its process");
    }

    static QDBusMessage control(const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/portal/desktop"),
                                                           QStringLiteral("org.velkarin.test.FakePortal"), method);
        call.setArguments(arguments);
        return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    }
    static QStringList calls() { return control(QStringLiteral("Calls")).arguments().value(0).toStringList(); }
    static uint activate(const QString &shortcutId)
    {
        return control(QStringLiteral("Activate"), {shortcutId}).arguments().value(0).toUInt();
    }
    // Ask mode: answers the bind the stand-in holds, as the user would in the dialog.
    static bool answer(bool add) { return control(QStringLiteral("Answer"), {add}).arguments().value(0).toBool(); }

private:
    std::optional<test::HelperProcess> m_process;
};

} // namespace velkarin::test
