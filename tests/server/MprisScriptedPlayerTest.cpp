// MprisBackend against a scripted MPRIS player on a session bus of the
// test's own (CTest runs each case under dbus-run-session): for what real
// players do when they bend the rules or break (malformed Metadata,
// D-Bus errors, a call never answered, leaving in the middle of a call, a
// track list that is declared but empty) and for the TrackList and
// Playlists interfaces. The test's thread plays the server loop: it runs
// what the backend posts and calls the loop-thread methods.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "MessageServer.h"
#include "mpris/MprisBackend.h"
#include "mpris/MprisConvert.h"
#include "support/LogCapture.h"
#include "support/MprisPlayers.h"
#include "support/RawPeer.h"
#include "support/Wait.h"

namespace {

struct PlaylistRow {
    QDBusObjectPath path;
    QString name;
    QString icon;
};

}  // namespace

Q_DECLARE_METATYPE(PlaylistRow)

namespace {

QDBusArgument& operator<<(QDBusArgument& out, const PlaylistRow& row) {
    out.beginStructure();
    out << row.path << row.name << row.icon;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, PlaylistRow& row) {
    in.beginStructure();
    in >> row.path >> row.name >> row.icon;
    in.endStructure();
    return in;
}

}  // namespace

namespace vantor::server::mpris {
namespace {

using testing::WaitUntil;

const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kName = QStringLiteral("org.mpris.MediaPlayer2.scripted");

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

QVariantMap Track(const char* id, const char* title, qlonglong lengthUs = 100'000'000) {
    return {{Q("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(Q(id)))},
            {Q("xesam:title"), Q(title)},
            {Q("xesam:artist"), QStringList{Q("Mira Solen")}},
            {Q("mpris:length"), QVariant::fromValue(lengthUs)}};
}

// A player whose answers the test writes. It lives on a thread of its own,
// with a bus connection of its own, so it answers while the test's thread
// waits for the backend.
class ScriptedPlayer final : public QDBusVirtualObject {
public:
    ScriptedPlayer() {
        player_ = {{Q("PlaybackStatus"), Q("Paused")},
                   {Q("Metadata"), Track("/t/1", "Night Drive")},
                   {Q("Position"), QVariant::fromValue(qlonglong{5'000'000})},
                   {Q("Rate"), 1.0},
                   {Q("Volume"), 0.5},
                   {Q("Shuffle"), false},
                   {Q("LoopStatus"), Q("None")},
                   {Q("CanControl"), true},
                   {Q("CanPlay"), true},
                   {Q("CanPause"), true},
                   {Q("CanGoNext"), true},
                   {Q("CanGoPrevious"), true},
                   {Q("CanSeek"), true}};
        root_ = {{Q("Identity"), Q("Scripted")}, {Q("HasTrackList"), false}};
    }

    // On its thread: onto the bus under kName, which a player that takes
    // over (TakeOver) may take from it.
    void Come() {
        bus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection_);
        bus_.registerVirtualObject(kPath, this);
        bus_.interface()->registerService(kName,
                                          takeOver_
                                              ? QDBusConnectionInterface::ReplaceExistingService
                                              : QDBusConnectionInterface::DontQueueService,
                                          QDBusConnectionInterface::AllowReplacement);
    }
    void Leave() {
        bus_.unregisterService(kName);
        bus_.unregisterObject(kPath);
        QDBusConnection::disconnectFromBus(connection_);
    }
    // Before Come: it comes on a connection of its own and takes kName from
    // the player that has it, as a restarted player replacing its old self.
    void TakeOver() {
        connection_ = QStringLiteral("scripted-player-taking-over");
        takeOver_ = true;
    }

    // What the test scripts.
    void SetPlayer(const QString& name, const QVariant& value, bool signal = true) {
        {
            std::lock_guard lock(mutex_);
            player_.insert(name, value);
        }
        if (signal) {
            Changed(QStringLiteral("org.mpris.MediaPlayer2.Player"), {{name, value}});
        }
    }
    void SetRoot(const QString& name, const QVariant& value) {
        std::lock_guard lock(mutex_);
        root_.insert(name, value);
    }
    void SetTracks(std::vector<QVariantMap> tracks) {
        std::lock_guard lock(mutex_);
        tracks_ = std::move(tracks);
    }
    void SetPlaylists(std::vector<PlaylistRow> playlists) {
        std::lock_guard lock(mutex_);
        playlists_ = std::move(playlists);
        hasPlaylists_ = true;
    }
    // From now on Pause and Play only flip a pause switch, which, like
    // mpv, it looks at between calls: only when it is asked for its state
    // or told to (SeeSwitch). It says Paused or Playing only when the
    // switch it sees has changed since it last looked.
    void PauseLikeMpv() {
        std::lock_guard lock(mutex_);
        switchLikeMpv_ = true;
        pauseSwitch_ = seenSwitch_ = false;
    }
    void SeeSwitch() {
        std::lock_guard lock(mutex_);
        SeeSwitchLocked();
    }
    // Its next GetAll of the Player properties is answered with them as
    // they are when asked, but only once the test lets it (SendHeld).
    void HoldGetAll() {
        std::lock_guard lock(mutex_);
        holdGetAll_ = true;
    }
    bool Holding() const {
        std::lock_guard lock(mutex_);
        return held_.has_value();
    }
    void SendHeld() {
        std::lock_guard lock(mutex_);
        if (held_) {
            bus_.send(*held_);
            held_.reset();
        }
    }
    void Hang(const QString& method) {
        std::lock_guard lock(mutex_);
        hang_.insert(method);
    }
    // Answers `method` only after `delay`, as a player on a busy desktop.
    void AnswerLate(const QString& method, std::chrono::milliseconds delay) {
        std::lock_guard lock(mutex_);
        late_[method] = delay;
    }
    void Fail(const QString& method) {
        std::lock_guard lock(mutex_);
        fail_.insert(method);
    }
    // The calls it got: "Member arg, arg".
    std::vector<std::string> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    bool Got(const std::string& call) const {
        const auto calls = Calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    void Signal(const QString& interface, const QString& name, const QVariantList& arguments) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, interface, name);
        signal.setArguments(arguments);
        bus_.send(signal);
    }
    void Changed(const QString& interface, const QVariantMap& changed) {
        Signal(kProperties, QStringLiteral("PropertiesChanged"),
               {interface, changed, QStringList()});
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        const QVariantList arguments = message.arguments();
        std::lock_guard lock(mutex_);
        std::string call = member.toStdString();
        for (int i = 0; i < arguments.size(); ++i) {
            QVariant argument = arguments[i];
            if (argument.metaType() == QMetaType::fromType<QDBusVariant>()) {
                argument = argument.value<QDBusVariant>().variant();
            }
            const QString text = argument.metaType() == QMetaType::fromType<QDBusObjectPath>()
                                     ? argument.value<QDBusObjectPath>().path()
                                     : argument.toString();
            call += (i == 0 ? " " : ", ") + text.toStdString();
        }
        if (member != QStringLiteral("GetAll") && member != QStringLiteral("Get")) {
            calls_.push_back(call);
        }
        if (hang_.count(member) != 0) {
            return true;  // never answered
        }
        if (fail_.count(member) != 0) {
            connection.send(message.createErrorReply(QStringLiteral("org.mpris.Scripted.Error"),
                                                     QStringLiteral("scripted to fail")));
            return true;
        }
        const QString interface = arguments.isEmpty() ? QString() : arguments[0].toString();
        if (switchLikeMpv_) {
            if (member == QStringLiteral("Pause") || member == QStringLiteral("Play")) {
                pauseSwitch_ = member == QStringLiteral("Pause");
            } else if (member == QStringLiteral("GetAll") ||
                       (member == QStringLiteral("Get") &&
                        arguments.value(1).toString() == QStringLiteral("PlaybackStatus"))) {
                SeeSwitchLocked();
            }
        }
        QDBusMessage reply = message.createReply();
        if (member == QStringLiteral("GetAll")) {
            if (interface == QStringLiteral("org.mpris.MediaPlayer2.Player")) {
                reply << player_;
                if (holdGetAll_) {
                    holdGetAll_ = false;
                    held_ = reply;
                    return true;
                }
            } else if (interface == kRoot) {
                reply << root_;
            } else if (interface == QStringLiteral("org.mpris.MediaPlayer2.Playlists") &&
                       hasPlaylists_) {
                reply << QVariantMap{{Q("PlaylistCount"), static_cast<uint>(playlists_.size())},
                                     {Q("Orderings"), QStringList{Q("Alphabetical")}}};
            } else {
                reply = message.createErrorReply(
                    QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"), interface);
            }
        } else if (member == QStringLiteral("Get") && arguments.size() == 2) {
            const QString name = arguments[1].toString();
            if (name == QStringLiteral("Tracks")) {
                QList<QDBusObjectPath> ids;
                for (const QVariantMap& track : tracks_) {
                    ids.push_back(track.value(Q("mpris:trackid")).value<QDBusObjectPath>());
                }
                reply << QVariant::fromValue(QDBusVariant(QVariant::fromValue(ids)));
            } else {
                reply << QVariant::fromValue(QDBusVariant(player_.value(name)));
            }
        } else if (member == QStringLiteral("GetTracksMetadata")) {
            // In another order than asked: the backend keeps the track list's.
            QList<QVariantMap> listed(tracks_.rbegin(), tracks_.rend());
            reply << QVariant::fromValue(listed);
        } else if (member == QStringLiteral("GetPlaylists")) {
            reply << QVariant::fromValue(QList<PlaylistRow>(playlists_.begin(), playlists_.end()));
        }
        if (const auto late = late_.find(member); late != late_.end()) {
            QTimer::singleShot(late->second, this, [this, reply] { bus_.send(reply); });
            return true;
        }
        connection.send(reply);
        return true;
    }

private:
    void SeeSwitchLocked() {
        if (pauseSwitch_ != seenSwitch_) {
            seenSwitch_ = pauseSwitch_;
            const QString status = seenSwitch_ ? Q("Paused") : Q("Playing");
            player_.insert(Q("PlaybackStatus"), status);
            Changed(QStringLiteral("org.mpris.MediaPlayer2.Player"),
                    {{Q("PlaybackStatus"), status}});
        }
    }

    mutable std::mutex mutex_;  // guards everything below; the bus calls on its own thread
    QDBusConnection bus_{QString()};
    QString connection_ = QStringLiteral("scripted-player");
    bool takeOver_ = false;
    QVariantMap player_;
    QVariantMap root_;
    std::vector<QVariantMap> tracks_;
    std::vector<PlaylistRow> playlists_;
    bool hasPlaylists_ = false;
    std::set<QString> hang_;
    std::set<QString> fail_;
    std::map<QString, std::chrono::milliseconds> late_;
    std::vector<std::string> calls_;
    bool holdGetAll_ = false;
    std::optional<QDBusMessage> held_;
    bool switchLikeMpv_ = false;
    bool pauseSwitch_ = false;
    bool seenSwitch_ = false;
};

class MprisScriptedPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::OnPrivateBus()) {
            GTEST_SKIP() << "not on a session bus of its own: run it through ctest, or as "
                            "dbus-run-session -- mpris_player_tests";
        }
        qDBusRegisterMetaType<PlaylistRow>();
        qDBusRegisterMetaType<QList<PlaylistRow>>();
        qDBusRegisterMetaType<QList<QVariantMap>>();
        thread_.start();
        player_ = new ScriptedPlayer;
        player_->moveToThread(&thread_);
        Script();
        OnPlayerThread([this] { player_->Come(); });
        backend_ = std::make_unique<MprisBackend>(Options());
        backend_->Start([this](PlayerBackend::Task task) {
            std::lock_guard lock(tasksMutex_);
            tasks_.push_back(std::move(task));
        });
        // Or, where the script holds its first answer, until it is asked.
        ASSERT_TRUE(Eventually([&] { return player_->Holding() || Status().current.has_value(); }));
    }
    void TearDown() override {
        if (backend_) {
            backend_->Stop();
        }
        if (player_) {
            OnPlayerThread([this] { player_->Leave(); });
            player_->deleteLater();
            thread_.quit();
            thread_.wait();
        }
    }
    // What a case scripts before the player comes onto the bus.
    virtual void Script() {}
    // A short wait for answers: the cases of silence end sooner.
    virtual MprisOptions Options() { return MprisOptions{"", std::chrono::milliseconds(300)}; }

