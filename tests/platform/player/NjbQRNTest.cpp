// The device object of a portable player: its transfer runs on a worker
// thread and reports its progress and its end on the event loop's thread; the
// real backends are linked and probed (with no player attached they fail
// cleanly); files of 4 GiB or more are refused by NJB with a clear text.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QtCore/qtestsupport_core.h>

#include <thread>

#include "platform/player/FakePlayerDevice.h"
#include "platform/player/NjbQRN.h"

namespace {

using player::FakePlayerDevice;

QCoreApplication &app() {
    static int argc = 1;
    static char name[] = "player-tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

class Recorder : public NjbQRN {
public:
    void Event_WriteTrack(std::uint64_t sent, std::uint64_t total, std::int32_t percent) override {
        events.push_back({sent, total, percent});
        onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
    }
    struct Event {
        std::uint64_t sent, total;
        std::int32_t percent;
        bool operator==(const Event &) const = default;
    };
    std::vector<Event> events;
    std::thread::id mainThread = std::this_thread::get_id();
    bool onMainThread = true;
};

class NjbQRNTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        script = std::make_shared<FakePlayerDevice::Script>();
        player::setDeviceFactory([s = script] { return std::make_unique<FakePlayerDevice>(s); });
    }
    void TearDown() override { player::setDeviceFactory(nullptr); }
    std::shared_ptr<FakePlayerDevice::Script> script;
};

TEST_F(NjbQRNTest, ATransferReportsEachNewPercentageAndItsEndOnTheEventLoop) {
    script->steps = {0, 10, 10, 50, 99, 100};
    Recorder device;
    ASSERT_TRUE(device.Connect());
    NjbTrackQrn track;
    track.SetFile("/x/clip.mp4", 100, "t");
    int doneCalls = 0;
    bool result = false;
    ASSERT_TRUE(device.SendTrack(track, [&](bool ok) {
        ++doneCalls;
        result = ok;
        EXPECT_EQ(device.events.size(), 5u) << "every progress call comes before the end";
    }));
    EXPECT_FALSE(device.SendTrack(track, {})) << "one transfer at a time";
    ASSERT_TRUE(QTest::qWaitFor([&] { return doneCalls > 0; }, 10000));
    EXPECT_TRUE(result);
    EXPECT_EQ(doneCalls, 1);
    EXPECT_TRUE(device.onMainThread);
    EXPECT_EQ(device.events, (std::vector<Recorder::Event>{
                                 {0, 100, 0}, {10, 100, 10}, {50, 100, 50}, {99, 100, 99}, {100, 100, 100}}));
    ASSERT_EQ(script->sent.size(), 1u);
    EXPECT_EQ(script->sent[0].Path(), "/x/clip.mp4");

    script->sendResult = false;
    ASSERT_TRUE(device.SendTrack(track, [&](bool ok) { result = ok; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !device.Sending(); }, 10000));
    EXPECT_FALSE(result);
    EXPECT_EQ(device.LastError(), "fake transfer failed");
}

TEST_F(NjbQRNTest, AnObjectReleasedDuringATransferGetsNoLateCalls) {
    script->steps = std::vector<std::uint64_t>(1000, 0);
    for (std::size_t i = 0; i < script->steps.size(); ++i)
        script->steps[i] = i * 100 / 999;
    bool called = false;
    {
        Recorder device;
        ASSERT_TRUE(device.Connect());
        NjbTrackQrn track;
        track.SetFile("/x/a.mp3", 100, "");
        ASSERT_TRUE(device.SendTrack(track, [&](bool) { called = true; }));
    }
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST(PlayerBackends, WithNoPlayerAttachedConnectFailsAndNJBRefusesFilesOf4GiB) {
    for (auto make : {player::newMtpDevice, player::newNjbDevice, player::newSystemDevice}) {
        std::unique_ptr<player::PlayerDevice> d = make();
        EXPECT_FALSE(d->Connect());
        EXPECT_FALSE(d->IsConnected());
        d->Disconnect();
    }
    NjbTrackQrn big;
    big.SetFile("/nowhere/big.mp3", std::uint64_t{4} << 30, "big");
    EXPECT_EQ(big.FileSize(), std::uint64_t{4} << 30) << "the real size is kept";
    std::string error;
    EXPECT_FALSE(player::newNjbDevice()->Send(
        big, [](std::uint64_t, std::uint64_t) { return true; }, error));
    EXPECT_EQ(error, player::kTooBigForNjb);
}

} // namespace
