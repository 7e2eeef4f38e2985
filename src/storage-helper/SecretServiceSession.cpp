#include "storage-helper/SecretServiceSession.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/dh.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr const char *serviceName = "org.freedesktop.secrets";
constexpr const char *algorithm = "dh-ietf1024-sha256-aes128-cbc-pkcs7";
constexpr std::size_t primeBytes = 128;

template<auto Free>
struct Deleter {
    template<typename T>
    void operator()(T *p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using Number = std::unique_ptr<BIGNUM, Deleter<BN_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM_free>>;

// The group of the session: the 1024-bit MODP prime of RFC 2409 (group 2), generator 2; with `publicKey`
// a peer's key in it.
Key groupKey(const unsigned char *publicKey = nullptr, std::size_t publicLength = 0)
{
    Number p(BN_get_rfc2409_prime_1024(nullptr));
    Number g(BN_new());
    Number y(publicKey ? BN_bin2bn(publicKey, int(publicLength), nullptr) : nullptr);
    ParamBuilder builder(OSSL_PARAM_BLD_new());
    if (!p || !g || !builder || !BN_set_word(g.get(), 2) || (publicKey && !y)
        || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_FFC_P, p.get())
        || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_FFC_G, g.get())
        || (y && !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, y.get())))
        return nullptr;
    Params params(OSSL_PARAM_BLD_to_param(builder.get()));
    KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr));
    EVP_PKEY *key = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0
        || EVP_PKEY_fromdata(context.get(), &key, y ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEY_PARAMETERS, params.get()) <= 0)
        return nullptr;
    return Key(key);
}

Key generateKey()
{
    Key group = groupKey();
    if (!group)
        return nullptr;
    KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, group.get(), nullptr));
    EVP_PKEY *key = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) <= 0 || EVP_PKEY_generate(context.get(), &key) <= 0)
        return nullptr;
    return Key(key);
}

// The shared secret as a big-endian number as long as the prime, with its leading zero bytes: the
// Secret Service derives its key from exactly these 128 bytes.
bool sharedSecret(EVP_PKEY *ours, const unsigned char *peer, std::size_t peerLength, unsigned char (&secret)[primeBytes])
{
    Key peerKey = groupKey(peer, peerLength);
    if (!peerKey)
        return false;
    KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, ours, nullptr));
    std::size_t length = sizeof secret;
    return context && EVP_PKEY_derive_init(context.get()) > 0 && EVP_PKEY_CTX_set_dh_pad(context.get(), 1) > 0
           && EVP_PKEY_derive_set_peer(context.get(), peerKey.get()) > 0
           && EVP_PKEY_derive(context.get(), secret, &length) > 0 && length == sizeof secret;
}

// HKDF-SHA256 with neither salt nor info, to the 16 bytes of an AES-128 key.
bool deriveKey(const unsigned char (&secret)[primeBytes], unsigned char (&key)[16])
{
    EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    EVP_KDF_CTX *context = kdf ? EVP_KDF_CTX_new(kdf) : nullptr;
    EVP_KDF_free(kdf);
    if (!context)
        return false;
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<unsigned char *>(secret), sizeof secret),
        OSSL_PARAM_construct_end()};
    const bool done = EVP_KDF_derive(context, key, sizeof key, params) > 0;
    EVP_KDF_CTX_free(context);
    return done;
}

bool decrypt(const unsigned char (&key)[16], std::string_view iv, std::string_view cipher, std::string &plain)
{
    if (iv.size() != 16 || cipher.empty() || cipher.size() % 16 != 0 || cipher.size() > std::size_t(INT32_MAX))
        return false;
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    if (!context)
        return false;
    plain.resize(cipher.size());
    auto *out = reinterpret_cast<unsigned char *>(plain.data());
    int written = 0, last = 0;
    // The final block's padding is checked and removed.
    const bool done = EVP_DecryptInit_ex2(context, EVP_aes_128_cbc(), key,
                                          reinterpret_cast<const unsigned char *>(iv.data()), nullptr) > 0
                      && EVP_DecryptUpdate(context, out, &written, reinterpret_cast<const unsigned char *>(cipher.data()),
                                           int(cipher.size())) > 0
                      && EVP_DecryptFinal_ex(context, out + written, &last) > 0;
    EVP_CIPHER_CTX_free(context);
    if (!done)
        OPENSSL_cleanse(plain.data(), plain.size());
    plain.resize(done ? std::size_t(written + last) : 0);
    return done;
}

