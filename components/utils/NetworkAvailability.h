#pragma once

#include <QString>

// Whether this computer has a network on which the server could answer: the server is on this
// computer itself, or some interface other than the loopback is up with an address. When it has
// one and the server still does not answer, the server is the one away.
namespace NetworkAvailability {

bool isNetworkUp(const QString &serverUrl);

} // namespace NetworkAvailability
