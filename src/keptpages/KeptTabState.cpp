#include "keptpages/KeptTabState.h"

#include "account/Keychain.h"
#include "platform/JsonFields.h"
#include "platform/Log.h"
#include "platform/Paths.h"

#include <QFile>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

constexpr auto cookieFields = json::fields(
    json::field("name", &KeptTabState::Cookie::name),
    json::field("value", &KeptTabState::Cookie::value),
    json::field("domain", &KeptTabState::Cookie::domain),
    json::field("path", &KeptTabState::Cookie::path),
    json::field("secure", &KeptTabState::Cookie::secure),
    json::field("httpOnly", &KeptTabState::Cookie::httpOnly),
    json::field("sameSite", &KeptTabState::Cookie::sameSite));

void fromJson(const Json &j, KeptTabState::Cookie &out)
{
    json::readFields(j, out, cookieFields);
}

Json toJson(const KeptTabState::Cookie &in)
{
    return json::writeFields(in, cookieFields);
}

constexpr auto keptTabStateFields = json::fields(
    json::field("session", &KeptTabState::session),
    json::field("cookies", &KeptTabState::cookies));

void fromJson(const Json &j, KeptTabState &out)
{
    json::readFields(j, out, keptTabStateFields);
}

Json toJson(const KeptTabState &in)
{
    return json::writeFields(in, keptTabStateFields);
}

namespace {

constexpr auto keyName = "hkw.keptPages.tabStorageKey";
constexpr char magic[] = "HKT1";
constexpr int nonceSize = 12;
constexpr int tagSize = 16;

struct CipherFree
{
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

} // namespace

KeptTabStorage::KeptTabStorage(QString folder) : m_folder(std::move(folder))
{
    if (m_folder.isEmpty())
        m_folder = Paths::dataDir() + QStringLiteral("/KeptPages");
}

QCoro::Task<bool> KeptTabStorage::loadKey()
{
    const QString name = QString::fromLatin1(keyName);
    const ProtectedKeychainStore::ReadResult stored = co_await Keychain::read(name);
    if (stored.kind() == ProtectedKeychainStore::ReadResult::Kind::value) {
        const QByteArray key = QByteArray::fromBase64(stored.text().toLatin1());
        if (key.size() == 32) {
            m_key = key;
            co_return true;
        }
    }
    if (stored.kind() == ProtectedKeychainStore::ReadResult::Kind::unavailable)
        co_return false;
    QByteArray fresh(32, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(fresh.data()), 32) != 1)
        co_return false;
    const std::optional<QString> text = QString::fromLatin1(fresh.toBase64());
    const bool saved = co_await Keychain::set(text, name);
    if (!saved)
        co_return false;
    m_key = fresh;
    co_return true;
}

QString KeptTabStorage::file(const QUuid &page) const
{
    return m_folder + QLatin1Char('/') + page.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".tab");
}

QByteArray KeptTabStorage::seal(const QByteArray &key, const QByteArray &plain, const QByteArray &context)
{
    QByteArray nonce(nonceSize, '\0');
    if (key.size() != 32 || RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), nonceSize) != 1)
        return {};
    Cipher cipher(EVP_CIPHER_CTX_new());
    QByteArray out(plain.size() + 16, '\0');
    int length = 0;
    int final = 0;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *n = reinterpret_cast<const unsigned char *>(nonce.constData());
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    QByteArray tag(tagSize, '\0');
    if (!cipher || EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, k, n) != 1
        || EVP_EncryptUpdate(cipher.get(), nullptr, &length, reinterpret_cast<const unsigned char *>(context.constData()),
                             int(context.size())) != 1
        || EVP_EncryptUpdate(cipher.get(), o, &length, reinterpret_cast<const unsigned char *>(plain.constData()),
                             int(plain.size())) != 1
        || EVP_EncryptFinal_ex(cipher.get(), o + length, &final) != 1
        || EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, tagSize, tag.data()) != 1)
        return {};
    out.truncate(length + final);
    return QByteArray(magic, 4) + nonce + out + tag;
}

std::optional<QByteArray> KeptTabStorage::open(const QByteArray &key, const QByteArray &sealed, const QByteArray &context)
{
    if (key.size() != 32 || sealed.size() < 4 + nonceSize + tagSize || !sealed.startsWith(QByteArray(magic, 4)))
        return std::nullopt;
    const QByteArray nonce = sealed.mid(4, nonceSize);
    const QByteArray body = sealed.mid(4 + nonceSize, sealed.size() - 4 - nonceSize - tagSize);
    QByteArray tag = sealed.right(tagSize);
    Cipher cipher(EVP_CIPHER_CTX_new());
    QByteArray out(body.size() + 16, '\0');
    int length = 0;
    int final = 0;
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    if (!cipher
        || EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr,
                              reinterpret_cast<const unsigned char *>(key.constData()),
                              reinterpret_cast<const unsigned char *>(nonce.constData())) != 1
        || EVP_DecryptUpdate(cipher.get(), nullptr, &length, reinterpret_cast<const unsigned char *>(context.constData()),
                             int(context.size())) != 1
        || EVP_DecryptUpdate(cipher.get(), o, &length, reinterpret_cast<const unsigned char *>(body.constData()),
                             int(body.size())) != 1
        || EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) != 1
        || EVP_DecryptFinal_ex(cipher.get(), o + length, &final) != 1)
        return std::nullopt;
    out.truncate(length + final);
    return out;
}

std::optional<KeptTabState> KeptTabStorage::read(const QUuid &page) const
{
    if (!hasKey())
        return std::nullopt;
    QFile in(file(page));
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto plain = open(m_key, in.readAll(), page.toByteArray(QUuid::WithoutBraces));
    if (!plain)
        return std::nullopt;
    try {
        return json::decode<KeptTabState>(json::parse(*plain));
    } catch (const DecodeError &) {
        return std::nullopt;
    }
}

bool KeptTabStorage::write(const QUuid &page, const QString &json) const
{
    if (!hasKey() || !Paths::ensurePrivateDir(m_folder))
        return false;
    const QByteArray sealed = seal(m_key, json.toUtf8(), page.toByteArray(QUuid::WithoutBraces));
    if (sealed.isEmpty())
        return false;
    QSaveFile out(file(page));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    out.write(sealed);
    if (!out.commit())
        return false;
    return QFile::setPermissions(file(page), QFile::ReadOwner | QFile::WriteOwner);
}

void KeptTabStorage::remove(const QUuid &page) const
{
    QFile::remove(file(page));
}
