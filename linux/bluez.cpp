#include "bluez.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QUuid>

namespace {

constexpr int kTimeoutMs = 500;

using TInterfaces = QMap<QString, QVariantMap>;  // interface name, its properties

// The bus, and only while it is wanted: a connection of its own to a bus a test gave.
class TBus {
public:
    explicit TBus(const QString& address)
        : FName(address.isEmpty() ? QString() : QUuid::createUuid().toString()),
          FBus(address.isEmpty() ? QDBusConnection::systemBus()
                                 : QDBusConnection::connectToBus(address, FName)) {}
    ~TBus() {
        if (!FName.isEmpty()) QDBusConnection::disconnectFromBus(FName);
    }
    TBus(const TBus&) = delete;
    TBus& operator=(const TBus&) = delete;
    QDBusConnection& operator*() { return FBus; }

private:
    QString FName;
    QDBusConnection FBus;
};

void AddName(QHash<QString, QString>& names, const TInterfaces& interfaces) {
    const QVariantMap device = interfaces.value(QStringLiteral("org.bluez.Device1"));
    const QString address = device.value(QStringLiteral("Address")).toString().toUpper();
    QString name = device.value(QStringLiteral("Alias")).toString();
    if (name.isEmpty()) name = device.value(QStringLiteral("Name")).toString();
    if (!address.isEmpty() && !name.isEmpty()) names.insert(address, name);
}

}  // namespace

QHash<QString, QString> BluezDeviceNames(const QString& busAddress) {
    TBus bus(busAddress);
    if (!(*bus).isConnected()) return {};
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.bluez"), QStringLiteral("/"),
        QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("GetManagedObjects"));
    call.setAutoStartService(false);
    const QDBusMessage reply = (*bus).call(call, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != "a{oa{sa{sv}}}")
        return {};

    // a{oa{sa{sv}}}: object path, its interfaces, their properties
    QHash<QString, QString> names;
    const QDBusArgument objects = reply.arguments().first().value<QDBusArgument>();
    objects.beginMap();
    while (!objects.atEnd()) {
        QDBusObjectPath path;
        TInterfaces interfaces;
        objects.beginMapEntry();
        objects >> path >> interfaces;
        objects.endMapEntry();
        AddName(names, interfaces);
    }
    objects.endMap();
    return names;
}
