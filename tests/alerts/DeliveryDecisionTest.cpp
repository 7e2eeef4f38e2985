#include "alerts/DeliveryDecision.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Delivery = Monitor::Rule::Delivery;
using Origin = DeliveryDecision::Origin;
using Skip = DeliveryDecision::Skip;
using Announcement = DeliveryDecision::Announcement;

Monitor::Rule watcher(Delivery delivery, bool active = true)
{
    Monitor::Rule rule;
    rule.id = QStringLiteral("r1");
    rule.delivery = std::move(delivery);
    rule.active = active;
    return rule;
}

std::string describe(const DeliveryDecision &decision)
{
    if (const std::optional<Skip> skip = decision.skip())
        return "skip " + std::to_string(int(*skip));
    const Announcement &a = *decision.announcement();
    std::string out = "announce sounds=" + a.watcherSounds.join(QLatin1Char(',')).toStdString();
    if (a.soundMuted)
        out += std::string(" muted=") + (*a.soundMuted ? "yes" : "no");
    if (a.soundKey)
        out += " key=" + rawValue(*a.soundKey).toStdString();
    out += " local=" + a.localSounds.join(QLatin1Char(',')).toStdString();
    out += std::string(" full=") + (a.fullText ? "yes" : "no") + " alarm=" + (a.alarm ? "yes" : "no")
        + " screen=" + (a.showsOnScreen ? "yes" : "no");
    if (a.volume)
        out += " volume=" + std::to_string(*a.volume);
    return out;
}

} // namespace

TEST(DeliveryDecision, EachSkipAndWhatIsApplied)
{
    const QString s1 = QStringLiteral("s1");
    const QString s2 = QStringLiteral("s2");
    const QString mine = QStringLiteral("mine");
    const SurfacePreference mutedWithSounds{QStringLiteral("r1"), SoundKey::bubble, true, mine, QStringList{s1, s2}};
    const SurfacePreference oneSound{QStringLiteral("r1"), std::nullopt, false, mine, QStringList{}};
    const SurfacePreference soundOnly{QStringLiteral("r1"), SoundKey::cash, false, std::nullopt, std::nullopt};
    const Delivery everything{.volume = 0.4, .audioAssetIds = QStringList{s1}, .detail = AlertDetail::full, .alarm = true,
                              .visual = false};
    const Delivery unknownTexts{.playOn = OpenEnum<PlayOn>::fromRaw(QStringLiteral("all")),
                                .detail = OpenEnum<AlertDetail>::fromRaw(QStringLiteral("Full")),
                                .headphones = OpenEnum<HeadphoneCondition>::fromRaw(QStringLiteral("sometimes"))};
    const Delivery phone{.playOn = PlayOn::phone, .headphones = HeadphoneCondition::with};
    const Delivery computer{.playOn = PlayOn::computer};
    const Delivery withHeadphones{.headphones = HeadphoneCondition::with};
    const Delivery withoutHeadphones{.headphones = HeadphoneCondition::without};
    const Delivery always{.headphones = HeadphoneCondition::any};

    struct Case
    {
        const char *name;
        Origin origin;
        std::optional<Monitor::Rule> watcher;
        std::optional<SurfacePreference> preference;
        bool headphones;
        DeliveryDecision expected;
    };
    const Case cases[] = {
        // Alerts of the server.
        {"no watcher", Origin::server, std::nullopt, std::nullopt, false, {Announcement{}}},
        {"no watcher, this computer's sounds", Origin::server, std::nullopt, mutedWithSounds, false,
         {Announcement{.soundMuted = true, .soundKey = SoundKey::bubble, .localSounds = {s1, s2}}}},
        {"this computer's one sound", Origin::server, watcher({}), oneSound, false,
         {Announcement{.soundMuted = false, .localSounds = {mine}}}},
        {"this computer's built-in sound", Origin::server, watcher({}), soundOnly, false,
         {Announcement{.soundMuted = false, .soundKey = SoundKey::cash}}},
        {"the watcher's settings", Origin::server, watcher(everything), std::nullopt, false,
         {Announcement{.watcherSounds = {s1}, .fullText = true, .alarm = true, .showsOnScreen = false, .volume = 0.4}}},
        {"the watcher's and this computer's", Origin::server, watcher(everything), mutedWithSounds, false,
         {Announcement{.watcherSounds = {s1}, .soundMuted = true, .soundKey = SoundKey::bubble, .localSounds = {s1, s2},
                       .fullText = true, .alarm = true, .showsOnScreen = false, .volume = 0.4}}},
        {"texts this program does not know set no condition", Origin::server, watcher(unknownTexts), std::nullopt, false,
         {Announcement{}}},
        {"paused, before phone only", Origin::server, watcher(phone, false), mutedWithSounds, false, {Skip::pausedWatcher}},
        {"phone only, before headphones", Origin::server, watcher(phone), std::nullopt, false, {Skip::phoneOnly}},
        {"computer only", Origin::server, watcher(computer), std::nullopt, false, {Announcement{}}},
        {"with headphones, on speakers", Origin::server, watcher(withHeadphones), std::nullopt, false,
         {Skip::headphoneCondition}},
        {"with headphones, on headphones", Origin::server, watcher(withHeadphones), std::nullopt, true, {Announcement{}}},
        {"without headphones, on headphones", Origin::server, watcher(withoutHeadphones), std::nullopt, true,
         {Skip::headphoneCondition}},
        {"without headphones, on speakers", Origin::server, watcher(withoutHeadphones), std::nullopt, false,
         {Announcement{}}},
        {"always, on headphones", Origin::server, watcher(always), std::nullopt, true, {Announcement{}}},

        // Alerts of watchers on this computer: no pause, sounds, text detail or volume from the server.
        {"this computer, no watcher", Origin::thisComputer, std::nullopt, mutedWithSounds, false, {Announcement{}}},
        {"this computer, the watcher's settings", Origin::thisComputer, watcher(everything), mutedWithSounds, false,
         {Announcement{.alarm = true, .showsOnScreen = false}}},
        {"this computer, a paused watcher", Origin::thisComputer, watcher(everything, false), std::nullopt, false,
         {Announcement{.alarm = true, .showsOnScreen = false}}},
        {"this computer, phone only", Origin::thisComputer, watcher(phone, false), std::nullopt, false, {Skip::phoneOnly}},
        {"this computer, with headphones, on speakers", Origin::thisComputer, watcher(withHeadphones), std::nullopt, false,
         {Skip::headphoneCondition}},
        {"this computer, without headphones, on headphones", Origin::thisComputer, watcher(withoutHeadphones),
         std::nullopt, true, {Skip::headphoneCondition}},
        {"this computer, with headphones, on headphones", Origin::thisComputer, watcher(withHeadphones), std::nullopt,
         true, {Announcement{}}},
    };
    for (const Case &c : cases) {
        const DeliveryDecision decision =
            DeliveryDecision::decide(c.origin, c.watcher, c.preference ? &*c.preference : nullptr, c.headphones);
        EXPECT_TRUE(decision == c.expected) << c.name << "\n  got:      " << describe(decision)
                                            << "\n  expected: " << describe(c.expected);
    }
}
