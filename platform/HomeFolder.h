// The home folder every other folder of the program hangs from, settled before anything reads it.
#pragma once

#include <QString>

// Makes sure the home folder can be used, and answers why it cannot (empty when it can). Without
// HOME (a service started with no environment) the account's home folder from the password
// database is used, never the root of the file system; a home folder whose name holds bytes that are
// not text in the system's encoding (UTF-8) would be written as another name, so it is refused.
// Does nothing on Windows, where the system names the folders.
QString SettleHomeFolder();
