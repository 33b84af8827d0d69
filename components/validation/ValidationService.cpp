#include "components/validation/ValidationService.h"

ValidationService::ValidationService(int, QObject *parent)
    : QObject(parent)
{
}
