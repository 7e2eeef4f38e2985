#include "sitevisits/PageContent.h"

#include "platform/JsonDepth.h"
#include "platform/JsonFields.h"
#include "platform/Text.h"
#include "readers/BrowserObservation.h"
#include "sitevisits/SiteVisitRecord.h"

namespace {

// The source text's keys, in the order they are written.
constexpr auto observationFields = json::fields(
    json::field("browser", &PageContentObservation::browser),
    json::field("id", &PageContentObservation::id),
    json::field("scopeID", &PageContentObservation::scopeID),
    json::field("text", &PageContentObservation::text),
    json::field("url", &PageContentObservation::url));

} // namespace

PageContentObservation::PageContentObservation(const OpenPage &page, QString text)
    : url(page.url.text())
    , browser(page.app)
    , text(std::move(text))
{
    const QString scope = page.bundleIdentifier + QLatin1Char('\n') + url;
    scopeID = BrowserObservation::identity(scope);
    id = page.instanceID ? BrowserObservation::identity(scope + QLatin1Char('\n') + *page.instanceID) : *scopeID;
}

QString PageContentObservation::source() const
{
    if (Text::trimmed(text).isEmpty())
        throw BrowserObservation::Unavailable();
    const Json j = json::writeFields(*this, observationFields);
    std::string encoded;
    try {
        encoded = j.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception &) {
        throw BrowserObservation::Unavailable();
    }
    QString source = QString::fromStdString(encoded);
    // A character takes at least one UTF-16 unit, so only a longer text needs counting.
    if (source.size() > maxSourceLength && Text::length(source) > maxSourceLength)
        throw BrowserObservation::Unavailable();
    return source;
}

std::optional<PageContentObservation> PageContentObservation::decode(const QString &source)
{
    if (source.isEmpty())
        return std::nullopt;
    try {
        PageContentObservation o;
        json::readFields(json::parse(source.toUtf8()), o, observationFields);
        return o;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<QString> PageContentObservation::textOf(const QString &source)
{
    std::optional<PageContentObservation> o = decode(source);
    return o ? std::optional<QString>(std::move(o->text)) : std::nullopt;
}

bool PageContentObservation::hasSameContent(const PageContentState &state) const
{
    const std::optional<PageContentObservation> stored = decode(state.source);
    if (!stored || !scopeID)
        return false;
    if (stored->scopeID.value_or(stored->id) != *scopeID)
        return false;
    return canonicallyEqual(stored->url, url) && canonicallyEqual(stored->browser, browser)
        && canonicallyEqual(stored->text, text);
}

bool canonicallyEqual(const QString &a, const QString &b)
{
    return a == b || a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

namespace {

constexpr auto pageContentStateFields = json::fields(
    json::field("source", &PageContentState::source),
    json::field<ReferenceSeconds>("observedAt", &PageContentState::observedAt),
    json::field("announced", &PageContentState::announced),
    json::field("visual", &PageContentState::visual));

} // namespace

void fromJson(const Json &j, PageContentState &state)
{
    json::object(j);
    state = {};
    json::readFields(j, state, pageContentStateFields);
}

Json toJson(const PageContentState &state)
{
    return json::writeFields(state, pageContentStateFields);
}

std::optional<PageContentState> pageState(const std::map<QString, StoredPageState> &pageContents, const QString &pageID)
{
    const auto it = pageContents.find(pageID);
    if (it == pageContents.end())
        return std::nullopt;
    return it->second.state();
}

namespace {

// Shorter readings gain too little from deflating to pay for it.
constexpr size_t packedMinimum = 256;

std::optional<PageContentState> decodeState(const Json &stored)
{
    try {
        return json::decode<PageContentState>(stored);
    } catch (const DecodeError &) {
        return std::nullopt;
    }
}

} // namespace

StoredPageState::StoredPageState(Json stored)
    : m_json(std::move(stored))
{
}

Json StoredPageState::stored() const
{
    if (!isPacked())
        return m_json;
    const QByteArray text = qUncompress(m_packed);
    if (json::nestsDeeperThan(std::string_view(text.constData(), std::size_t(text.size()))))
        return Json(Json::value_t::discarded);
    return Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
}

QByteArray StoredPageState::storedText() const
{
    return isPacked() ? qUncompress(m_packed) : json::dump(m_json);
}

std::optional<PageContentState> StoredPageState::state() const
{
    return decodeState(stored());
}

std::optional<double> StoredPageState::observedAt() const
{
    if (isPacked())
        return m_packedObserved;
    const std::optional<PageContentState> decoded = decodeState(m_json);
    return decoded ? std::optional<double>(decoded->observedAt) : std::nullopt;
}

qsizetype StoredPageState::sourceBytes() const
{
    if (isPacked())
        return m_sourceBytes;
    if (!m_json.is_object())
        return 0;
    const auto source = m_json.find("source");
    return source != m_json.end() && source->is_string() ? qsizetype(source->get_ref<const std::string &>().size()) : 0;
}

void StoredPageState::pack()
{
    if (isPacked() || !m_json.is_object())
        return;
    const auto source = m_json.find("source");
    if (source == m_json.end() || !source->is_string())
        return;
    const size_t sourceBytes = source->get_ref<const std::string &>().size();
    if (sourceBytes < packedMinimum)
        return;
    const QByteArray text = json::dump(m_json);
    const QByteArray packed = qCompress(text);
    if (packed.size() >= qsizetype(text.size()))
        return;
    const std::optional<PageContentState> decoded = decodeState(m_json);
    // Deflating reserves room for the worst case. A copy of what it needs, rather than shrinking in place,
    // leaves no free hole beside every closed page's state, which kept the heap growing.
    m_packed = QByteArray(packed.constData(), packed.size());
    m_sourceBytes = qsizetype(sourceBytes);
    m_packedObserved = decoded ? std::optional<double>(decoded->observedAt) : std::nullopt;
    m_json = Json();
}

void StoredPageState::unpack()
{
    if (!isPacked())
        return;
    m_json = stored();
    m_packed = QByteArray();
    m_sourceBytes = 0;
    m_packedObserved.reset();
}

bool StoredPageState::operator==(const StoredPageState &other) const
{
    if (isPacked() == other.isPacked())
        return m_json == other.m_json && m_packed == other.m_packed;
    return stored() == other.stored();
}
