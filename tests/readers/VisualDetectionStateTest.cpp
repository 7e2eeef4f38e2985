#include "readers/VisualDetectionState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const QDateTime origin = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

struct Frame
{
    bool explicitFrame;
    double at; // seconds after origin
};

constexpr bool X = true;  // explicit
constexpr bool C = false; // clear

// Feeds the frames and spells the answers: 'A' for an alert, '.' for none.
std::string run(VisualDetectionState &state, const std::vector<Frame> &frames, double repeatEvery,
                std::optional<int> limit)
{
    std::string out;
    for (const Frame &f : frames)
        out += state.observe(f.explicitFrame, origin.addMSecs(qint64(f.at * 1000)), repeatEvery, limit) ? 'A' : '.';
    return out;
}

} // namespace

TEST(VisualDetectionStateTest, AlertsFollowEpisodesSpacingAndLimit)
{
    struct Case
    {
        const char *name;
        std::vector<Frame> frames;
        double repeatEvery;
        std::optional<int> limit;
        std::string alerts;
        bool activeAfter;
    };
    const Case cases[] = {
        {"two explicit frames start an episode", {{X, 0}, {X, 1}}, 5, std::nullopt, ".A", true},
        {"one clear frame between single explicit frames never arms", {{X, 0}, {C, 1}, {X, 2}, {C, 3}, {X, 4}},
         5, std::nullopt, ".....", false},
        {"spacing below one second is raised to one",
         {{X, 0}, {X, 0.5}, {X, 1.0}, {X, 1.5}, {X, 2.0}, {X, 2.5}, {X, 3.0}}, 0.2, std::nullopt, ".A.A.A.", true},
        {"spacing holds repeats back", {{X, 0}, {X, 1}, {X, 3}, {X, 6}, {X, 7}}, 5, std::nullopt, ".A.A.", true},
        {"limit silences the episode until two clear frames",
         {{X, 0}, {X, 10}, {X, 20}, {X, 30}, {X, 40}, {C, 50}, {X, 60}, {C, 70}, {C, 80}, {X, 90}, {X, 100}},
         5, 2, ".AA.......A", true},
        {"a single clear frame inside an episode does not end it", {{X, 0}, {X, 10}, {C, 20}, {X, 30}}, 5,
         std::nullopt, ".A.A", true},
        {"two clear frames end the episode", {{X, 0}, {X, 10}, {C, 20}, {C, 30}, {X, 40}, {X, 50}}, 5,
         std::nullopt, ".A...A", true},
        {"a clock that went back does not hold the alert", {{X, 100}, {X, 101}, {X, 50}}, 5, std::nullopt, ".AA",
         true},
        {"no limit never limits", {{X, 0}, {X, 2}, {X, 4}, {X, 6}, {X, 8}, {X, 10}}, 1, std::nullopt, ".AAAAA",
         true},
        {"a limit of zero keeps the episode active and silent", {{X, 0}, {X, 1}, {X, 2}}, 0, 0, "...", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VisualDetectionState state;
        EXPECT_EQ(run(state, c.frames, c.repeatEvery, c.limit), c.alerts);
        EXPECT_EQ(state.active, c.activeAfter);
        EXPECT_TRUE(state.clearFrames == 0 || state.candidateFrames == 0);
        EXPECT_LE(state.clearFrames, 2);
        EXPECT_LE(state.candidateFrames, 2);
    }
}

TEST(VisualDetectionStateTest, EpisodeRecordsItsAlertsAndTheirEndClearsThem)
{
    VisualDetectionState state;
    EXPECT_EQ(run(state, {{X, 0}, {X, 3}}, 5, std::nullopt), ".A");
    EXPECT_EQ(state.alerts, 1);
    EXPECT_EQ(state.lastAlertAt, origin.addSecs(3));

    run(state, {{C, 4}, {C, 5}}, 5, std::nullopt);
    EXPECT_EQ(state, (VisualDetectionState{.active = false, .clearFrames = 2}));
    run(state, {{C, 6}}, 5, std::nullopt);
    EXPECT_EQ(state.clearFrames, 2);
}

TEST(VisualDetectionStateTest, StoredFormKeepsOnlyActiveAndClearFrames)
{
    VisualDetectionState state;
    run(state, {{X, 0}, {X, 3}, {C, 4}}, 5, std::nullopt);
    EXPECT_EQ(json::dump(toJson(state)), QByteArray(R"({"active":true,"clearFrames":1})"));

    VisualDetectionState back;
    fromJson(toJson(state), back);
    EXPECT_EQ(back, (VisualDetectionState{.active = true, .clearFrames = 1}));
    // Read back, an active episode alerts on its first explicit frame.
    EXPECT_EQ(run(back, {{X, 5}}, 5, std::nullopt), "A");
}

TEST(VisualDetectionStateTest, DecodingRequiresBothKeysOfTheRightType)
{
    const char *bad[] = {
        R"({"active":true})",
        R"({"clearFrames":1})",
        R"({"active":"yes","clearFrames":1})",
        R"({"active":true,"clearFrames":1.5})",
        R"([])",
    };
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        VisualDetectionState state;
        EXPECT_THROW(fromJson(json::parse(text), state), DecodeError);
    }

    VisualDetectionState damaged;
    fromJson(json::parse(R"({"active":false,"clearFrames":2147483647})"), damaged);
    EXPECT_EQ(damaged.clearFrames, 2);
    fromJson(json::parse(R"({"active":false,"clearFrames":-4})"), damaged);
    EXPECT_EQ(damaged.clearFrames, 0);
}