    void OnPlayerThread(std::function<void()> work) {
        QMetaObject::invokeMethod(player_, std::move(work), Qt::BlockingQueuedConnection);
    }

    // Runs what the backend posted, as the server loop does.
    void RunTasks() {
        std::deque<PlayerBackend::Task> tasks;
        {
            std::lock_guard lock(tasksMutex_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks) {
            Events out;
            task(*backend_, out);
            for (auto& event : out) {
                events_.push_back(std::string(event->TypeName()));
            }
        }
    }
    template <class Done>
    bool Eventually(Done&& done) {
        return WaitUntil([&] {
            RunTasks();
            return done();
        });
    }
    PlayerStatus Status() { return backend_->Status(); }

    // mpv playing a file that it opens by its URI, stopped by the server the
    // way mpv stops: it forgets the track. Empty if it did not get there.
    QVariantMap StopAFileAsMpvDoes() {
        QVariantMap file = Track("/t/1", "Night Drive (file)");
        file.insert(Q("xesam:url"), Q("file:///music/night-drive.flac"));
        OnPlayerThread([this] {
            player_->SetRoot(Q("SupportedUriSchemes"), QStringList{Q("http")});
            player_->Changed(kRoot, {{Q("SupportedUriSchemes"), QStringList{Q("http")}}});
            player_->PauseLikeMpv();
        });
        player_->SetPlayer(Q("PlaybackStatus"), Q("Playing"));
        player_->SetPlayer(Q("Metadata"), file);
        if (!Eventually([&] {
                return Status().current && Status().current->title == "Night Drive (file)";
            }) ||
            backend_->Transport(TransportCommand::Stop, none_) != kSuccess) {
            return {};
        }
        player_->SetPlayer(Q("PlaybackStatus"), Q("Stopped"));
        player_->SetPlayer(Q("Metadata"), QVariantMap{});
        return Eventually([&] { return !Status().current.has_value(); }) ? file : QVariantMap{};
    }

    QThread thread_;
    ScriptedPlayer* player_ = nullptr;
    std::unique_ptr<MprisBackend> backend_;
    std::mutex tasksMutex_;
    std::deque<PlayerBackend::Task> tasks_;
    std::vector<std::string> events_;
    Events none_;
};

TEST_F(MprisScriptedPlayerTest, CommandsBecomeTheRightCallsAndAbilitiesAreKept) {
    EXPECT_EQ(backend_->Status().current->title, "Night Drive");
    EXPECT_EQ(backend_->Status().volume, 50);
    EXPECT_EQ(backend_->SetPlaybackPosition(42, none_), kSuccess);
    EXPECT_TRUE(player_->Got("SetPosition /t/1, 42000000"));
    EXPECT_EQ(backend_->SetPlaybackPosition(101, none_), kBadParameter) << "past the end";

    // A track without an id can only be moved relative to where it is.
    player_->SetPlayer(Q("Metadata"), QVariantMap{{Q("xesam:title"), Q("No Id")}});
    ASSERT_TRUE(Eventually([&] { return Status().current->title == "No Id"; }));
    EXPECT_EQ(backend_->SetPlaybackPosition(20, none_), kSuccess);
    EXPECT_TRUE(WaitUntil([&] {
        const auto calls = player_->Calls();
        return !calls.empty() && calls.back().rfind("Seek ", 0) == 0;
    }));

    // What the player says it cannot do never reaches it, nor a volume
    // where it has none that makes sense.
    // Told in one signal: waiting for the first of two would race the second.
    player_->SetPlayer(Q("CanGoNext"), false, false);
    player_->SetPlayer(Q("CanSeek"), false, false);
    player_->SetPlayer(Q("Volume"), Q("loud"), false);
    player_->Changed(Q("org.mpris.MediaPlayer2.Player"),
                     {{Q("CanGoNext"), false}, {Q("CanSeek"), false}, {Q("Volume"), Q("loud")}});
    ASSERT_TRUE(Eventually(
        [&] { return backend_->Transport(TransportCommand::Next, none_) == kUnsupported; }));
    const std::size_t calls = player_->Calls().size();
    EXPECT_EQ(Status().volume, -1);
    EXPECT_EQ(backend_->SetVolume(10, none_), kUnsupported);
    EXPECT_EQ(backend_->SetPlaybackPosition(3, none_), kUnsupported);
    EXPECT_EQ(backend_->Transport(TransportCommand::FastForward, none_), kUnsupported);
    EXPECT_EQ(backend_->Transport(TransportCommand::Next, none_), kUnsupported);
    EXPECT_EQ(player_->Calls().size(), calls);
}

TEST_F(MprisScriptedPlayerTest, ErrorsAndSilenceFromThePlayerAreFailuresNotStalls) {
    testing::LogCapture log(kLogError);
    player_->Fail(Q("Next"));
    EXPECT_EQ(backend_->Transport(TransportCommand::Next, none_), kPlayerFailed);

    player_->Hang(Q("Play"));
    EXPECT_EQ(backend_->Transport(TransportCommand::Play, none_), kPlayerFailed);
    // While that answer is missing, the next command is refused at once
    // instead of waiting as well; what the server knows is still answered.
    EXPECT_EQ(backend_->Transport(TransportCommand::Previous, none_), kPlayerFailed);
    EXPECT_FALSE(player_->Got("Previous"));
    EXPECT_EQ(backend_->Status().current->title, "Night Drive");
    // Once the bus gives up on the call, commands go through again.
    EXPECT_TRUE(WaitUntil(
        [&] { return backend_->Transport(TransportCommand::Previous, none_) == kSuccess; },
        std::chrono::seconds(6)));
    // A player that signals a change is alive: commands go through before
    // the bus gives up on the call it left unanswered.
    EXPECT_EQ(backend_->Transport(TransportCommand::Play, none_), kPlayerFailed);
    player_->SetPlayer(Q("PlaybackStatus"), Q("Playing"));
    ASSERT_TRUE(Eventually([&] { return Status().playingState == PlayingState::Playing; }));
    EXPECT_TRUE(WaitUntil(
        [&] { return backend_->Transport(TransportCommand::Previous, none_) == kSuccess; },
        std::chrono::milliseconds(1500)));

    std::string lines;
    for (const std::string& line : log.Lines()) {
        lines += line + "\n";
    }
    EXPECT_NE(lines.find("refused Next"), std::string::npos) << lines;
    EXPECT_NE(lines.find("did not answer Play"), std::string::npos) << lines;
    EXPECT_NE(lines.find("has not answered the last command yet"), std::string::npos) << lines;
}

TEST_F(MprisScriptedPlayerTest, APlayerLeavingMidCallIsAFailureAndComingBackIsFollowed) {
    player_->Hang(Q("Play"));
    player_->SetPlayer(Q("PlaybackStatus"), Q("Playing"));
    ASSERT_TRUE(Eventually([&] { return Status().playingState == PlayingState::Playing; }));
    EXPECT_EQ(backend_->Transport(TransportCommand::Play, none_), kPlayerFailed);
    std::vector<Speaker> speakers;
    backend_->Speakers(&speakers);
    ASSERT_EQ(speakers.size(), 1u);
    const std::string left = speakers[0].id;
    OnPlayerThread([this] { player_->Leave(); });
    ASSERT_TRUE(Eventually([&] { return Status().playingState == PlayingState::Stopped; }));
    EXPECT_FALSE(Status().current);
    EXPECT_EQ(backend_->Transport(TransportCommand::Play, none_), kPlayerFailed);
    backend_->Speakers(&speakers);
    EXPECT_TRUE(speakers.empty());
    EXPECT_EQ(backend_->SelectSpeaker(left, none_), kNotFound);

    // Back on the bus (under another unique name), it is followed again.
    OnPlayerThread([this] { player_->Come(); });
    ASSERT_TRUE(Eventually([&] { return Status().current.has_value(); }));
    EXPECT_EQ(Status().current->title, "Night Drive");
    player_->SetPlayer(Q("PlaybackStatus"), Q("Paused"));
    EXPECT_TRUE(Eventually([&] { return Status().playingState == PlayingState::Paused; }));
    backend_->Speakers(&speakers);
    ASSERT_EQ(speakers.size(), 1u);
    EXPECT_EQ(backend_->SelectSpeaker(speakers[0].id, none_), kSuccess);
    // The call the old one never answered does not hold back the new one.
    EXPECT_EQ(backend_->Transport(TransportCommand::Next, none_), kSuccess);
}

// The current track's cover is served while it plays, and nothing else:
// what the player names as its cover goes through the same checks as any
// file, so a secret named like a picture is not served.
TEST_F(MprisScriptedPlayerTest, TheCurrentTracksCoverIsServedAndNothingElse) {
    char pattern[] = "/tmp/vantor-cover-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "a picture";
    std::ofstream(folder / "cover.png", std::ios::binary) << png;
    std::ofstream(folder / "secret.png") << "-----BEGIN OPENSSH PRIVATE KEY-----\n";
    const auto covered = [&](const char* id, const char* title, const char* file) {
        QVariantMap track = Track(id, title);
        track.insert(Q("mpris:artUrl"),
                     QString::fromStdString("file://" + (folder / file).string()));
        return track;
    };
    std::string path;
    std::string bytes;
    std::string type;
    player_->SetPlayer(Q("Metadata"), covered("/t/1", "Covered", "cover.png"));
    ASSERT_TRUE(Eventually([&] { return Status().current->title == "Covered"; }));
    ASSERT_EQ(backend_->AlbumArtPath(&path), kSuccess);
    EXPECT_EQ(path.substr(path.size() - 4), ".png") << path;
    const int cover = std::stoi(path.substr(5));
    ASSERT_EQ(backend_->AlbumArt(cover, &bytes, &type), kSuccess);
    EXPECT_EQ(bytes, png);
    EXPECT_EQ(type, "image/png");

    // Only the current track's: another one's is no longer served, and a
    // track without a cover has none.
    player_->SetPlayer(Q("Metadata"), covered("/t/2", "Same Cover", "cover.png"));
    ASSERT_TRUE(Eventually([&] { return Status().current->title == "Same Cover"; }));
    ASSERT_EQ(backend_->AlbumArtPath(&path), kSuccess);
    EXPECT_EQ(backend_->AlbumArt(cover, &bytes, &type), kNotFound) << path;
    player_->SetPlayer(Q("Metadata"), Track("/t/2", "Bare"));
    ASSERT_TRUE(Eventually([&] { return Status().current->title == "Bare"; }));
    EXPECT_EQ(backend_->AlbumArtPath(&path), kNotFound);

    testing::LogCapture log(kLogError);
    player_->SetPlayer(Q("Metadata"), covered("/t/3", "Secret", "secret.png"));
    ASSERT_TRUE(Eventually([&] { return Status().current->title == "Secret"; }));
    ASSERT_EQ(backend_->AlbumArtPath(&path), kSuccess);
    bytes.clear();
    EXPECT_EQ(backend_->AlbumArt(std::stoi(path.substr(5)), &bytes, &type), kNotFound);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(log.Lines().size(), 1u);
    std::filesystem::remove_all(folder);
}

// A player slow to tell its state when the server starts: the server is
// ready only once it has, and a command sent at once reaches the player.
class MprisSlowStartTest : public MprisScriptedPlayerTest {
protected:
    void Script() override { player_->HoldGetAll(); }
};

TEST_F(MprisSlowStartTest, TheStartIsOverOnlyOnceThePlayerIsKnown) {
    RunTasks();
    EXPECT_FALSE(backend_->WaitForPlayers(std::chrono::milliseconds(0)));
    EXPECT_EQ(backend_->Transport(TransportCommand::Play, none_), kPlayerFailed) << "not yet known";
    player_->SendHeld();
    ASSERT_TRUE(Eventually([&] { return backend_->WaitForPlayers(std::chrono::milliseconds(0)); }));
    // No waiting for the view here: it came before the start was over.
    EXPECT_EQ(backend_->Transport(TransportCommand::Play, none_), kSuccess);
    EXPECT_TRUE(player_->Got("Play"));
}

// The player's bus name passes to another process (a player restarted with
// --replace, say) while the server reads the players at its start: the
// start is over only once the one that has the name now is read.
class MprisReplacedAtStartTest : public MprisScriptedPlayerTest {
protected:
    void Script() override { player_->HoldGetAll(); }
};

TEST_F(MprisReplacedAtStartTest, TheStartIsOverOnlyOnceThePlayerThatTookTheNameIsKnown) {
    QThread thread;
    thread.start();
    auto* next = new ScriptedPlayer;
    next->moveToThread(&thread);
    next->HoldGetAll();
    next->TakeOver();
    const auto onNext = [next](std::function<void()> work) {
        QMetaObject::invokeMethod(next, std::move(work), Qt::BlockingQueuedConnection);
    };
    onNext([next] { next->Come(); });
    ASSERT_TRUE(WaitUntil([&] { return next->Holding(); })) << "the new owner was never read";
    RunTasks();
    const bool ready = backend_->WaitForPlayers(std::chrono::milliseconds(0));
    EXPECT_FALSE(ready) << "the start was over before the player that took the name was read";
    if (ready) {
        EXPECT_EQ(backend_->Transport(TransportCommand::Play, none_), kPlayerFailed)
            << "a Play sent once the server said it was ready";
    }
    onNext([next] { next->SendHeld(); });
    EXPECT_TRUE(Eventually([&] { return backend_->WaitForPlayers(std::chrono::milliseconds(0)); }));
    onNext([next] { next->Leave(); });
    next->deleteLater();
    thread.quit();
    thread.wait();
}

// The whole server starting in front of a player slow to tell its state: a
// client that connects and asks for Play meanwhile is answered once the
// player is known, and the Play reaches it instead of being refused.
TEST(MprisServerStartTest, AClientThatComesDuringTheStartIsServedOnceThePlayerIsKnown) {
    if (!testing::OnPrivateBus()) {
        GTEST_SKIP() << "not on a session bus of its own";
    }
    QThread thread;
    thread.start();
    auto* player = new ScriptedPlayer;
    player->moveToThread(&thread);
    player->HoldGetAll();
    const auto onPlayer = [player](std::function<void()> work) {
        QMetaObject::invokeMethod(player, std::move(work), Qt::BlockingQueuedConnection);
    };
    onPlayer([player] { player->Come(); });
    {
        ServerOptions options;
        options.bindAddress = "127.0.0.1";
        options.port = 0;
        options.discovery = false;
        options.mediaService = false;
        ServerParts parts;
        parts.makePlayer = [] { return std::make_shared<MprisBackend>(MprisOptions{}); };
        MessageServer server(options, std::move(parts));
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(WaitUntil([&] { return player->Holding(); }));
        testing::RawPeer client(server.Port());
        ASSERT_TRUE(client.Connected());
        std::string play = PlayRequest().ToXml();
        play.push_back('\0');
        ASSERT_TRUE(client.Send(play));
        std::string received = client.Receive(std::chrono::milliseconds(500));
        onPlayer([player] { player->SendHeld(); });
        ASSERT_TRUE(WaitUntil([&] {
            received += client.Receive(std::chrono::milliseconds(50));
            return received.find("PlayResponse") != std::string::npos;
        }));
        const std::size_t begin = received.find("<PlayResponse");
        ASSERT_NE(begin, std::string::npos) << received;
        PlayResponse answer;
        answer.FromXml(received.substr(begin, received.find('\0', begin) - begin));
        EXPECT_EQ(answer.returnCode, kSuccess) << "refused while the server was starting";
        EXPECT_TRUE(WaitUntil([&] { return player->Got("Play"); }));
    }
    onPlayer([player] { player->Leave(); });
    player->deleteLater();
    thread.quit();
    thread.wait();
}

class MprisSlowPlayerTest : public MprisScriptedPlayerTest {
protected:
    MprisOptions Options() override { return MprisOptions{}; }
};

TEST_F(MprisSlowPlayerTest, AnAnswerThatTakesMostOfASecondIsStillAnAnswer) {
    player_->AnswerLate(Q("Play"), std::chrono::milliseconds(800));
    EXPECT_EQ(backend_->Transport(TransportCommand::Play, none_), kSuccess);
    EXPECT_EQ(backend_->Transport(TransportCommand::Next, none_), kSuccess) << "nothing stalled";
    EXPECT_TRUE(player_->Got("Next"));
}

// The server loop is the thread that calls the backend: while a command
// waits for the player, no other client is read or answered, no event is
// sent. A player that stopped answering altogether (a frozen process)
// costs the loop one wait; a user who presses again a little later, the
// player still silent, is refused at once rather than freezing every
// client once more.
TEST_F(MprisSlowPlayerTest, AFrozenPlayerCostsTheLoopOneWaitNotOneForEachLaterPress) {
    player_->Hang(Q("Next"));
    EXPECT_EQ(backend_->Transport(TransportCommand::Next, none_), kPlayerFailed);
    // The player has answered nothing since; the user tries again.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    const auto pressed = std::chrono::steady_clock::now();
    EXPECT_EQ(backend_->Transport(TransportCommand::Next, none_), kPlayerFailed);
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - pressed);
    EXPECT_LT(held.count(), 500) << "the loop was held " << held.count()
                                 << " ms again for a player that has answered nothing";
}

