#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <optional>

class UserDefaults;

// The program's configuration, read once at start-up and handed to ApiClient.
//
// Each setting (HKW_API_BASE_URL, HKW_DEV_USER_SUB, ...) is looked up in the process environment,
// then in the user defaults (a text, or a number read as its decimal text; any other kind counts as
// nothing stored), then in the program's information list (the read-only resource
// "Info.json", an object of texts). The first source that holds the key decides; a value that is
// blank after trimming spaces and tabs counts as absent (so a blank environment value hides the later
// sources); any other value is used exactly as stored.
struct AppConfig
{
    // The account server's base address (HKW_API_BASE_URL). Default "http://127.0.0.1:4000", also when
    // the setting is no address.
    QUrl apiBaseURL = QUrl(QStringLiteral("http://127.0.0.1:4000"));
    // Client identifiers (HKW_FIREBASE_API_KEY, HKW_GOOGLE_CLIENT_ID): loaded and carried, read by nothing.
    std::optional<QString> firebaseApiKey;
    std::optional<QString> googleClientId;
    // The development user sent as "x-hkw-dev-user" (HKW_DEV_USER_SUB).
    std::optional<QString> devUserSub;
    // The placeholder token the session store hands out for the development user
    // (HKW_DEV_ACCESS_TOKEN). Default "qzm".
    QString devAccessToken = QStringLiteral("qzm");

    // Where settings are looked up; `infoList` is the path of the information list (absent file: no values).
    struct Sources
    {
        QProcessEnvironment environment;
        const UserDefaults *defaults = nullptr;
        QString infoList;

        // The process environment, UserDefaults::standard() and Bundle::resource("Info.json").
        static Sources standard();
    };

    static AppConfig load();
    static AppConfig load(const Sources &sources);

    // One setting by the lookup rule above.
    static std::optional<QString> setting(const QString &key, const Sources &sources);

    // Why the base address cannot be used, as a text for the user; nothing when it can. It must be an
    // https address, or http when its host is a loopback address, so that tokens never travel in the clear.
    std::optional<QString> baseURLProblem() const;
};