bool encrypt(const unsigned char (&key)[16], const unsigned char (&iv)[16], const std::string &plain,
             std::vector<unsigned char> &cipher)
{
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    if (!context)
        return false;
    cipher.resize(plain.size() + 16);
    int written = 0, last = 0;
    const bool done = EVP_EncryptInit_ex2(context, EVP_aes_128_cbc(), key, iv, nullptr) > 0
                      && EVP_EncryptUpdate(context, cipher.data(), &written,
                                           reinterpret_cast<const unsigned char *>(plain.data()), int(plain.size())) > 0
                      && EVP_EncryptFinal_ex(context, cipher.data() + written, &last) > 0;
    EVP_CIPHER_CTX_free(context);
    cipher.resize(done ? std::size_t(written + last) : 0);
    return done;
}

// The one answer this call may have: a return whose body has `signature`; absent otherwise.
std::optional<BusWire::Message> returned(BusConnection &bus, std::uint32_t serial, std::string_view signature)
{
    std::optional<BusWire::Message> answer = bus.answer(serial);
    if (!answer || answer->type != BusWire::Type::methodReturn || answer->signature != signature)
        return std::nullopt;
    return answer;
}

// The item's attributes as an a{ss}.
void appendAttributes(BusWire::Call &call, const std::string &service, const std::string &account)
{
    const BusWire::Call::ArrayMark attributes = call.beginArray(8);
    for (const auto &[name, value] : {std::pair{"service", &service}, std::pair{"account", &account}}) {
        call.beginStruct();
        call.appendString(name);
        call.appendString(*value);
    }
    call.endArray(attributes);
}

BusWire::Call serviceCall(std::uint32_t serial, std::string_view path, std::string_view interface,
                          std::string_view member)
{
    return BusWire::Call(serial, serviceName, path, interface, member);
}

} // namespace

SecretServiceSession::SecretServiceSession() = default;

SecretServiceSession::~SecretServiceSession()
{
    close();
}

void SecretServiceSession::close()
{
    OPENSSL_cleanse(m_key, sizeof m_key);
    if (!m_open)
        return;
    m_open = false;
    // The service forgets the session's key now rather than when it notices the connection gone.
    const std::uint32_t serial = m_bus.nextSerial();
    if (m_bus.send(serviceCall(serial, m_session, "org.freedesktop.Secret.Session", "Close").finish("")))
        m_bus.answer(serial);
}

bool SecretServiceSession::open()
{
    if (m_open)
        return true;
    // A connection that failed is not tried again; one whose session was closed opens another.
    if (m_connected && !m_bus.isOpen())
        return false;

    Key ours = generateKey();
    Number y;
    BIGNUM *publicNumber = nullptr;
    if (!ours || !EVP_PKEY_get_bn_param(ours.get(), OSSL_PKEY_PARAM_PUB_KEY, &publicNumber))
        return false;
    y.reset(publicNumber);
    unsigned char publicKey[primeBytes];
    if (BN_num_bytes(y.get()) > int(primeBytes))
        return false;
    const int publicLength = BN_bn2bin(y.get(), publicKey);

    // gnome-keyring records a caller from an idle callback after its first message, while method calls
    // are dispatched at a higher priority: an OpenSession that is the caller's very first message can be
    // handled before that record exists, and the daemon then aborts. A property read needs no record and
    // is answered first, as the bus libraries' own first call is.
    if (!m_connected) {
        const std::uint32_t probe = m_bus.nextSerial();
        BusWire::Call collections = serviceCall(probe, "/org/freedesktop/secrets", "org.freedesktop.DBus.Properties", "Get");
        collections.appendString("org.freedesktop.Secret.Service");
        collections.appendString("Collections");
        const bool opened = m_bus.open(collections.finish("ss"));
        m_connected = true;
        if (!opened || !m_bus.answer(probe))
            return false;
    }
    const std::uint32_t serial = m_bus.nextSerial();
    BusWire::Call request = serviceCall(serial, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                                        "OpenSession");
    request.appendString(algorithm);
    request.appendSignature("ay");
    request.appendBytes(publicKey, std::size_t(publicLength));
    if (!m_bus.send(request.finish("sv")))
        return false;
    const std::optional<BusWire::Message> reply = returned(m_bus, serial, "vo");
    if (!reply)
        return false;
    BusWire::Reader reader(reply->body, reply->bigEndian);
    const std::optional<std::string_view> outputSignature = reader.signature();
    if (outputSignature != "ay")
        return false;
    const std::optional<std::string_view> peer = reader.bytes();
    const std::optional<std::string_view> session = reader.string();
    if (!peer || peer->empty() || peer->size() > primeBytes || !session || !reader.atEnd()
        || !BusWire::validObjectPath(*session) || *session == "/")
        return false;

    unsigned char secret[primeBytes];
    const bool derived = sharedSecret(ours.get(), reinterpret_cast<const unsigned char *>(peer->data()), peer->size(),
                                      secret)
                         && deriveKey(secret, m_key);
    OPENSSL_cleanse(secret, sizeof secret);
    if (!derived)
        return false;
    m_session = *session;
    m_open = true;
    return true;
}

