#include "components/remoteUpdatesPollController/RemoteChangesDetectionController.h"

RemoteChangesDetectionController::RemoteChangesDetectionController(int, QObject *parent)
    : QObject(parent)
{
}
