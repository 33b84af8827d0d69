/*
 * Serves one fixed HTML page over HTTPS with a key and certificate made anew by start(). That
 * method creates a temporary folder, writes both PEM files into it, loads them into the server and
 * hands server, thread and port to serveOnLoopback. stop() ends serving but leaves the folder,
 * which the destructor deletes afterwards. baseUrl() reads the stored port, so it is useful only
 * after a successful start.
 */
#include "tools/testserver/TlsPageServer.h"

#include "tools/testserver/LoopbackServing.h"

#include <httplib.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace testserver {

namespace {

// A key and a self-signed certificate for 127.0.0.1, written as PEM files into the folder.
bool writeCertificate(const std::string &keyPath, const std::string &certificatePath)
{
    EVP_PKEY *key = nullptr;
    EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    // Each step runs only if the one before it returned 1; on failure key can stay null, which the
    // free call at the end accepts.
    bool ok = context && EVP_PKEY_keygen_init(context) == 1 && EVP_PKEY_CTX_set_rsa_keygen_bits(context, 2048) == 1
              && EVP_PKEY_keygen(context, &key) == 1;
    EVP_PKEY_CTX_free(context);
    X509 *certificate = ok ? X509_new() : nullptr;
    if (certificate) {
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        // Valid from one hour ago, which tolerates small clock differences, until 7 * 24 * 3600 =
        // 604800 seconds from now.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 7 * 24 * 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME *name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"),
                                   -1, -1, 0);
        // Issuer equal to subject makes the certificate self-signed. The name pointer belongs to
        // the certificate and must not be freed.
        X509_set_issuer_name(certificate, name);
        // Signing comes last because the signature covers the fields set above; success returns
        // the signature's length, hence the test for > 0.
        ok = X509_sign(certificate, key, EVP_sha256()) > 0;
    }
    if (ok) {
        FILE *keyFile = std::fopen(keyPath.c_str(), "w");
        FILE *certificateFile = std::fopen(certificatePath.c_str(), "w");
        ok = keyFile && certificateFile
             && PEM_write_PrivateKey(keyFile, key, nullptr, nullptr, 0, nullptr, nullptr) == 1
             && PEM_write_X509(certificateFile, certificate) == 1;
        // fclose stands before "&& ok" so that the file is closed even after a failed write, and a
        // failed final flush counts as an error.
        if (keyFile)
            ok = std::fclose(keyFile) == 0 && ok;
        if (certificateFile)
            ok = std::fclose(certificateFile) == 0 && ok;
    }
    X509_free(certificate);
    EVP_PKEY_free(key);
    return ok;
}

} // namespace

TlsPageServer::TlsPageServer() = default;

TlsPageServer::~TlsPageServer()
{
    stop();
    if (!m_folder.empty())
        QDir(QString::fromStdString(m_folder)).removeRecursively();
}

bool TlsPageServer::start()
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return false;
    // Otherwise the local QTemporaryDir would delete the folder on return. From here on m_folder
    // carries that duty, also when a later step fails.
    folder.setAutoRemove(false);
    m_folder = folder.path().toStdString();
    const std::string key = m_folder + "/key.pem";
    const std::string certificate = m_folder + "/certificate.pem";
    if (!writeCertificate(key, certificate))
        return false;
    m_server = std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str());
    if (!m_server->is_valid())
        return false;
    m_server->Get(".*", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("<!DOCTYPE html><html><head><title>Secure page</title></head>"
                             "<body><p>Served with a certificate nobody trusts.</p></body></html>",
                             "text/html; charset=utf-8");
    });
    return serveOnLoopback(*m_server, m_thread, m_port);
}

void TlsPageServer::stop()
{
    stopServing(m_server.get(), m_thread);
    m_server.reset();
}

std::string TlsPageServer::baseUrl() const
{
    return "https://127.0.0.1:" + std::to_string(m_port);
}

} // namespace testserver
