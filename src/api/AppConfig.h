#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <optional>

class UserDefaults;

// The program's configuration, read once at start-up and handed to ApiClient.
//
// Each setting (HKW_API_BASE_URL, HKW_DEV_USER_SUB, ...) is looked up in the process environment,
// then in the user defaults, then in the program's information list (the read-only resource
// "Info.json", an object of texts). The first source that holds the key decides; a value that is
// blank after trimming spaces and tabs counts as absent (so a blank environment value hides the later
// sources); any other value is used exactly as stored.
struct AppConfig
{
    // The account server's base address. Default "http://127.0.0.1:4000".
    QUrl apiBaseURL = QUrl(QStringLiteral("http://127.0.0.1:4000"));
    // The development user sent as "x-hkw-dev-user".
    std::optional<QString> devUserSub;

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
