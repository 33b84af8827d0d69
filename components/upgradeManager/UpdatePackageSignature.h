#pragma once

#include <QByteArray>
#include <QString>

// An update package runs code as the user: it is taken only when a detached Ed25519 signature over
// the whole file verifies against the public key the brand carries. The signature travels in the
// update answer and is kept beside the package in "<package>.sig" (Base64 text).
namespace UpdatePackageSignature {

QString signaturePathOf(const QString &packagePath);

// True when the Base64 signature verifies over the file's bytes with the PEM public key; every
// refusal is logged with its reason.
bool verify(const QString &packagePath, const QByteArray &signatureBase64, const QString &publicKeyPem);

// verify() with the signature read from the file beside the package.
bool verifyBeside(const QString &packagePath, const QString &publicKeyPem);

// Writes the signature beside the package; false when that fails.
bool writeBeside(const QString &packagePath, const QByteArray &signatureBase64);

// Download URLs: https, or http on a loopback address (the test server).
bool isAcceptedDownloadUrl(const QString &url);

} // namespace UpdatePackageSignature