// Commands from several clients, read in one pass of the loop, to a player
// that answers each after 1.5 s: each waits in turn, so the loop is held
// for all of them together and a status asked behind them waits as long.
TEST_F(MprisSlowPlayerTest, CommandsToASlowPlayerDoNotHoldTheLoopForEachInTurn) {
    player_->AnswerLate(Q("Next"), std::chrono::milliseconds(1500));
    const auto began = std::chrono::steady_clock::now();
    for (int client = 0; client < 4; ++client) {
        backend_->Transport(TransportCommand::Next, none_);
    }
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - began);
    // vantorctl gives up on an answer after 5 s.
    EXPECT_LT(held.count(), 2500) << "the loop was held " << held.count()
                                  << " ms by four commands: a status asked behind them "
                                     "waits as long";
}
class MprisTrackListTest : public MprisScriptedPlayerTest {
protected:
    void Script() override {
        player_->SetRoot(Q("HasTrackList"), true);
        player_->SetTracks({Track("/t/0", "Summer Rain"), Track("/t/1", "Night Drive"),
                            Track("/t/2", "Slow Dance")});
        player_->SetPlaylists({{QDBusObjectPath(Q("/p/evening")), Q("Evening"), QString()},
                               {QDBusObjectPath(Q("/p/morning")), Q("Morning"), QString()}});
    }
    std::vector<std::string> Titles(const ListPage& page) {
        std::vector<std::string> titles;
        for (const LibraryEntry& entry : page.entries) {
            titles.push_back(entry.title);
        }
        return titles;
    }
};

