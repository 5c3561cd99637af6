#pragma once
// The other names a device goes by: the symbolic links that lead to it from /dev/serial/by-id,
// /dev/serial/by-path and /dev itself (a udev rule's SYMLINK, such as /dev/obd). Programs open a
// port by any of them, and some name their lock files after the name they opened it by.

#include <sys/types.h>
#include <QHash>
#include <QString>
#include <QStringList>

class TDeviceLinks {
public:
    // The links under `devRoot`, read now: each folder's entries in the order of their names,
    // by-id's first, then by-path's, then those of /dev itself.
    explicit TDeviceLinks(const QString& devRoot = QStringLiteral("/dev"));

    // The links that lead to the very node `device` leads to, in that order.
    QStringList To(const QString& device) const;
    // Its stable name: its first link in by-id, or in by-path when by-id has none; empty when it
    // has neither.
    QString StableNameOf(const QString& device) const;

private:
    struct TNode {
        dev_t Dev;
        ino_t Ino;
        bool operator==(const TNode&) const = default;
    };
    friend size_t qHash(const TNode& node, size_t seed) {
        return qHashMulti(seed, node.Dev, node.Ino);
    }
    static bool NodeOf(const QString& path, TNode& node);

    QHash<TNode, QStringList> FLinks;
    QString FStableFolders;  // what a stable name's path begins with: devRoot + "/serial/"
};
