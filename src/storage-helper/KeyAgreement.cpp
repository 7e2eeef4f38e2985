#include "storage-helper/KeyAgreement.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <cerrno>
#include <memory>
#include <sys/random.h>

namespace {

struct NumberFree
{
    void operator()(BIGNUM *number) const { BN_clear_free(number); }
};
struct ContextFree
{
    void operator()(BN_CTX *context) const { BN_CTX_free(context); }
};
using Number = std::unique_ptr<BIGNUM, NumberFree>;
using NumberContext = std::unique_ptr<BN_CTX, ContextFree>;

} // namespace

bool randomBytes(unsigned char *out, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::getrandom(out, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        size -= std::size_t(n);
    }
    return true;
}

KeyAgreement::KeyAgreement()
    : m_prime(BN_get_rfc2409_prime_1024(nullptr))
{
}

KeyAgreement::~KeyAgreement()
{
    BN_free(m_prime);
    BN_clear_free(m_exponent);
    BN_free(m_publicKey);
}

bool KeyAgreement::make()
{
    unsigned char bytes[size];
    const bool drawn = randomBytes(bytes, sizeof bytes);
    // 1023 bits: the top bit clear, the next one set.
    bytes[0] = (bytes[0] & 0x7f) | 0x40;
    BN_clear_free(m_exponent);
    m_exponent = drawn ? BN_bin2bn(bytes, sizeof bytes, nullptr) : nullptr;
    OPENSSL_cleanse(bytes, sizeof bytes);
    BN_free(m_publicKey);
    m_publicKey = BN_new();
    Number generator(BN_new());
    NumberContext context(BN_CTX_new());
    return m_prime && m_exponent && m_publicKey && generator && context && BN_set_word(generator.get(), 2)
           && BN_mod_exp_mont_consttime(m_publicKey, generator.get(), m_exponent, m_prime, context.get(), nullptr);
}

std::string KeyAgreement::publicKey() const
{
    if (!m_publicKey || !m_exponent)
        return {};
    std::string key(std::size_t(BN_num_bytes(m_publicKey)), '\0');
    BN_bn2bin(m_publicKey, reinterpret_cast<unsigned char *>(key.data()));
    return key;
}

bool KeyAgreement::shared(std::string_view peer, unsigned char (&secret)[size]) const
{
    if (!m_prime || !m_exponent || peer.empty() || peer.size() > size)
        return false;
    Number theirs(BN_bin2bn(reinterpret_cast<const unsigned char *>(peer.data()), int(peer.size()), nullptr));
    Number highest(BN_dup(m_prime));
    Number result(BN_new());
    NumberContext context(BN_CTX_new());
    if (!theirs || !highest || !result || !context || !BN_sub_word(highest.get(), 1)
        || BN_cmp(theirs.get(), BN_value_one()) <= 0 || BN_cmp(theirs.get(), highest.get()) >= 0)
        return false;
    return BN_mod_exp_mont_consttime(result.get(), theirs.get(), m_exponent, m_prime, context.get(), nullptr)
           && BN_bn2binpad(result.get(), secret, int(size)) == int(size);
}
