#pragma once
// What another process's descriptor table leads to, among the devices looked for: found through
// /proc without opening anything a descriptor leads to. A descriptor counts by the device it
// leads to, whatever node it was opened through, and so does a file registered with an io_uring
// instance, which the process may read and write through long after it closed the descriptor it
// registered. A descriptor opened with O_PATH opens no device and counts for nothing.

#include <sys/stat.h>
#include <sys/types.h>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>
#include <vector>

// The devices a look through /proc is for, each with the names it was asked by.
class TLookedForDevices {
public:
    explicit TLookedForDevices(const QStringList& devices);

    bool IsEmpty() const { return FIds.isEmpty(); }
    // The names device `index` was asked by.
    const QStringList& NamesOf(int index) const { return FNames[index]; }

    // The device that `file`, what a descriptor leads to, is; -1 when none.
    int Match(const struct statx& file) const;
    // Adds the devices that `path`, as the kernel writes a descriptor's target, may name: a
    // device's path, looked at where it can be, else compared as text; or, from kernels that
    // give only a file's own name, that name. For what cannot be looked at itself.
    void MatchPath(QByteArrayView path, std::vector<int>& found) const;
    // Adds the devices that are the terminal /proc/<pid>/stat's tty_nr names.
    void MatchTerminal(unsigned ttyNr, std::vector<int>& found) const;
    // Whether `file` is on the file system of anonymous inodes, where io_uring's instances are.
    bool IsAnonymous(const struct statx& file) const;

private:
    // A device as a descriptor leads to it: by its number, and a pseudo-terminal also by its
    // node, since every instance of devpts (a container's, say) numbers its terminals from 0.
    struct TDeviceId {
        dev_t Number = 0;
        bool OnDevpts = false;
        dev_t Dev = 0;
        quint64 Ino = 0;

        bool operator==(const TDeviceId&) const = default;
    };

    QList<TDeviceId> FIds;
    QList<QStringList> FNames;           // by index into FIds
    QHash<dev_t, QList<int>> FByNumber;  // indexes into FIds
    QHash<QByteArray, QList<int>> FByPath;      // each name asked, and the path it leads to
    QHash<QByteArray, QList<int>> FByFileName;  // the last part of each of those
    dev_t FAnonymous = 0;
    bool FKnowsAnonymous = false;

    void AddTexts(const QByteArray& path, int index);
};

// What the descriptors of one table lead to.
struct TTableFindings {
    std::vector<int> Opened;  // the devices looked for, by index, each as often as found
    // A descriptor of /dev/tty, which leads to its session's terminal: the process's tty_nr says
    // which that is.
    bool SessionTerminal = false;
};

// Looks through the descriptor table whose fd directory is open at `fds` (/proc/<pid>/fd, or a
// thread's). A descriptor we may not look at (another user's file on a FUSE mount, say) is
// decided by its link's text alone; the rest of the table is still looked at.
void LookThroughTable(int fds, const TLookedForDevices& wanted, TTableFindings& found);
