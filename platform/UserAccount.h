// The account the program runs as, on Windows: whom a task registered "for this user" must name.
#pragma once

#include <QString>
#include <optional>

struct UserAccount
{
    QString Sid;  // the security identifier as text, "S-1-5-21-…"
    QString Name; // "DOMAIN\user", or the identifier when the name cannot be looked up
};

// Read from the process's own access token, never from the environment (USERNAME is whatever the
// starter put there). Empty, with why set, when the token cannot be read. Windows only.
std::optional<UserAccount> CurrentUserAccount(QString& why);
