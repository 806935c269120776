#include "shell/update_checker.h"

#include "core/manual_scheduler.h"
#include "platform/api/network.h"
#include "platform/sim/sim_desktop.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

namespace tillory::shell {
namespace {

/// Holds every request until the test answers it.
class HeldFetcher final : public platform::UrlFetcher {
public:
    struct Request {
        QUrl url;
        qint64 maxBytes;
        double timeout;
        Reply reply;
    };
    void fetch(const QUrl&, qint64, double, Reply) override { ADD_FAILURE() << "the feed is fetched strictly"; }
    void fetchHttps(const QUrl& url, qint64 maxBytes, double timeout, Reply reply) override {
        requests.push_back({url, maxBytes, timeout, std::move(reply)});
    }
    std::vector<Request> requests;
};

QByteArray feed(const char* version) {
    return QByteArray(R"({"version": ")") + version + R"(", "url": "https://example.org/get", "notes": "n"})";
}

class UpdateCheckerTest : public ::testing::Test {
protected:
    UpdateChecker& make(const QString& running) {
        checker = std::make_unique<UpdateChecker>(&fetcher, sim.platform().workspace, scheduler, running);
        return *checker;
    }
    void answer(const std::optional<QByteArray>& body) { fetcher.requests.back().reply(body); }

    core::ManualScheduler scheduler;
    platform::sim::SimDesktop sim{scheduler};
    HeldFetcher fetcher;
    std::unique_ptr<UpdateChecker> checker;
};

TEST(UpdateVersions, ComparePieceByPieceAsNumbers) {
    struct Case {
        const char* version;
        const char* than;
        bool newer;
    };
    const Case numbers[] = {
        {"1.10", "1.9", true},      {"1.9", "1.10", false}, {"2.0", "2", false},    {"2.0.1", "2", true},
        {"1.2.beta", "1.2", false}, {"1..3", "1.3", false}, {"1.3", "1..3", false}, {"", "", false},
        {"0.1.1", "0.1.0", true},   {"1", "", true},
    };
    // Pieces that are not numbers: what follows the numbers makes a pre-release of them.
    const Case preReleases[] = {
        {"1.0.0", "1.0.0-rc1", true}, {"1.0.0-rc1", "1.0.0", false}, {"1.0.0-rc2", "1.0.0-rc1", false},
        {"1.0.1", "1.0.0-rc1", true}, {"0.9.9", "1.0.0-rc1", false}, {"1.0", "1.0.0-rc1", true},
        {"1.0.0", "1.0-rc1", true},   {"1.2", "1.2.beta", true},     {"1.2.1", "1.2.beta.9", true},
        {"1.3", "1.2x.5", true},      {"1.2", "1.2x.5", true},       {"1.2.0.1", "1.2x", true},
    };
    for (const auto& table : {std::span<const Case>(numbers), std::span<const Case>(preReleases)}) {
        for (const Case& c : table) {
            EXPECT_EQ(isNewer(QString::fromUtf8(c.version), QString::fromUtf8(c.than)), c.newer)
                << c.version << " vs " << c.than;
        }
    }
}

TEST(UpdateFeed, DecodesOnlyWholeEntriesWithWebAddresses) {
    const struct {
        const char* json;
        bool valid;
        std::optional<QString> notes;
    } cases[] = {
        {R"({"version": "1.2", "url": "https://example.org/get", "notes": "fixes"})", true, QStringLiteral("fixes")},
        {R"({"version": "1.2", "url": "https://example.org/get", "extra": 1})", true, std::nullopt},
        {R"({"version": "1.2", "url": "https://example.org:8443/get?a=b#c"})", true, std::nullopt},
        {R"({"version": "1.2", "url": "http://example.org/get"})", false, std::nullopt},
        {R"({"version": "1.2", "url": "https://updates.tillory.app@example.org/get"})", false, std::nullopt},
        {R"({"version": "1.2", "url": "https://user:secret@example.org/get"})", false, std::nullopt},
        {R"({"version": "1.2", "url": "https://:@example.org/get"})", false, std::nullopt},
        {R"({"version": "1.2", "url": "https://@example.org/get"})", false, std::nullopt},
        {R"({"version": "1.2", "url": "https://example.org/get", "notes": null})", true, std::nullopt},
        {R"({"version": "1.2"})", false, std::nullopt},
        {R"({"url": "https://example.org/get"})", false, std::nullopt},
        {R"({"version": 1.2, "url": "https://example.org/get"})", false, std::nullopt},
        {R"({"version": "1.2", "url": "https://example.org/get", "notes": 3})", false, std::nullopt},
        {R"({"version": "1.2", "url": "file:///usr/share/applications/x.desktop"})", false, std::nullopt},
        {R"({"version": "1.2", "url": "x.desktop"})", false, std::nullopt},
        {R"({"version": "1.2", "url": "steam://run/1"})", false, std::nullopt},
        {R"({"version": "1.2", "url": "https://"})", false, std::nullopt},
        {R"({"version": "1.2", "url": "https://exa mple.org"})", false, std::nullopt},
        {R"(["1.2"])", false, std::nullopt},
        {"not json", false, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto info = UpdateInfo::decode(c.json);
        EXPECT_EQ(info.has_value(), c.valid) << c.json;
        if (info) {
            EXPECT_EQ(info->version, QStringLiteral("1.2"));
            EXPECT_EQ(info->notes, c.notes) << c.json;
        }
    }
}

TEST(UpdateFeed, VersionsMustBeDotSeparatedDecimalNumbers) {
    const struct {
        const char* version;
        bool valid;
    } cases[] = {
        {"1", true},         {"1.10", true},  {"0.1.0", true}, {"01.2", true},      {"1.0.0-rc1", false},
        {"1.2.beta", false}, {"1..3", false}, {".1", false},   {"1.", false},       {"", false},
        {"v1.2", false},     {" 1.2", false}, {"1.2 ", false}, {"+1.2", false},     {"1.-2", false},
        {"0x10", false},     {"1e3", false},  {"1,2", false},  {"\u0661.2", false}, {"99999999999999999999", false},
    };
    for (const auto& c : cases) {
        const QByteArray json = QByteArray(R"({"version": ")") + c.version + R"(", "url": "https://example.org/get"})";
        EXPECT_EQ(UpdateInfo::decode(json).has_value(), c.valid) << c.version;
    }
}

TEST_F(UpdateCheckerTest, ChecksAtStartAndDailyOneAtATimeAndPublishesOnlyNewerVersions) {
    UpdateChecker& updates = make(QStringLiteral("1.4"));
    int changes = 0;
    QObject::connect(&updates, &UpdateChecker::availableChanged, [&changes] { ++changes; });
    updates.start();
    updates.start();
    updates.check();
    ASSERT_EQ(fetcher.requests.size(), 1u);
    EXPECT_EQ(fetcher.requests[0].url, QUrl(QStringLiteral("https://updates.tillory.app/tillory/appcast.json")));
    EXPECT_EQ(fetcher.requests[0].maxBytes, 65536);
    EXPECT_EQ(fetcher.requests[0].timeout, 15.0);

    // Each day's answer, and what is offered after it.
    const struct {
        std::optional<QByteArray> body;
        std::optional<QString> offered;
    } days[] = {
        {feed("1.10"), QStringLiteral("1.10")},
        {std::nullopt, QStringLiteral("1.10")},             // failed: unchanged
        {R"({"version": "1.11"})", QStringLiteral("1.10")}, // no url: unchanged
        {feed("1.4"), std::nullopt},                        // no longer newer: cleared
        {feed("1.5"), QStringLiteral("1.5")},
    };
    for (std::size_t day = 0; day < std::size(days); ++day) {
        if (day > 0) {
            scheduler.advance(86400);
        }
        ASSERT_EQ(fetcher.requests.size(), day + 1);
        answer(days[day].body);
        EXPECT_FALSE(updates.isChecking());
        EXPECT_EQ(updates.hasUpdate(), days[day].offered.has_value()) << day;
        EXPECT_EQ(updates.updateVersion(), days[day].offered.value_or(QString())) << day;
    }
    EXPECT_EQ(changes, 3);
    updates.openDownload();
    EXPECT_EQ(sim.openedUrls(), std::vector<QUrl>{QUrl(QStringLiteral("https://example.org/get"))});
}

TEST_F(UpdateCheckerTest, ARunningReleaseCandidateIsOfferedItsRelease) {
    UpdateChecker& updates = make(QStringLiteral("1.0.0-rc1"));
    updates.check();
    answer(feed("1.0.0"));
    EXPECT_EQ(updates.updateVersion(), QStringLiteral("1.0.0"));
}

TEST_F(UpdateCheckerTest, ACheckEndsAtFifteenSecondsEvenWithoutAReply) {
    UpdateChecker& updates = make(QStringLiteral("1.4"));
    updates.check();
    scheduler.advance(14.9);
    EXPECT_TRUE(updates.isChecking());
    scheduler.advance(0.1);
    EXPECT_FALSE(updates.isChecking());
    answer(feed("2.0")); // too late
    EXPECT_FALSE(updates.hasUpdate());
    updates.check();
    EXPECT_EQ(fetcher.requests.size(), 2u);
}

TEST_F(UpdateCheckerTest, AnUnknownRunningVersionOffersNothingAndGetOpensNothing) {
    UpdateChecker& updates = make(QString());
    updates.start();
    EXPECT_TRUE(fetcher.requests.empty());
    updates.openDownload();
    EXPECT_TRUE(sim.openedUrls().empty());
}

} // namespace
} // namespace tillory::shell
