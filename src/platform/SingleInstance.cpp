#include "platform/SingleInstance.h"

#include "BuildConfig.h"
#include "platform/BusName.h"
#include "platform/SingleInstanceAdaptor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMetaClassInfo>

namespace velkarin {

namespace {

// org.freedesktop.DBus.RequestName flags and replies.
constexpr uint doNotQueue = 4;
constexpr uint primaryOwner = 1;
constexpr uint alreadyOwner = 4;
constexpr uint exists = 3;

QDBusMessage busDaemonCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), method);
}

} // namespace

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
{
    new SingleInstanceAdaptor(this);
}

SingleInstance::~SingleInstance()
{
    if (!m_primary)
        return;
    // Waited for (briefly), so the name is free once this returns; the bus
    // frees it anyway when the process ends.
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(objectPath());
    QDBusMessage release = busDaemonCall(QStringLiteral("ReleaseName"));
    release << serviceName();
    bus.call(release, QDBus::Block, 1000);
}

QString SingleInstance::serviceName()
{
    return QString::fromLatin1(build::appId);
}

QString SingleInstance::objectPath()
{
    return QStringLiteral("/") + serviceName().replace(QLatin1Char('.'), QLatin1Char('/'));
}

QString SingleInstance::interfaceName()
{
    return QString::fromLatin1(SingleInstanceAdaptor::staticMetaObject.classInfo(
        SingleInstanceAdaptor::staticMetaObject.indexOfClassInfo("D-Bus Interface")).value());
}

SingleInstance::Claim SingleInstance::registerPrimary(std::chrono::milliseconds timeout)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Claim::Unavailable;
    // The object first, so a caller that sees the name also finds the object.
    if (!bus.registerObject(objectPath(), this, QDBusConnection::ExportAdaptors))
        return Claim::Unavailable;

    // RequestName ourselves rather than through QDBusConnectionInterface, whose
    // blocking call waits up to 25 s.
    QDBusMessage call = busDaemonCall(QStringLiteral("RequestName"));
    call << serviceName() << doNotQueue;
    const QDBusMessage reply = bus.call(call, QDBus::Block, int(timeout.count()));
    const uint code = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                          ? reply.arguments().constFirst().toUInt()
                          : 0;
    if (code == primaryOwner || code == alreadyOwner) {
        m_primary = true;
        return Claim::Primary;
    }
    bus.unregisterObject(objectPath());
    return code == exists ? Claim::AlreadyRunning : Claim::Unavailable;
}

SingleInstance::CallResult SingleInstance::callRunning(Request request, std::chrono::milliseconds timeout)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return CallResult::Failed;
    QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName(), objectPath(), interfaceName(),
        request == Request::Toggle ? QStringLiteral("Toggle") : QStringLiteral("Show"));
    // Only a running instance may answer; the bus must not start anything.
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, int(timeout.count()));
    if (reply.type() == QDBusMessage::ReplyMessage)
        return CallResult::Delivered;
    return nameHasNoOwner(reply) ? CallResult::NotRunning : CallResult::Failed;
}

} // namespace velkarin
