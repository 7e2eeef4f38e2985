// The session's key agreement: the secret it computes is the one OpenSSL's own Diffie-Hellman derives
// for the other side, leading zero bytes and all, and a peer key outside the group is refused.

#include "storage-helper/KeyAgreement.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/dh.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

struct Free
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
    void operator()(EVP_PKEY_CTX *context) const { EVP_PKEY_CTX_free(context); }
    void operator()(BIGNUM *number) const { BN_free(number); }
    void operator()(OSSL_PARAM_BLD *builder) const { OSSL_PARAM_BLD_free(builder); }
    void operator()(OSSL_PARAM *params) const { OSSL_PARAM_free(params); }
};
template<typename T>
using Owned = std::unique_ptr<T, Free>;

std::string bytesOf(const BIGNUM *number)
{
    std::string bytes(std::size_t(BN_num_bytes(number)), '\0');
    BN_bn2bin(number, reinterpret_cast<unsigned char *>(bytes.data()));
    return bytes;
}

// A DH key of OpenSSL's own in the same group; with `publicKey`, only that public key.
Owned<EVP_PKEY> openSslKey(const std::string &publicKey = {})
{
    Owned<BIGNUM> p(BN_get_rfc2409_prime_1024(nullptr));
    Owned<BIGNUM> g(BN_new());
    BN_set_word(g.get(), 2);
    Owned<BIGNUM> y(publicKey.empty() ? nullptr
                                      : BN_bin2bn(reinterpret_cast<const unsigned char *>(publicKey.data()),
                                                  int(publicKey.size()), nullptr));
    Owned<OSSL_PARAM_BLD> builder(OSSL_PARAM_BLD_new());
    OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_FFC_P, p.get());
    OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_FFC_G, g.get());
    if (y)
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, y.get());
    Owned<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(builder.get()));
    Owned<EVP_PKEY_CTX> context(EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr));
    EVP_PKEY *key = nullptr;
    EVP_PKEY_fromdata_init(context.get());
    EVP_PKEY_fromdata(context.get(), &key, y ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEY_PARAMETERS, params.get());
    if (y)
        return Owned<EVP_PKEY>(key);
    Owned<EVP_PKEY> group(key);
    Owned<EVP_PKEY_CTX> generating(EVP_PKEY_CTX_new_from_pkey(nullptr, group.get(), nullptr));
    EVP_PKEY *pair = nullptr;
    EVP_PKEY_keygen_init(generating.get());
    EVP_PKEY_generate(generating.get(), &pair);
    return Owned<EVP_PKEY>(pair);
}

} // namespace

TEST(KeyAgreementTest, itsSecretIsTheOneOpenSslDerivesOnTheOtherSide)
{
    // A secret that starts with a zero byte comes about once in 256 agreements; 2,000 make missing one
    // all but impossible, and the padded length is what the service hashes.
    int leadingZeros = 0;
    for (int i = 0; i < 2000; ++i) {
        KeyAgreement ours;
        ASSERT_TRUE(ours.make());
        Owned<EVP_PKEY> theirs = openSslKey();
        ASSERT_TRUE(theirs);
        BIGNUM *theirPublic = nullptr;
        ASSERT_TRUE(EVP_PKEY_get_bn_param(theirs.get(), OSSL_PKEY_PARAM_PUB_KEY, &theirPublic));
        const std::string theirKey = bytesOf(theirPublic);
        BN_free(theirPublic);

        unsigned char secret[KeyAgreement::size];
        ASSERT_TRUE(ours.shared(theirKey, secret)) << i;

        Owned<EVP_PKEY> ourPublic = openSslKey(ours.publicKey());
        Owned<EVP_PKEY_CTX> deriving(EVP_PKEY_CTX_new_from_pkey(nullptr, theirs.get(), nullptr));
        unsigned char expected[KeyAgreement::size];
        std::size_t length = sizeof expected;
        ASSERT_TRUE(ourPublic && deriving && EVP_PKEY_derive_init(deriving.get()) > 0
                    && EVP_PKEY_CTX_set_dh_pad(deriving.get(), 1) > 0
                    && EVP_PKEY_derive_set_peer(deriving.get(), ourPublic.get()) > 0
                    && EVP_PKEY_derive(deriving.get(), expected, &length) > 0);
        ASSERT_EQ(length, sizeof expected);
        ASSERT_EQ(std::memcmp(secret, expected, sizeof secret), 0) << "agreement " << i;
        leadingZeros += secret[0] == 0;
    }
    EXPECT_GT(leadingZeros, 0);
}

TEST(KeyAgreementTest, aPeerKeyOutsideTheGroupIsRefused)
{
    KeyAgreement ours;
    ASSERT_TRUE(ours.make());
    Owned<BIGNUM> p(BN_get_rfc2409_prime_1024(nullptr));
    const auto offset = [&](int by) {
        Owned<BIGNUM> n(BN_dup(p.get()));
        if (by < 0)
            BN_sub_word(n.get(), static_cast<BN_ULONG>(-by));
        else
            BN_add_word(n.get(), static_cast<BN_ULONG>(by));
        return bytesOf(n.get());
    };
    const struct Case {
        const char *name;
        std::string key;
        bool accepted;
    } cases[] = {
        {"empty", "", false},
        {"0", std::string(1, '\0'), false},
        {"1", std::string(1, '\1'), false},
        {"1 with leading zeros", std::string(127, '\0') + '\1', false},
        {"2", std::string(1, '\2'), true},
        {"p-2", offset(-2), true},
        {"p-1", offset(-1), false},
        {"p", offset(0), false},
        {"p+1", offset(1), false},
        {"longer than the prime", std::string(1, '\1') + std::string(128, '\0'), false},
    };
    for (const Case &c : cases) {
        unsigned char secret[KeyAgreement::size];
        EXPECT_EQ(ours.shared(c.key, secret), c.accepted) << c.name;
    }
    KeyAgreement unmade;
    unsigned char secret[KeyAgreement::size];
    EXPECT_FALSE(unmade.shared(ours.publicKey(), secret));
    EXPECT_TRUE(unmade.publicKey().empty());
}
