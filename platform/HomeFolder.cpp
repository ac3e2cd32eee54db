// The home folder from the environment or the password database.
#include "platform/HomeFolder.h"

#ifdef Q_OS_UNIX
#include <QStringDecoder>
#include <pwd.h>
#include <unistd.h>
#endif

// Takes the home folder's bytes from HOME, else from the effective user's password entry, and
// test-decodes them; the first failure returns its sentence.
QString SettleHomeFolder()
{
#ifdef Q_OS_UNIX
    QByteArray home = qgetenv("HOME");
    if (home.isEmpty()) {
        const passwd* account = ::getpwuid(::geteuid());
        if (account == nullptr || account->pw_dir == nullptr || account->pw_dir[0] == '\0')
            return QStringLiteral("No home folder: HOME is not set and the account has none.");
        home = account->pw_dir;
        // Later readers of HOME in this process now get the same folder.
        qputenv("HOME", home);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Converting to QString runs the decoder, so hasError() means something only afterwards.
    const QString name = utf8(home);
    if (utf8.hasError())
        return QStringLiteral("The home folder %1 is named with bytes that are not UTF-8 text: its files "
                              "could not be written under their own names.")
            .arg(name);
#endif
    return {};
}
