#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

// A key and a self-signed certificate for one host name, made by the openssl tool, for loopback https
// servers in tests. The certificate carries the name as its common name and as its one alternative
// name, and may stand as its own authority for a client that is told to trust it.
struct TestCertificate
{
    QSslCertificate certificate;
    QSslKey key;

    // Throws std::runtime_error when openssl cannot make one.
    static TestCertificate make(const QString &host);
    // A server configuration that presents this certificate.
    QSslConfiguration serverConfiguration() const;
    // A client configuration that trusts this certificate and nothing else.
    QSslConfiguration trustingConfiguration() const;
};
