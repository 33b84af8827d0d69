/*
 * Decides whether a downloaded package may be installed and whether a URL may be downloaded from.
 * verify() is the core: it parses the key, decodes the signature, then checks the file's bytes,
 * and each failed step leaves through refuse(), which logs the reason and yields false.
 * writeBeside() and verifyBeside() agree on the file name through signaturePathOf(), so a
 * signature stored after a download can be checked later from disk. No state is kept between
 * calls.
 */
#include "components/upgradeManager/UpdatePackageSignature.h"

#include "common/utils/Obfuscator.h"

#include <easylogging++.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QFile>
#include <QHostAddress>
#include <QSaveFile>
#include <QUrl>

#include <memory>

namespace {

constexpr int kEd25519SignatureSize = 64;

bool refuse(const QString &packagePath, const char *reason)
{
    LOG(ERROR) << "Refusing upgrade package " << Obfuscator::filePath(packagePath.toStdString()) << ": " << reason;
    return false;
}

std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY *)> readPublicKey(const QString &pem)
{
    QByteArray text = pem.trimmed().toUtf8();
    // A bare Base64 key body, as the brand's other keys are given.
    if (!text.isEmpty() && !text.startsWith("-----BEGIN"))
        text = "-----BEGIN PUBLIC KEY-----\n" + text + "\n-----END PUBLIC KEY-----\n";
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY *)> key(nullptr, EVP_PKEY_free);
    if (text.isEmpty())
        return key;
    // The BIO reads straight from text without copying it, so text must stay alive and unchanged
    // until BIO_free().
    BIO *memory = BIO_new_mem_buf(text.constData(), text.size());
    if (!memory)
        return key;
    key.reset(PEM_read_bio_PUBKEY(memory, nullptr, nullptr, nullptr));
    BIO_free(memory);
    return key;
}

} // namespace

namespace UpdatePackageSignature {

QString signaturePathOf(const QString &packagePath)
{
    return packagePath + QStringLiteral(".sig");
}

bool verify(const QString &packagePath, const QByteArray &signatureBase64, const QString &publicKeyPem)
{
    const auto key = readPublicKey(publicKeyPem);
    // A key of another type may parse well and is turned away here, since the 64-byte length and
    // the one-shot check below are those of Ed25519.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        return refuse(packagePath, "the brand carries no Ed25519 update key");
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(signatureBase64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (signatureBase64.trimmed().isEmpty() || !decoded || decoded.decoded.size() != kEd25519SignatureSize)
        return refuse(packagePath, "no readable signature");

    QFile file(packagePath);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(packagePath, "the package cannot be read");
    // Ed25519 reads the message whole: map the file rather than copy it.
    const qint64 size = file.size();
    // Mapping zero bytes fails, so an empty file is not mapped and is later passed as a valid
    // pointer with length 0.
    const uchar *bytes = size > 0 ? file.map(0, size) : nullptr;
    static const uchar empty = 0;
    if (size > 0 && !bytes)
        return refuse(packagePath, "the package cannot be read");

    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, hence the null type, and EVP_DigestVerify() gets the whole
    // message in one call. It returns 0 or a negative value on failure, so only exactly 1 counts.
    const bool verified =
        context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1
        && EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(decoded.decoded.constData()),
                            size_t(decoded.decoded.size()), bytes ? bytes : &empty, size_t(size))
               == 1;
    if (bytes)
        file.unmap(const_cast<uchar *>(bytes));
    if (!verified)
        return refuse(packagePath, "its signature does not verify with the brand's key");
    LOG(INFO) << "Upgrade package signature verified";
    return true;
}

bool verifyBeside(const QString &packagePath, const QString &publicKeyPem)
{
    QFile signature(signaturePathOf(packagePath));
    if (!signature.open(QIODevice::ReadOnly))
        return refuse(packagePath, "no signature beside it");
    // A signature is 88 Base64 characters: more is no signature.
    return verify(packagePath, signature.read(4096), publicKeyPem);
}

bool writeBeside(const QString &packagePath, const QByteArray &signatureBase64)
{
    // QSaveFile writes to a temporary file and commit() renames it, so a failed write leaves an
    // earlier signature as it was.
    QSaveFile file(signaturePathOf(packagePath));
    return file.open(QIODevice::WriteOnly) && file.write(signatureBase64) == signatureBase64.size() && file.commit();
}

bool isAcceptedDownloadUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    if (parsed.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(parsed.host());
    return !address.isNull() && address.isLoopback();
}

} // namespace UpdatePackageSignature