bool SecretServiceSession::replace(const std::string &service, const std::string &account, const std::string &label,
                                  const std::string &secret)
{
    if (!open())
        return false;
    unsigned char iv[16];
    std::vector<unsigned char> cipher;
    if (RAND_bytes(iv, sizeof iv) <= 0 || !encrypt(m_key, iv, secret, cipher))
        return false;

    // CreateItem(a{sv} properties, (oayays) secret, b replace)
    const std::uint32_t serial = m_bus.nextSerial();
    BusWire::Call request = serviceCall(serial, "/org/freedesktop/secrets/aliases/default",
                                        "org.freedesktop.Secret.Collection", "CreateItem");
    const BusWire::Call::ArrayMark properties = request.beginArray(8);
    request.beginStruct();
    request.appendString("org.freedesktop.Secret.Item.Label");
    request.appendSignature("s");
    request.appendString(label);
    request.beginStruct();
    request.appendString("org.freedesktop.Secret.Item.Attributes");
    request.appendSignature("a{ss}");
    appendAttributes(request, service, account);
    request.endArray(properties);
    request.beginStruct();
    request.appendObjectPath(m_session);
    request.appendBytes(iv, sizeof iv);
    request.appendBytes(cipher.data(), cipher.size());
    request.appendString("text/plain");
    request.appendBool(true);
    if (!m_bus.send(request.finish("a{sv}(oayays)b")))
        return false;

    const std::optional<BusWire::Message> reply = returned(m_bus, serial, "oo");
    if (!reply)
        return false;
    BusWire::Reader reader(reply->body, reply->bigEndian);
    const std::optional<std::string_view> item = reader.string();
    const std::optional<std::string_view> prompt = reader.string();
    if (!item || !prompt || !reader.atEnd() || !BusWire::validObjectPath(*prompt))
        return false;
    if (*prompt == "/")
        return true;
    // A service that wants to ask first gets no answer from us: the prompt is dismissed unseen.
    const std::uint32_t dismiss = m_bus.nextSerial();
    if (m_bus.send(serviceCall(dismiss, *prompt, "org.freedesktop.Secret.Prompt", "Dismiss").finish("")))
        m_bus.answer(dismiss);
    return false;
}

bool SecretServiceSession::read(const std::string &service, const std::string &account, std::string &secret)
{
    if (!open())
        return false;
    // SearchItems(a{ss} attributes) -> ao
    const std::uint32_t search = m_bus.nextSerial();
    BusWire::Call request = serviceCall(search, "/org/freedesktop/secrets/aliases/default",
                                        "org.freedesktop.Secret.Collection", "SearchItems");
    appendAttributes(request, service, account);
    if (!m_bus.send(request.finish("a{ss}")))
        return false;
    const std::optional<BusWire::Message> found = returned(m_bus, search, "ao");
    if (!found)
        return false;
    BusWire::Reader paths(found->body, found->bigEndian);
    const std::optional<std::uint32_t> length = paths.uint32();
    const std::optional<std::string_view> item = length && *length > 0 ? paths.string() : std::nullopt;
    if (!item || paths.position() > 4 + std::size_t(*length) || !BusWire::validObjectPath(*item) || *item == "/")
        return false;

    // GetSecret(o session) -> (oayays)
    const std::uint32_t get = m_bus.nextSerial();
    BusWire::Call call = serviceCall(get, *item, "org.freedesktop.Secret.Item", "GetSecret");
    call.appendObjectPath(m_session);
    if (!m_bus.send(call.finish("o")))
        return false;
    const std::optional<BusWire::Message> answer = returned(m_bus, get, "(oayays)");
    if (!answer)
        return false;
    BusWire::Reader value(answer->body, answer->bigEndian);
    const bool read = value.beginStruct() && value.string();
    const std::optional<std::string_view> iv = read ? value.bytes() : std::nullopt;
    const std::optional<std::string_view> cipher = iv ? value.bytes() : std::nullopt;
    return cipher && value.string() && value.atEnd() && decrypt(m_key, *iv, *cipher, secret);
}
