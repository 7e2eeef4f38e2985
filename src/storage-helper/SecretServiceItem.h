#pragma once

#include "storage-helper/SecretServiceSession.h"

#include <cstdint>
#include <string>
#include <utility>

// One generic item of the Secret Service: the item with attributes "service" and "account" in the
// default collection. Every operation answers a keychain status (see KeychainStatus):
//   found 0; no item -25300; collection locked, without interaction -25308; no default collection,
//   without interaction -25315; a prompt the user dismissed -25293; no session bus, no Secret
//   Service or no libsecret -25291.
// With interaction allowed, a locked collection is unlocked (and a missing default collection made)
// through the Secret Service's own prompt.
class SecretServiceItem
{
public:
    SecretServiceItem(std::string service, std::string account);
    ~SecretServiceItem();
    SecretServiceItem(const SecretServiceItem &) = delete;
    SecretServiceItem &operator=(const SecretServiceItem &) = delete;

    // Works on the item with these attributes instead, from the next operation on.
    void setItem(std::string service, std::string account)
    {
        m_service = std::move(service);
        m_account = std::move(account);
    }

    // Whether the Secret Service may ask the user during the following operations.
    void setInteractionAllowed(bool allowed) { m_interactionAllowed = allowed; }

    // The session of a read or write that may not ask the user (SecretServiceSession), to be opened
    // step by step while the caller does other work; such an operation takes the steps left.
    SecretServiceSession &silentSession() { return m_silent; }

    // Reads the item's secret into `data`.
    std::int32_t copyData(std::string &data);
    // Replaces the secret of the existing item, or creates the item when there is none.
    std::int32_t store(const std::string &data);
    // Gives every item of these attributes the account `account` instead, leaving its content and label
    // as they are; -25300 when there is none.
    std::int32_t setAside(const std::string &account);

private:
    // Replaces the secret of the existing item; -25300 when there is none.
    std::int32_t update(const std::string &data);
    // Creates the item with this secret.
    std::int32_t add(const std::string &data);
    // Loads libsecret and connects to the Secret Service through it, opening a session.
    std::int32_t connect();
    std::int32_t open();
    std::int32_t find(void **item);
    // The items of these attributes (a GList of SecretItem, the caller's to free): the first only, or
    // all of them.
    std::int32_t search(bool all, void **items);

    std::string m_service;
    std::string m_account;
    bool m_interactionAllowed = false;
    SecretServiceSession m_silent;
    void *m_connection = nullptr; // SecretService
    void *m_collection = nullptr; // SecretCollection
};
