#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <string>
#include <string_view>

// One side of the Diffie-Hellman agreement that opens an encrypted Secret Service session
// ("dh-ietf1024"): the 1024-bit MODP prime of RFC 2409 (group 2) with generator 2, and a private
// exponent of 1023 bits drawn from the kernel, as OpenSSL draws one for a group given without its
// subgroup order. Every exponentiation with the private exponent is constant-time.
class KeyAgreement
{
public:
    // Bytes of the prime, and so of the shared secret.
    static constexpr std::size_t size = 128;

    KeyAgreement();
    ~KeyAgreement();
    KeyAgreement(const KeyAgreement &) = delete;
    KeyAgreement &operator=(const KeyAgreement &) = delete;

    // Draws the private exponent and computes the public key; false when either fails.
    bool make();

    // The public key as a big-endian number without leading zero bytes; empty before make().
    std::string publicKey() const;

    // The secret shared with the holder of `peer`, as a big-endian number as long as the prime with its
    // leading zero bytes: the Secret Service derives the session key from exactly these bytes. A peer
    // key outside 2 .. p-2 is refused: it would give a secret that any listener knows.
    bool shared(std::string_view peer, unsigned char (&secret)[size]) const;

private:
    BIGNUM *m_prime = nullptr;
    BIGNUM *m_exponent = nullptr;
    BIGNUM *m_publicKey = nullptr;
};

// `size` bytes from the kernel's random source; false when it fails.
bool randomBytes(unsigned char *out, std::size_t size);
