#pragma once

#include "storage-helper/BusConnection.h"
#include "storage-helper/KeyAgreement.h"

#include <memory>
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

    // Opening takes three answers: the bus's to Hello, the service's to a property read and its answer to
    // OpenSession, each call sent once the one before is answered. start() connects and makes the key
    // pair of the agreement while Hello is on its way; each advance() waits for the answer due and sends
    // the next call, so that the caller can do work of its own while the service answers; open() takes
    // the steps that are left. Each is false once anything failed; a failed connection fails every
    // later call.
    bool start();
    bool advance();
    bool open();

    // Creates the item with these attributes and label in the default collection, or replaces the
    // secret of the one that has them. True only when the Secret Service stored it.
    bool replace(const std::string &service, const std::string &account, const std::string &label,
                 const std::string &secret);

    // Reads the secret of the first item with these attributes in the default collection. False for any
    // failure, no such item and a locked one included.
    bool read(const std::string &service, const std::string &account, std::string &secret);

    // Closes the session; the connection stays for another session. The service is told without waiting
    // for its answer: it handles the call before it notices that the connection is gone.
    void close();

private:
    enum class Stage {
        none,       // not connected
        greeting,   // Hello sent
        probing,    // the property read sent
        connected,  // ready for OpenSession
        requesting, // OpenSession sent
        open,
        failed,
    };

    bool request();
    bool fail();

    BusConnection m_bus;
    Stage m_stage = Stage::none;
    std::uint32_t m_due = 0;                 // the serial of the call whose answer is due
    std::unique_ptr<KeyAgreement> m_ours;    // our half of the key agreement under way
    std::string m_session;                   // the session's object path
    unsigned char m_key[16] {};              // the session's AES key
};
