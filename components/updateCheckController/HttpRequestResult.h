#pragma once

#include <QByteArray>
#include <QMetaType>

// How one updater request ended: the reply body and Qt's network error code (0: no error).
struct HttpRequestResult
{
    QByteArray body;
    int networkError = 0;
};

Q_DECLARE_METATYPE(HttpRequestResult)
