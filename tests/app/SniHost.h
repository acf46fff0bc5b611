#pragma once

#include "SniWatcher.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QTest>
#include <QDBusVariant>
#include <QList>
#include <QString>
#include <QVariant>

namespace velkarin::test {

// One entry of an item's com.canonical.dbusmenu layout, as a host reads it.
struct MenuEntry
{
    int id = 0;
    QString label; // without mnemonics and without the shortcut after a tab
    bool separator = false;
    bool enabled = true;
};

// What a StatusNotifierItem host does with the item that registered with
// `watcher`: read its properties and menu, click its entries.
class SniHost
{
public:
    explicit SniHost(const SniWatcher &watcher, QDBusConnection bus = QDBusConnection::sessionBus())
        : m_watcher(watcher), m_bus(std::move(bus))
    {
    }

    QDBusMessage itemCall(const QString &interface, const QString &method, const QVariantList &args = {}) const
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(m_watcher.itemService, m_watcher.itemPath, interface, method);
        call.setArguments(args);
        return send(call);
    }

    // Waits for the answer with the event loop running (the item may call
    // the watcher meanwhile) and with a bound of its own: a nested blocking
    // call can miss its reply and wait forever under a slow (sanitized) build.
    QDBusMessage send(const QDBusMessage &call) const
    {
        QDBusPendingCall pending = m_bus.asyncCall(call, 5000);
        const bool answered = QTest::qWaitFor([&pending] { return pending.isFinished(); }, 6000);
        return answered ? pending.reply()
                                    : call.createErrorReply(QStringLiteral("velkarin.test.NoAnswer"),
                                                            QStringLiteral("no answer in 6 s"));
    }

    QVariant itemProperty(const QString &name) const
    {
        const QDBusMessage reply = itemCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                            {QStringLiteral("org.kde.StatusNotifierItem"), name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

    // The tooltip's title and text, joined by a line break when both are set:
    // ToolTip is (icon name, icon pixmaps, title, text).
    QString toolTip() const
    {
        const QDBusArgument argument = itemProperty(QStringLiteral("ToolTip")).value<QDBusArgument>();
        if (argument.currentType() != QDBusArgument::StructureType)
            return {};
        QString iconName, title, text;
        argument.beginStructure();
        argument >> iconName;
        argument.beginArray();
        while (!argument.atEnd()) {
            int width = 0, height = 0;
            QByteArray pixels;
            argument.beginStructure();
            argument >> width >> height >> pixels;
            argument.endStructure();
        }
        argument.endArray();
        argument >> title >> text;
        argument.endStructure();
        return text.isEmpty() ? title : title + u'\n' + text;
    }

    QString menuPath() const { return itemProperty(QStringLiteral("Menu")).value<QDBusObjectPath>().path(); }

    QList<MenuEntry> menuLayout() const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(m_watcher.itemService, menuPath(),
                                                           QStringLiteral("com.canonical.dbusmenu"),
                                                           QStringLiteral("GetLayout"));
        call.setArguments({0, -1, QStringList()});
        const QDBusMessage reply = send(call);
        QList<MenuEntry> entries;
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2)
            readLayoutNode(reply.arguments().at(1).value<QDBusArgument>(), entries, true);
        return entries;
    }

    // Sends "clicked" to the entry with that label; false when there is none
    // or the item did not answer.
    bool clickMenuEntry(const QString &label) const
    {
        int id = -1;
        for (const MenuEntry &entry : menuLayout()) {
            if (entry.label == label)
                id = entry.id;
        }
        if (id < 0)
            return false;
        QDBusMessage call = QDBusMessage::createMethodCall(m_watcher.itemService, menuPath(),
                                                           QStringLiteral("com.canonical.dbusmenu"),
                                                           QStringLiteral("Event"));
        call.setArguments({id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
        return send(call).type() == QDBusMessage::ReplyMessage;
    }

private:
    // One node of a com.canonical.dbusmenu layout: (ia{sv}av).
    static void readLayoutNode(const QDBusArgument &argument, QList<MenuEntry> &entries, bool isRoot)
    {
        int id = 0;
        QVariantMap properties;
        argument.beginStructure();
        argument >> id >> properties;
        // Hosts leave hidden entries out.
        if (!isRoot && properties.value(QStringLiteral("visible"), true).toBool()) {
            MenuEntry entry;
            entry.id = id;
            entry.separator = properties.value(QStringLiteral("type")).toString() == QStringLiteral("separator");
            entry.enabled = properties.value(QStringLiteral("enabled"), true).toBool();
            QString label = properties.value(QStringLiteral("label")).toString();
            label = label.section(u'\t', 0, 0);
            label.replace(QStringLiteral("__"), QStringLiteral("\x01")).remove(u'_').replace(QStringLiteral("\x01"),
                                                                                             QStringLiteral("_"));
            entry.label = label;
            entries << entry;
        }
        argument.beginArray();
        while (!argument.atEnd()) {
            QDBusVariant child;
            argument >> child;
            readLayoutNode(child.variant().value<QDBusArgument>(), entries, false);
        }
        argument.endArray();
        argument.endStructure();
    }

    const SniWatcher &m_watcher;
    QDBusConnection m_bus;
};

} // namespace velkarin::test
