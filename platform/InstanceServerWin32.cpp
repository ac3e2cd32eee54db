// The instance channel's server on Windows: a named pipe of Win32's own, since Qt's local server
// neither makes the pipe's first instance nor lets it be asked to. One instance waits for a client
// at any time; when one connects, the next is made before the connected one is handed on as a
// QLocalSocket, which takes pipe handles as they are.
#include "platform/InstanceServer.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// after windows.h, which they need
#include <sddl.h>

#include <QWinEventNotifier>

namespace {

// The current user's SID as text ("S-1-5-21-…"), empty when the token cannot be read.
QString CurrentUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray buffer(qsizetype(size), '\0');
    QString sid;
    wchar_t* text = nullptr;
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        sid = QString::fromWCharArray(text);
        LocalFree(text);
    }
    CloseHandle(token);
    return sid;
}

// A security descriptor whose access list grants the current user alone, and protects itself from
// inherited entries; nullptr when it cannot be made. Freed with LocalFree.
PSECURITY_DESCRIPTOR UserOnlyDescriptor()
{
    const QString sid = CurrentUserSid();
    if (sid.isEmpty())
        return nullptr;
    const QString definition = QStringLiteral("D:P(A;;GA;;;%1)").arg(sid);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            reinterpret_cast<const wchar_t*>(definition.utf16()), SDDL_REVISION_1, &descriptor, nullptr))
        return nullptr;
    return descriptor;
}

// Whether a pipe of that name exists, whoever made it (a wait for it ends at once either way). The
// first-instance flag refuses such a pipe too, and without the gap between this look and the
// making; this look is for systems that do not honour the flag (Wine).
bool PipeExists(const QString& pipeName)
{
    if (WaitNamedPipeW(reinterpret_cast<const wchar_t*>(pipeName.utf16()), 1))
        return true;
    const DWORD error = GetLastError();
    return error == ERROR_SEM_TIMEOUT || error == ERROR_PIPE_BUSY;
}

} // namespace

struct InstanceServer::Listener
{
    ~Listener()
    {
        delete Notifier;
        ClosePipe();
        if (Event != nullptr)
            CloseHandle(Event);
        if (Security != nullptr)
            LocalFree(Security);
    }

    void ClosePipe()
    {
        if (Pipe == INVALID_HANDLE_VALUE)
            return;
        CancelIo(Pipe);
        CloseHandle(Pipe);
        Pipe = INVALID_HANDLE_VALUE;
    }

    // Makes an instance and waits for a client on it; first: as the pipe's first instance.
    bool WaitForClient(bool first)
    {
        SECURITY_ATTRIBUTES attributes{sizeof attributes, Security, FALSE};
        Pipe = CreateNamedPipeW(reinterpret_cast<const wchar_t*>(PipeName.utf16()),
                                PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED |
                                    (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                                PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                PIPE_UNLIMITED_INSTANCES, 0, 0, 3000, &attributes);
        if (Pipe == INVALID_HANDLE_VALUE)
            return false;
        Overlapped = {};
        Overlapped.hEvent = Event;
        ClientAlready = false;
        if (ConnectNamedPipe(Pipe, &Overlapped))
            return true; // an overlapped connect does not end at once; if it did, the event is set
        switch (GetLastError()) {
        case ERROR_IO_PENDING:
            return true;
        case ERROR_PIPE_CONNECTED: // a client came between the pipe's making and the wait
            ClientAlready = true;
            SetEvent(Event);
            return true;
        default:
            ClosePipe();
            return false;
        }
    }

    QString PipeName;
    PSECURITY_DESCRIPTOR Security = nullptr;
    HANDLE Event = nullptr;
    QWinEventNotifier* Notifier = nullptr;
    HANDLE Pipe = INVALID_HANDLE_VALUE; // the instance that waits for a client
    OVERLAPPED Overlapped{};
    bool ClientAlready = false;
};

InstanceServer::InstanceServer(QObject* parent) : QObject(parent), Impl(std::make_unique<Listener>())
{
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::Listen(const QString& name, bool)
{
    if (Impl->Pipe != INVALID_HANDLE_VALUE)
        return false;
    Impl->PipeName = QStringLiteral("\\\\.\\pipe\\") + name;
    if (Impl->Security == nullptr)
        Impl->Security = UserOnlyDescriptor();
    if (Impl->Event == nullptr)
        Impl->Event = CreateEventW(nullptr, TRUE, FALSE, nullptr); // manual reset, as overlapped I/O wants
    // Without the descriptor the pipe would take the default one, which lets others in.
    if (Impl->Security == nullptr || Impl->Event == nullptr || PipeExists(Impl->PipeName) ||
        !Impl->WaitForClient(true))
        return false;
    Impl->Notifier = new QWinEventNotifier(Impl->Event);
    connect(Impl->Notifier, &QWinEventNotifier::activated, this, [this] {
        ResetEvent(Impl->Event);
        DWORD transferred = 0;
        const bool connected =
            Impl->ClientAlready || GetOverlappedResult(Impl->Pipe, &Impl->Overlapped, &transferred, FALSE);
        if (!connected && GetLastError() == ERROR_IO_INCOMPLETE)
            return; // not yet
        // The next instance is made before this one is let go of, so that the pipe never ends (and
        // its name is never free for someone else) and a client arriving meanwhile finds one waiting.
        const HANDLE taken = Impl->Pipe;
        Impl->Pipe = INVALID_HANDLE_VALUE;
        Impl->WaitForClient(false);
        if (!connected) { // a client that left before it was taken
            CloseHandle(taken);
            return;
        }
        auto* socket = new QLocalSocket(this);
        socket->setSocketDescriptor(reinterpret_cast<qintptr>(taken));
        emit Connected(socket);
    });
    return true;
}
