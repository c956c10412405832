#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace QuorlinSim {

// The symbolic link <runtime dir>/quorlin/COMn that offers a device under a COM name. It
// touches nothing in that folder but the link it made itself: a file, a folder or another
// board's link found there is left alone, and a folder that others could change is not used.
class ComLink
{
public:
    ComLink() = default;
    // Removes the link if it is still the one made here.
    ~ComLink() { remove(); }
    ComLink(const ComLink &) = delete;
    ComLink &operator=(const ComLink &) = delete;

    // <runtime dir>/quorlin/COMn; empty when there is no runtime folder.
    static QString pathFor(int com);

    // Links COMn to `device`. A link already there is replaced when it dangles or was left
    // behind (it leads to a session's terminal or to `device` itself), and with `force` when it
    // points to something else that exists; anything else is refused. False, with
    // errorString() set, when no link was made; nothing is left behind then.
    bool make(int com, const QString &device, bool force);
    // Removes the link if it is still the one made here; whatever took its place stays.
    void remove();

    // The link's path, set by make().
    QString path() const { return m_path; }
    // Why make() failed.
    QString errorString() const { return m_errorString; }

private:
    // LeftBehindLink: a link that a board ended by SIGKILL could not remove, and whose
    // pseudo-terminal's number went since to the terminal of a login session or a terminal
    // window, which no board offers, or came round to the very one being linked now.
    enum class Entry {
        Absent,
        DanglingLink,
        LeftBehindLink,
        LiveLink,
        File,
        Folder,
        Other,
        Unknown
    };

    bool openFolder(const QString &folder);
    Entry inspect(const QByteArray &name) const;
    QString refusal(Entry entry, const QByteArray &name, bool force) const;
    bool createPrivateLink(const QByteArray &device, QByteArray &name);
    bool isOurs(const QByteArray &name) const;
    bool fail(const QString &message);

    int m_folder = -1; // the quorlin/ folder, held open so it cannot be swapped underneath
    int m_com = 0;
    QString m_path;
    QByteArray m_name; // "COMn" within the folder
    QByteArray m_target;
    dev_t m_targetNode = 0; // the device number of the terminal linked to
    bool m_targetIsTerminal = false;
    dev_t m_device = 0; // the link's own inode, as made
    ino_t m_inode = 0;
    bool m_made = false;
    QString m_errorString;
};

} // namespace QuorlinSim