TEST_F(MprisTrackListTest, TheTrackListIsTheQueueAndPlaylistsTheLibrary) {
    using Titles = std::vector<std::string>;
    ListPage page;
    ASSERT_TRUE(Eventually(
        [&] { return backend_->QueuePage(0, -1, &page) == kSuccess && page.total == 3; }));
    EXPECT_EQ(this->Titles(page), (Titles{"Summer Rain", "Night Drive", "Slow Dance"}));
    EXPECT_EQ(Status().queuePosition, 1);
    EXPECT_EQ(Status().queueLength, 3);
    EXPECT_EQ(backend_->SetQueuePosition(2, none_), kSuccess);
    EXPECT_TRUE(player_->Got("GoTo /t/2"));
    EXPECT_TRUE(player_->Got("Play")) << "paused, the entry chosen is played";
    EXPECT_EQ(backend_->SetQueuePosition(3, none_), kBadParameter);

    ASSERT_TRUE(Eventually([&] {
        return backend_->Browse("/", 0, -1, &page) == kSuccess && !page.entries.empty() &&
               page.entries[0].title == "Playlists";
    }));
    ASSERT_EQ(backend_->Browse("/Playlists", 0, -1, &page), kSuccess);
    EXPECT_EQ(this->Titles(page), (Titles{"Evening", "Morning"}));
    MediaSelector evening;
    evening.libPath = page.entries[0].path;
    EXPECT_EQ(backend_->PlayNow(evening, -1, none_), kSuccess);
    EXPECT_TRUE(player_->Got("ActivatePlaylist /p/evening"));
    EXPECT_EQ(backend_->Browse("/Nowhere", 0, -1, &page), kNotFound);

    ASSERT_EQ(backend_->Search("MORN", 0, -1, &page), kSuccess);
    EXPECT_EQ(this->Titles(page), (Titles{"Morning"}));
    ASSERT_EQ(backend_->Search("slow", 0, -1, &page), kSuccess);
    EXPECT_EQ(this->Titles(page), (Titles{"Slow Dance"}));
    MediaSelector slow;
    slow.id = page.entries[0].id;
    EXPECT_EQ(backend_->PlayNow(slow, -1, none_), kSuccess);
    EXPECT_TRUE(player_->Got("GoTo /t/2"));

    // A replaced track list is read again; one declared but empty leaves
    // the current track as the queue.
    player_->SetTracks({Track("/t/7", "Paper Fields")});
    player_->Signal(Q("org.mpris.MediaPlayer2.TrackList"), Q("TrackListReplaced"),
                    {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(Q("/t/7"))}),
                     QVariant::fromValue(QDBusObjectPath(Q("/t/7")))});
    ASSERT_TRUE(Eventually([&] {
        return backend_->QueuePage(0, -1, &page) == kSuccess &&
               this->Titles(page) == Titles{"Paper Fields"};
    }));

    // A track listed before the player read its tags shows its file's name
    // until then, and its title once the player has it, unannounced.
    const QVariantMap untagged = {
        {Q("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(Q("/t/8")))},
        {Q("xesam:url"), Q("file:///music/Glass%20Orchard/08.flac")}};
    player_->SetTracks({Track("/t/7", "Paper Fields"), untagged});
    player_->Signal(
        Q("org.mpris.MediaPlayer2.TrackList"), Q("TrackAdded"),
        {QVariant::fromValue(untagged), QVariant::fromValue(QDBusObjectPath(Q("/t/7")))});
    ASSERT_TRUE(Eventually([&] {
        return backend_->QueuePage(0, -1, &page) == kSuccess &&
               this->Titles(page) == Titles{"Paper Fields", "08.flac"};
    }));
    player_->SetTracks({Track("/t/7", "Paper Fields"), Track("/t/8", "Late Tram")});
    EXPECT_TRUE(Eventually([&] {
        return backend_->QueuePage(0, -1, &page) == kSuccess &&
               this->Titles(page) == Titles{"Paper Fields", "Late Tram"};
    })) << this->Titles(page).back();
    // VLC lists a track added to it only once it moves to another track,
    // and says nothing of the list then.
    player_->SetTracks(
        {Track("/t/7", "Paper Fields"), Track("/t/8", "Late Tram"), Track("/t/9", "Glass Rain")});
    player_->SetPlayer(Q("Metadata"), Track("/t/8", "Late Tram"));
    EXPECT_TRUE(Eventually([&] {
        return backend_->QueuePage(0, -1, &page) == kSuccess && page.total == 3;
    })) << page.total;

    player_->SetTracks({});
    player_->Signal(Q("org.mpris.MediaPlayer2.TrackList"), Q("TrackRemoved"),
                    {QVariant::fromValue(QDBusObjectPath(Q("/t/7")))});
    ASSERT_TRUE(Eventually([&] {
        return backend_->QueuePage(0, -1, &page) == kSuccess &&
               this->Titles(page) == Titles{"Late Tram"};
    }));
}

// The queue's Play on a player that keeps its track list but shows no
// current track once stopped: the entry chosen plays, not the file the
// server stopped earlier.
TEST_F(MprisTrackListTest, TheQueuesPlayAfterAStopPlaysTheEntryChosen) {
    QVariantMap first = Track("/t/1", "Night Drive (file)");
    first.insert(Q("xesam:url"), Q("file:///music/night-drive.flac"));
    player_->SetPlayer(Q("Metadata"), first);
    ASSERT_TRUE(Eventually([&] {
        ListPage page;
        return backend_->QueuePage(0, -1, &page) == kSuccess && page.total == 3 &&
               Status().current && Status().current->title == "Night Drive (file)";
    }));
    ASSERT_EQ(backend_->Transport(TransportCommand::Stop, none_), kSuccess);
    player_->SetPlayer(Q("PlaybackStatus"), Q("Stopped"));
    player_->SetPlayer(Q("Metadata"), QVariantMap{});
    ASSERT_TRUE(Eventually([&] { return !Status().current.has_value(); }));

    EXPECT_EQ(backend_->SetQueuePosition(2, none_), kSuccess);
    EXPECT_TRUE(player_->Got("GoTo /t/2"));
    EXPECT_FALSE(player_->Got("OpenUri file:///music/night-drive.flac"))
        << "the stopped song was opened instead of the entry chosen";
}

// A player that shows no track once stopped: Play after the server's Stop
// still reaches it, whether it opens no URIs or refuses the one given; the
// stopped file is opened again only by a player that opens URIs, and only
// until it shows a track again.
TEST_F(MprisScriptedPlayerTest, PlayAfterAStopReachesAPlayerThatOpensNoUris) {
    const std::string reopen = "OpenUri file:///music/night-drive.flac";
    QVariantMap first = Track("/t/1", "Night Drive (file)");
    first.insert(Q("xesam:url"), Q("file:///music/night-drive.flac"));
    // The calls Play made after a Stop that left the player showing nothing.
    const auto playAfterStop = [&](ResultCode* code) {
        player_->SetPlayer(Q("PlaybackStatus"), Q("Playing"));
        player_->SetPlayer(Q("Metadata"), first);
        EXPECT_TRUE(Eventually(
            [&] { return Status().current && Status().current->title == "Night Drive (file)"; }));
        EXPECT_EQ(backend_->Transport(TransportCommand::Stop, none_), kSuccess);
        player_->SetPlayer(Q("PlaybackStatus"), Q("Stopped"));
        player_->SetPlayer(Q("Metadata"), QVariantMap{});
        EXPECT_TRUE(Eventually([&] { return !Status().current.has_value(); }));
        const std::size_t before = player_->Calls().size();
        *code = backend_->Transport(TransportCommand::Play, none_);
        const auto calls = player_->Calls();
        return std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before),
                                        calls.end());
    };
    using Calls = std::vector<std::string>;
    ResultCode code = kPlayerFailed;

    OnPlayerThread([this] { player_->Fail(Q("OpenUri")); });
    EXPECT_EQ(playAfterStop(&code), Calls{"Play"}) << "lists no URI schemes";
    EXPECT_EQ(code, kSuccess);

    // mpv lists only network schemes, yet opens files.
    OnPlayerThread([this] {
        player_->SetRoot(Q("SupportedUriSchemes"), QStringList{Q("http")});
        player_->Changed(kRoot, {{Q("SupportedUriSchemes"), QStringList{Q("http")}}});
    });
    EXPECT_EQ(playAfterStop(&code), (Calls{"Pause", reopen, "Play"})) << "refuses the file";
    EXPECT_EQ(code, kSuccess);

    // Once it has shown a track again, a stop of its own is not the server's.
    player_->SetPlayer(Q("Metadata"), Track("/t/2", "Slow Dance"));
    ASSERT_TRUE(Eventually([&] { return Status().current->title == "Slow Dance"; }));
    player_->SetPlayer(Q("Metadata"), QVariantMap{});
    ASSERT_TRUE(Eventually([&] { return !Status().current.has_value(); }));
    const std::size_t before = player_->Calls().size();
    EXPECT_EQ(backend_->Transport(TransportCommand::Play, none_), kSuccess);
    const Calls calls = player_->Calls();
    EXPECT_EQ(Calls(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()),
              Calls{"Play"});
}

