// Who is at the other end of a local socket, and where a private socket of the user's lives.
#pragma once

#include <QString>
#include <QtGlobal>

// Whether the process at the other end of the connected local socket runs as this process's user:
// the kernel's credentials of the peer on Unix; on Windows (where the descriptor is the pipe's
// handle) the user of the process at the pipe's other end, from that process's token. False when
// it cannot be told.
bool LocalPeerIsThisUser(qintptr socketDescriptor);

// The name for a local server of this user's called name: a path in the user's runtime folder
// (XDG_RUNTIME_DIR, which only the user may enter) where there is one, else in a folder of the
// user's own (mode 0700) in the temporary folder; empty when neither can be had (another user took
// the folder's name). On Windows the name itself.
QString PrivateLocalServerName(const QString& name);
