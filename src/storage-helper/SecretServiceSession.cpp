#include "storage-helper/SecretServiceSession.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <optional>
#include <string_view>

namespace {

constexpr const char *serviceName = "org.freedesktop.secrets";
constexpr const char *algorithm = "dh-ietf1024-sha256-aes128-cbc-pkcs7";
constexpr std::size_t primeBytes = KeyAgreement::size;

// The session's algorithms, fetched once: a first fetch costs a search of the provider's tables.
EVP_KDF *hkdf()
{
    static EVP_KDF *const kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    return kdf;
}

const EVP_CIPHER *aes128Cbc()
{
    static EVP_CIPHER *const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    return cipher;
}

// HKDF-SHA256 with neither salt nor info, to the 16 bytes of an AES-128 key.
bool deriveKey(const unsigned char (&secret)[primeBytes], unsigned char (&key)[16])
{
    EVP_KDF_CTX *context = hkdf() ? EVP_KDF_CTX_new(hkdf()) : nullptr;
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
    const bool done = EVP_DecryptInit_ex2(context, aes128Cbc(), key,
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

// The length of `plain` encrypted: padded to whole blocks, with at least one byte of padding.
std::size_t encryptedSize(std::size_t plain)
{
    return (plain / 16 + 1) * 16;
}

// Encrypts `plain` into the encryptedSize(plain.size()) bytes at `cipher`.
bool encrypt(const unsigned char (&key)[16], const unsigned char (&iv)[16], std::string_view plain,
             unsigned char *cipher)
{
    if (plain.size() > std::size_t(INT32_MAX) - 16)
        return false;
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    if (!context)
        return false;
    int written = 0, last = 0;
    const bool done = EVP_EncryptInit_ex2(context, aes128Cbc(), key, iv, nullptr) > 0
                      && EVP_EncryptUpdate(context, cipher, &written, reinterpret_cast<const unsigned char *>(plain.data()),
                                           int(plain.size())) > 0
                      && EVP_EncryptFinal_ex(context, cipher + written, &last) > 0;
    EVP_CIPHER_CTX_free(context);
    return done && std::size_t(written + last) == encryptedSize(plain.size());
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

bool SecretServiceSession::fail()
{
    m_stage = Stage::failed;
    m_ours.reset();
    return false;
}

void SecretServiceSession::close()
{
    OPENSSL_cleanse(m_key, sizeof m_key);
    if (m_stage != Stage::open)
        return;
    // The service forgets the session's key now rather than when it notices the connection gone.
    const std::uint32_t serial = m_bus.nextSerial();
    m_stage = m_bus.send(serviceCall(serial, m_session, "org.freedesktop.Secret.Session", "Close").finish(""))
                  ? Stage::connected
                  : Stage::failed;
}

bool SecretServiceSession::start()
{
    if (m_stage == Stage::none) {
        if (!m_bus.open())
            return fail();
        m_stage = Stage::greeting;
    } else if (m_stage != Stage::connected) {
        return m_stage != Stage::failed;
    }
    // Made while Hello or the session's predecessor is still on its way.
    m_ours = std::make_unique<KeyAgreement>();
    if (!m_ours->make())
        return fail();
    return m_stage == Stage::greeting || request();
}

// Sends OpenSession with our public key.
bool SecretServiceSession::request()
{
    const std::string publicKey = m_ours ? m_ours->publicKey() : std::string();
    if (publicKey.empty())
        return fail();
    m_due = m_bus.nextSerial();
    BusWire::Call call = serviceCall(m_due, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession");
    call.appendString(algorithm);
    call.appendSignature("ay");
    call.appendBytes(reinterpret_cast<const unsigned char *>(publicKey.data()), publicKey.size());
    if (!m_bus.send(call.finish("sv")))
        return fail();
    m_stage = Stage::requesting;
    return true;
}

bool SecretServiceSession::advance()
{
    switch (m_stage) {
    case Stage::none:
    case Stage::connected:
        return start();
    case Stage::greeting: {
        // The session's algorithms are fetched while the bus answers.
        hkdf();
        aes128Cbc();
        // gnome-keyring records a caller from an idle callback after its first message, while method calls
        // are dispatched at a higher priority: an OpenSession that is the caller's very first message can
        // be handled before that record exists, and the daemon then aborts. A property read needs no
        // record and is answered first, as the bus libraries' own first call is; each call waits for the
        // answer to the one before.
        if (!m_bus.answer(BusConnection::helloSerial))
            return fail();
        m_due = m_bus.nextSerial();
        BusWire::Call probe = serviceCall(m_due, "/org/freedesktop/secrets", "org.freedesktop.DBus.Properties", "Get");
        probe.appendString("org.freedesktop.Secret.Service");
        probe.appendString("Collections");
        if (!m_bus.send(probe.finish("ss")))
            return fail();
        m_stage = Stage::probing;
        return true;
    }
    case Stage::probing:
        if (!m_bus.answer(m_due))
            return fail();
        return request();
    case Stage::requesting: {
        const std::optional<BusWire::Message> reply = returned(m_bus, m_due, "vo");
        if (!reply)
            return fail();
        BusWire::Reader reader(reply->body, reply->bigEndian);
        const std::optional<std::string_view> outputSignature = reader.signature();
        if (outputSignature != "ay")
            return fail();
        const std::optional<std::string_view> peer = reader.bytes();
        const std::optional<std::string_view> session = reader.string();
        if (!peer || peer->empty() || peer->size() > primeBytes || !session || !reader.atEnd()
            || !BusWire::validObjectPath(*session) || *session == "/")
            return fail();
        unsigned char secret[primeBytes];
        const bool derived = m_ours->shared(*peer, secret) && deriveKey(secret, m_key);
        OPENSSL_cleanse(secret, sizeof secret);
        m_ours.reset();
        if (!derived)
            return fail();
        m_session = *session;
        m_stage = Stage::open;
        return true;
    }
    case Stage::open:
        return true;
    case Stage::failed:
        return false;
    }
    return false;
}

bool SecretServiceSession::open()
{
    while (m_stage != Stage::open) {
        if (!advance())
            return false;
    }
    return true;
}

bool SecretServiceSession::replace(const std::string &service, const std::string &account, const std::string &label,
                                  const std::string &secret)
{
    if (!open())
        return false;
    unsigned char iv[16];
    if (!randomBytes(iv, sizeof iv))
        return false;

    // CreateItem(a{sv} properties, (oayays) secret, b replace), the secret encrypted in its place.
    const std::uint32_t serial = m_bus.nextSerial();
    BusWire::Call request = serviceCall(serial, "/org/freedesktop/secrets/aliases/default",
                                        "org.freedesktop.Secret.Collection", "CreateItem");
    const std::size_t cipherSize = encryptedSize(secret.size());
    request.reserve(cipherSize + label.size() + service.size() + account.size() + m_session.size() + 256);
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
    if (!encrypt(m_key, iv, secret, request.appendBytes(cipherSize)))
        return false;
    request.appendString("text/plain");
    request.appendBool(true);
    if (!m_bus.send(request.header("a{sv}(oayays)b"), request.body()))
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