// An answer to a read the player took before it signalled a change is
// older than the signal, even where it is handed over after it: what it says
// of the rest is kept, the change is not undone.
TEST_F(MprisScriptedPlayerTest, AnAnswerOlderThanASignalDoesNotUndoIt) {
    OnPlayerThread([this] { player_->HoldGetAll(); });
    player_->SetPlayer(Q("Volume"), 0.8, false);
    ASSERT_EQ(backend_->UpdateLibrary(none_), kSuccess);
    ASSERT_TRUE(WaitUntil([&] { return player_->Holding(); }));
    player_->SetPlayer(Q("PlaybackStatus"), Q("Playing"));
    ASSERT_TRUE(Eventually([&] { return Status().playingState == PlayingState::Playing; }));
    OnPlayerThread([this] { player_->SendHeld(); });
    ASSERT_TRUE(Eventually([&] { return Status().volume == 80; }));
    EXPECT_EQ(Status().playingState, PlayingState::Playing) << "the older answer undid the signal";
}

// mpv looks at its pause switch only between calls and says it plays only
// once it has seen the switch change: a Pause and Play taken in one go it
// never sees, and it goes on saying "Stopped" while it plays. Play after the
// server's Stop sends Play only once the player has seen the Pause.
TEST_F(MprisScriptedPlayerTest, PlayAfterAStopWaitsUntilThePlayerHasSeenThePause) {
    const QVariantMap file = StopAFileAsMpvDoes();
    ASSERT_FALSE(file.isEmpty());

    EXPECT_EQ(backend_->Transport(TransportCommand::Play, none_), kSuccess);
    EXPECT_TRUE(player_->Got("OpenUri file:///music/night-drive.flac"));
    // It opens the file and, later, looks at its switch again.
    player_->SetPlayer(Q("Metadata"), file);
    OnPlayerThread([this] { player_->SeeSwitch(); });
    EXPECT_TRUE(Eventually([&] { return Status().playingState == PlayingState::Playing; }))
        << "the player never saw its pause switch change";
    EXPECT_EQ(Status().current->title, "Night Drive (file)");
}

