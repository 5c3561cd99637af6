#include "bluez.h"

#include <poll.h>
#include <systemd/sd-bus.h>

#include <QStringList>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "quitsignals.h"

namespace {

using namespace std::chrono;

constexpr char kDefaultSystemBus[] = "unix:path=/run/dbus/system_bus_socket";

struct TBusUnref {
    void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};
struct TMessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
struct TSlotUnref {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using TBus = std::unique_ptr<sd_bus, TBusUnref>;
using TMessage = std::unique_ptr<sd_bus_message, TMessageUnref>;
using TSlot = std::unique_ptr<sd_bus_slot, TSlotUnref>;

// What BlueZ answered, filled in by the reply's handler.
struct TAnswer {
    bool Arrived = false;
    QHash<QString, QString> Names;
};

// The address to connect to, or empty when it is one that could not be kept to the limit: a TCP
// address may first look its host up, and the others start a process or enter a container.
QByteArray BusAddress(const QString& busAddress) {
    QString address = busAddress;
    if (address.isEmpty()) address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    if (address.isEmpty()) return kDefaultSystemBus;
    for (const QString& entry : address.split(u';', Qt::SkipEmptyParts))
        if (!entry.startsWith(QLatin1String("unix:"))) return {};
    return address.toUtf8();
}

// A string property's value, from a {sv} entry whose key has been read; empty for another type.
QString StringIn(sd_bus_message* reply) {
    const char* value = nullptr;
    if (sd_bus_message_enter_container(reply, 'v', "s") > 0) {
        const int read = sd_bus_message_read_basic(reply, 's', &value);
        sd_bus_message_exit_container(reply);
        if (read > 0) return QString::fromUtf8(value);
    } else {
        sd_bus_message_skip(reply, "v");
    }
    return {};
}

// The address and the name of a device from its org.bluez.Device1 properties, a{sv}; whether they
// could be read.
bool ReadDevice(sd_bus_message* reply, QHash<QString, QString>& names) {
    QString address, alias, name;
    if (sd_bus_message_enter_container(reply, 'a', "{sv}") < 0) return false;
    int r = 0;
    while ((r = sd_bus_message_enter_container(reply, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read_basic(reply, 's', &key) < 0) return false;
        if (std::strcmp(key, "Address") == 0)
            address = StringIn(reply).toUpper();
        else if (std::strcmp(key, "Alias") == 0)
            alias = StringIn(reply);
        else if (std::strcmp(key, "Name") == 0)
            name = StringIn(reply);
        else if (sd_bus_message_skip(reply, "v") < 0)
            return false;
        if (sd_bus_message_exit_container(reply) < 0) return false;
    }
    if (r < 0 || sd_bus_message_exit_container(reply) < 0) return false;
    if (alias.isEmpty()) alias = name;
    if (!address.isEmpty() && !alias.isEmpty()) names.insert(address, alias);
    return true;
}

// GetManagedObjects' answer, a{oa{sa{sv}}}: each object's path, its interfaces, their properties.
// The names of its devices; none when it is not that.
QHash<QString, QString> NamesIn(sd_bus_message* reply) {
    QHash<QString, QString> names;
    if (sd_bus_message_has_signature(reply, "a{oa{sa{sv}}}") <= 0 ||
        sd_bus_message_enter_container(reply, 'a', "{oa{sa{sv}}}") < 0)
        return {};
    int object = 0;
    while ((object = sd_bus_message_enter_container(reply, 'e', "oa{sa{sv}}")) > 0) {
        if (sd_bus_message_skip(reply, "o") < 0 ||
            sd_bus_message_enter_container(reply, 'a', "{sa{sv}}") < 0)
            return {};
        int interface = 0;
        while ((interface = sd_bus_message_enter_container(reply, 'e', "sa{sv}")) > 0) {
            const char* name = nullptr;
            if (sd_bus_message_read_basic(reply, 's', &name) < 0) return {};
            const bool read = std::strcmp(name, "org.bluez.Device1") == 0
                                  ? ReadDevice(reply, names)
                                  : sd_bus_message_skip(reply, "a{sv}") >= 0;
            if (!read || sd_bus_message_exit_container(reply) < 0) return {};
        }
        if (interface < 0 || sd_bus_message_exit_container(reply) < 0 ||
            sd_bus_message_exit_container(reply) < 0)
            return {};
    }
    if (object < 0) return {};
    return names;
}

// Called by sd_bus_process with BlueZ's answer, an error the bus sent for it (no BlueZ, say), or
// one sd-bus made up (the connection closed, the call's own time out).
int OnReply(sd_bus_message* reply, void* userdata, sd_bus_error* /*error*/) {
    auto* answer = static_cast<TAnswer*>(userdata);
    if (answer == nullptr) return 0;
    answer->Arrived = true;
    if (reply != nullptr && !sd_bus_message_is_method_error(reply, nullptr))
        answer->Names = NamesIn(reply);
    return 0;
}

// poll()'s wait, in whole milliseconds rounded up so that it never returns before `until`.
int WaitMs(steady_clock::time_point until) {
    const auto left = until - steady_clock::now();
    if (left <= steady_clock::duration::zero()) return 0;
    return int(ceil<milliseconds>(left).count());
}

}  // namespace

QHash<QString, QString> BluezDeviceNames(const QString& busAddress, milliseconds limit) {
    const auto deadline = steady_clock::now() + limit;
    if (CaughtQuitSignal() != 0) return {};
    const QByteArray address = BusAddress(busAddress);
    if (address.isEmpty()) return {};

    // Declared before the bus and the slot, so that it outlives every way to reach it.
    TAnswer answer;
    sd_bus* opened = nullptr;
    if (sd_bus_new(&opened) < 0) return {};
    const TBus bus(opened);
    // sd-bus neither connects nor authenticates in a blocking call: the socket is non-blocking,
    // and sd_bus_process carries the connection on, one step a call, as the socket allows.
    if (sd_bus_set_address(bus.get(), address.constData()) < 0 ||
        sd_bus_set_bus_client(bus.get(), 1) < 0 || sd_bus_start(bus.get()) < 0)
        return {};  // no socket there, or nobody listening on it

    sd_bus_message* made = nullptr;
    if (sd_bus_message_new_method_call(bus.get(), &made, "org.bluez", "/",
                                       "org.freedesktop.DBus.ObjectManager",
                                       "GetManagedObjects") < 0)
        return {};
    const TMessage call(made);
    sd_bus_slot* pending = nullptr;
    const auto callLimit = duration_cast<microseconds>(deadline - steady_clock::now());
    if (callLimit <= microseconds::zero() || sd_bus_message_set_auto_start(call.get(), 0) < 0 ||
        sd_bus_call_async(bus.get(), &pending, call.get(), OnReply, &answer,
                          uint64_t(callLimit.count())) < 0)
        return {};
    const TSlot slot(pending);  // gone before `answer`, and with it the handler's way to it

    // The connection is made, and the call made on it, as the bus lets us: the wait also wakes
    // for a quit signal, whose pipe stays for the event loop to drain.
    std::array<pollfd, 2> waits{};
    waits[1] = {QuitSignalPipe(), POLLIN, 0};
    for (;;) {
        if (CaughtQuitSignal() != 0 || steady_clock::now() >= deadline) return {};
        const int processed = sd_bus_process(bus.get(), nullptr);
        if (answer.Arrived) return answer.Names;
        if (processed < 0) return {};  // the connection failed or closed
        if (processed > 0) continue;   // more may be ready at once

        const int fd = sd_bus_get_fd(bus.get());
        const int events = sd_bus_get_events(bus.get());
        uint64_t busUntil = 0;
        if (fd < 0 || events < 0 || sd_bus_get_timeout(bus.get(), &busUntil) < 0) return {};
        auto until = deadline;
        if (busUntil != UINT64_MAX) {
            // CLOCK_MONOTONIC in µs, which steady_clock reads on Linux.
            const steady_clock::time_point busTime{
                duration_cast<steady_clock::duration>(microseconds(busUntil))};
            until = std::min(until, busTime);
        }
        waits[0] = {fd, short(events), 0};
        waits[1].revents = 0;
        if (::poll(waits.data(), waits.size(), WaitMs(until)) < 0 && errno != EINTR) return {};
        // Woken by the pipe with no signal recorded, whose byte stays there (or a pipe gone):
        // not polled again, or every wait would end at once.
        if (waits[1].revents != 0 && CaughtQuitSignal() == 0) waits[1].fd = -1;
    }
}
