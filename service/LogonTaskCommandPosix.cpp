// The log-on task options where there is no Task Scheduler: the systemd user unit does that work.
#include "service/LogonTask.h"
#include "service/PauseFileService.h"

#include "platform/StandardDescriptors.h"

int RunLogonTaskCommand(LogonTaskAction, const QString&, const QString&, const QString&)
{
    WriteStandardError(
        QStringLiteral("kalvora-pausefile: --install-task and --remove-task are for Windows' Task "
                       "Scheduler; here the systemd user unit starts the service at log-on: "
                       "systemctl --user enable --now kalvora-pausefile\n"));
    return ServiceCannotStart;
}