// Play after a Stop is four calls in a row (Pause, PlaybackStatus until it
// says Paused, OpenUri, Play), each given the whole answer wait: to a
// player that takes 1.5 s over each, one request holds the loop past the
// 5 s vantorctl waits for its answer.
TEST_F(MprisSlowPlayerTest, PlayAfterAStopToASlowPlayerIsAnsweredWithinAClientsWait) {
    const QVariantMap file = StopAFileAsMpvDoes();
    ASSERT_FALSE(file.isEmpty());

    for (const char* method : {"Pause", "Get", "OpenUri", "Play"}) {
        player_->AnswerLate(Q(method), std::chrono::milliseconds(1500));
    }
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(backend_->Transport(TransportCommand::Play, none_), kSuccess);
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - asked);
    // The last calls may be on their way still: the player takes them in order.
    EXPECT_TRUE(WaitUntil([&] { return player_->Got("Play"); }));
    EXPECT_TRUE(player_->Got("OpenUri file:///music/night-drive.flac"));
    EXPECT_LT(held.count(), 5000) << "one Play held the loop " << held.count() << " ms";
}

// Play after a Stop to a player that answers nothing at all (a frozen
// process): its first call, Pause, is left unanswered, so the command did
// nothing and must be refused, not answered as done.
TEST_F(MprisScriptedPlayerTest, PlayAfterAStopToAPlayerThatAnswersNothingIsRefused) {
    QVariantMap file = Track("/t/1", "Night Drive (file)");
    file.insert(Q("xesam:url"), Q("file:///music/night-drive.flac"));
    OnPlayerThread([this] {
        player_->SetRoot(Q("SupportedUriSchemes"), QStringList{Q("http")});
        player_->Changed(kRoot, {{Q("SupportedUriSchemes"), QStringList{Q("http")}}});
    });
    player_->SetPlayer(Q("PlaybackStatus"), Q("Playing"));
    player_->SetPlayer(Q("Metadata"), file);
    ASSERT_TRUE(Eventually(
        [&] { return Status().current && Status().current->title == "Night Drive (file)"; }));
    ASSERT_EQ(backend_->Transport(TransportCommand::Stop, none_), kSuccess);
    player_->SetPlayer(Q("PlaybackStatus"), Q("Stopped"));
    player_->SetPlayer(Q("Metadata"), QVariantMap{});
    ASSERT_TRUE(Eventually([&] { return !Status().current.has_value(); }));

    for (const char* method : {"Pause", "Get", "OpenUri", "Play"}) {
        player_->Hang(Q(method));
    }
    EXPECT_EQ(backend_->Transport(TransportCommand::Play, none_), kPlayerFailed)
        << "answered as done though the player answered none of its calls";
    EXPECT_FALSE(player_->Got("Play")) << "sent on after the first call went unanswered";
}

}  // namespace
}  // namespace vantor::server::mpris

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
