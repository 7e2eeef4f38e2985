#pragma once

#include "storage-helper/BusConnection.h"

#include <string>

// Reads or writes one item of the Secret Service without asking the user, over a bus connection and an
// encrypted session of its own ("dh-ietf1024-sha256-aes128-cbc-pkcs7": 1024-bit MODP Diffie-Hellman,
// HKDF-SHA256, AES-128-CBC): Hello and OpenSession, then CreateItem for a write or SearchItems and
// GetSecret for a read, then Session.Close. It never prompts: a locked or missing default collection,
// a missing item or any other failure is simply an operation that did not happen, and the caller takes
// a road that can tell the cases apart.
class SecretServiceSession
{
public:
    SecretServiceSession();
    ~SecretServiceSession();
    SecretServiceSession(const SecretServiceSession &) = delete;
    SecretServiceSession &operator=(const SecretServiceSession &) = delete;

    // Connects to the session bus, when not yet done, and opens a session with a key agreement of its
    // own; false when either fails. A failed connection fails every later call. May run on another
    // thread, before any other call.
    bool open();

    // Creates the item with these attributes and label in the default collection, or replaces the
    // secret of the one that has them. True only when the Secret Service stored it.
    bool replace(const std::string &service, const std::string &account, const std::string &label,
                 const std::string &secret);

    // Reads the secret of the first item with these attributes in the default collection. False for any
    // failure, no such item and a locked one included.
    bool read(const std::string &service, const std::string &account, std::string &secret);

    // Closes the session, waiting for the service to have forgotten its key; the connection stays for
    // another session.
    void close();

private:
    BusConnection m_bus;
    bool m_connected = false; // the connection was tried
    std::string m_session;      // the session's object path
    unsigned char m_key[16] {}; // the session's AES key
    bool m_open = false;
};
