#pragma once

#include <QString>

#include <string>

class DevServer;
class SignInRoutes;

// The development server's state on disk: one JSON document holding the watchers, device watchers,
// conversations, history, this computer's preferences, saved keys (names only), tool servers, page
// sessions (their sizes only), webhooks and the sessions handed out, and beside it a log of the changes
// made since (`<path>.log`, one JSON record a line). Each change only appends its records to the log,
// whatever the size of the state; once the log outgrows the document, the document is written again,
// atomically, and the log starts afresh. Both are this user's only. The log names the document it
// follows, so a log left from an older document is never replayed on a newer one.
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
    QString logPath() const { return m_path + QStringLiteral(".log"); }

    enum class Outcome {
        fresh,    // no file yet: the canned state stands
        loaded,   // the file's state (and its log's changes) replaced the canned one
        setAside, // the file or its log could not be read as a state: both renamed (setAsidePath is the
                  // file's new name, the log's is "<setAsidePath>.log"), the canned state stands
        failed    // the file is there but cannot be read or set aside: nothing to do but stop
    };
    struct Loaded
    {
        Outcome outcome = Outcome::fresh;
        QString message;      // what happened, for the terminal
        QString setAsidePath; // where a file that could not be read went
    };
    Loaded load(DevServer &dev, SignInRoutes *signIn);

    // Writes the whole state now and starts the log afresh; an empty text when it was written, else why not.
    QString save(const DevServer &dev, const SignInRoutes *signIn) const;
    // Keeps every change of either from now on, in the log; a failed write is reported on standard error.
    void keepSaving(DevServer &dev, SignInRoutes *signIn);

    // The log is folded into the document once it is larger than the document and this size.
    static constexpr qint64 smallestFold = 1 << 20;

private:
    // Sets both files aside after a failed read.
    Loaded setAside(const QString &problem) const;
    // Applies the log's changes when it follows the document of that generation: how many, or -1 when
    // there is no such log. A change that cannot be read throws DecodeError.
    int replayLog(const std::string &generation, DevServer &dev, SignInRoutes *signIn) const;
    // Appends records to the log; the error text, empty on success.
    QString append(const QByteArray &lines) const;

    QString m_path;
    bool m_logFollows = false; // the log on disk belongs to the document on disk
};
