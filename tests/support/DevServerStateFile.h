#pragma once

#include <QString>

class DevServer;
class SignInRoutes;

// The development server's state on disk: one JSON document holding the watchers, device watchers,
// conversations, history, this computer's preferences, saved keys (names only), tool servers, page
// sessions (their sizes only), webhooks and the sessions handed out. It is read once at start and written
// again, atomically and for this user only, after every change.
//
//     DevServerStateFile file(DevServerStateFile::defaultPath());
//     const auto loaded = file.load(dev, &signIn);   // before the server answers anything
//     file.keepSaving(dev, &signIn);
class DevServerStateFile
{
public:
    explicit DevServerStateFile(QString path);

    // $XDG_STATE_HOME/tollbeck-devserver/state.json, ~/.local/state/… when that is unset or not absolute.
    static QString defaultPath();

    QString path() const { return m_path; }

    enum class Outcome {
        fresh,    // no file yet: the canned state stands
        loaded,   // the file's state replaced the canned one
        setAside, // the file could not be read as a state: renamed to setAsidePath, the canned state stands
        failed    // the file is there but cannot be read or set aside: nothing to do but stop
    };
    struct Loaded
    {
        Outcome outcome = Outcome::fresh;
        QString message;      // what happened, for the terminal
        QString setAsidePath; // where a file that could not be read went
    };
    Loaded load(DevServer &dev, SignInRoutes *signIn);

    // Writes the state now; an empty text when it was written, else why not.
    QString save(const DevServer &dev, const SignInRoutes *signIn) const;
    // Writes the state after every change of either; a failed write is reported on standard error.
    void keepSaving(DevServer &dev, SignInRoutes *signIn);

private:
    QString m_path;
};
