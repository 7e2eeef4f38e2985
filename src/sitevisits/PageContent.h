#pragma once

#include "platform/Json.h"
#include "readers/OpenPage.h"
#include "readers/VisualDetectionState.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

struct PageContentState;

// One text reading of a page, with the identity of the page it came from. Its JSON text is what content
// watching compares and judges, and what a watcher remembers of the page.
struct PageContentObservation
{
    // The longest JSON text a reading may have, in user-perceived characters.
    static constexpr qsizetype maxSourceLength = 24'000;

    QString id;                     // the page instance: application, address and tab or window
    std::optional<QString> scopeID; // the page whatever its instance: application and address
    QString url;
    QString browser; // the application showing the page
    QString text;

    PageContentObservation() = default;
    PageContentObservation(const OpenPage &page, QString text);

    // One compact line of JSON with sorted keys, "/" unescaped and UTF-8 as it is. Throws
    // BrowserObservation::Unavailable for a blank text or a JSON text over maxSourceLength characters.
    QString source() const;
    // The text of a stored source; none when it is not a reading's JSON.
    static std::optional<QString> textOf(const QString &source);
    // The reading of a stored source; none when it is not a reading's JSON.
    static std::optional<PageContentObservation> decode(const QString &source);
    // Whether the state remembers this same content of the same page (in any of its tabs or windows).
    bool hasSameContent(const PageContentState &state) const;
};

// What a content watcher remembers of one page between readings.
struct PageContentState
{
    QString source;                       // the last reading's JSON text; empty when only image verdicts are kept
    double observedAt = 0;                // wall-clock seconds since 1970
    std::optional<QStringList> announced; // digests of the rule-matched lines already known, at most 200
    std::optional<VisualDetectionState> visual;

    bool operator==(const PageContentState &) const = default;
};

// What a watcher keeps of one page: the page's state in its stored form. The state of a page that is no
// longer open is packed, its stored form deflated into one buffer, so that the closed pages a watcher
// remembers cost a fraction of their text; it is unpacked when its page is read again. Packed or not, it
// reads, saves and compares the same.
class StoredPageState
{
public:
    StoredPageState() = default;
    StoredPageState(Json stored); // NOLINT(google-explicit-constructor): the stored form, as read or built

    // The stored form, as it is saved; and its JSON text, as `json::dump` writes it.
    Json stored() const;
    QByteArray storedText() const;
    // The state; none when it cannot be read.
    std::optional<PageContentState> state() const;
    // When the state was made, read without unpacking; none when the state cannot be read.
    std::optional<double> observedAt() const;
    // The UTF-8 bytes of the state's reading; 0 when its "source" is not a text.
    qsizetype sourceBytes() const;

    bool isPacked() const { return !m_packed.isNull(); }
    // Packs a state whose reading is long enough to gain from it; unpacks.
    void pack();
    void unpack();

    bool operator==(const StoredPageState &other) const;

private:
    Json m_json;                            // the stored form; null while packed
    QByteArray m_packed;                    // while packed, the stored form's JSON text, deflated
    qsizetype m_sourceBytes = 0;            // while packed, the reading's UTF-8 bytes
    std::optional<double> m_packedObserved; // while packed, when the state was made
};

// The stored form, inside a record's "pageContents": "observedAt" counts seconds since 2001, as every date of
// the watchers' document does.
void fromJson(const Json &json, PageContentState &state);
Json toJson(const PageContentState &state);

// The state kept under a page in a record's page contents; none when absent or unreadable.
std::optional<PageContentState> pageState(const std::map<QString, StoredPageState> &pageContents, const QString &pageID);

// Canonical equivalence: a precomposed accented letter equals the letter followed by a combining accent.
bool canonicallyEqual(const QString &a, const QString &b);
