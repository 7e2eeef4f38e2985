#include "api/ApiError.h"
#include "app/HarkwellApp.h"

#include <QApplication>

namespace {

// The session while signing in is not built into the program yet: in development mode (a development
// user against a loopback server) every request carries the development token; otherwise there is no
// session to restore.
class DevelopmentSession final : public SessionSource
{
public:
    explicit DevelopmentSession(const AppConfig &config)
        : m_development(config.devUserSub.has_value())
        , m_token(AppConfig::setting(QStringLiteral("HKW_DEV_ACCESS_TOKEN"), AppConfig::Sources::standard()).value_or(QStringLiteral("qzm")))
    {
    }
    QCoro::Task<Restore> restore() override { co_return m_development ? Restore::restored : Restore::signedOut; }
    QCoro::Task<QString> accessToken() override
    {
        if (!m_development)
            throw ApiError::notSignedIn();
        // A copy: QCoro moves from what co_return names.
        co_return QString(m_token);
    }
    std::optional<QString> email() const override { return std::nullopt; }

private:
    bool m_development;
    QString m_token;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Harkwell"));
    HarkwellApp app;
    AppModel::Dependencies dependencies;
    dependencies.makeSession = [](const AppConfig &config) { return std::make_unique<DevelopmentSession>(config); };
    if (!app.claimSingleInstance())
        return 0;
    app.launch(std::move(dependencies));
    QApplication::exec();
    return 0;
}
