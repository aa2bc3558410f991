#include "EventPump.h"
#include "Scx.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <cerrno>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "MessageBox.h"
#include "Scx32.h"
#include "ServerProcess.h"
#include "TempRoot.h"
#include "TestApp.h"

namespace qlon {
namespace {

using namespace std::chrono_literals;

// A loopback server whose connections run a function of the test.
class ScriptServer : public test::LoopbackServer {
 public:
  using Script = std::function<void(ScriptServer&, int fd)>;
  explicit ScriptServer(Script script) : script_(std::move(script)) { EXPECT_TRUE(Start()); }
  ~ScriptServer() override { Stop(); }

  using LoopbackServer::ReadSome;
  using LoopbackServer::Sleep;
  using LoopbackServer::WriteAll;
  bool Send(int fd, const std::string& s) { return WriteAll(fd, s.data(), s.size()); }
  // Reads until the peer closes (or the server stops); returns what came.
  std::string ReadToEnd(int fd) {
    std::string all;
    while (ReadSome(fd, all, 5s) > 0) {
    }
    return all;
  }

 protected:
  void Handle(int fd) override { script_(*this, fd); }

 private:
  Script script_;
};

// Sends text on connection, then closes.
ScriptServer::Script SendAndClose(std::string text) {
  return [text](ScriptServer& s, int fd) { s.Send(fd, text); };
}

// Pumps the Qt event loop (where the socket events arrive) until done()
// holds or the limit passes.
using test::PumpUntil;

void PumpFor(std::chrono::milliseconds duration) {
  PumpUntil([] { return false; }, duration);
}

// Records every event of a component as a line of text.
struct Recorder {
  explicit Recorder(TSCX& scx) {
    scx.OnNoHost = [this](TSCX*) { log.push_back("nohost"); };
    scx.OnOkHost = [this](TSCX*) { log.push_back("okhost"); };
    scx.OnFail = [this](TSCX*) { log.push_back("fail"); };
    scx.OnConnect = [this](TSCX*, const std::string& ip) { log.push_back("connect " + ip); };
    scx.OnCut = [this](TSCX*) { log.push_back("cut"); };
    scx.OnCanWrite = [this](TSCX*) { log.push_back("canwrite"); };
    scx.OnData = [this](TSCX*, const char* buf, int len) {
      data.append(buf, std::size_t(len));
      blocks.push_back(len);
      if (log.empty() || log.back() != "data") log.push_back("data");
    };
    scx.OnServerConnect = [this](TSCX*, int channel, const std::string& ip) {
      log.push_back("server connect " + std::to_string(channel) + " " + ip);
    };
    scx.OnServerCut = [this](TSCX*, int channel) { log.push_back("server cut " + std::to_string(channel)); };
    scx.OnServerCanWrite = [this](TSCX*, int channel) {
      log.push_back("server canwrite " + std::to_string(channel));
    };
    scx.OnServerData = [this](TSCX*, const char* buf, int len, int channel) {
      serverData[channel].append(buf, std::size_t(len));
    };
  }
  bool Has(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
  bool Ended() const { return Has("cut") || Has("fail") || Has("nohost"); }

  std::vector<std::string> log;
  std::string data;
  std::vector<int> blocks;
  std::map<int, std::string> serverData;
};

using Log = std::vector<std::string>;

template <typename Proc>
Proc Hook(const char* name) {
  return reinterpret_cast<Proc>(ScxEntryPoint(name));
}

// Test names resolve through the library's resolver hook (no outside DNS
// here): "*.test" names are known when they start with "loop", and "wait"
// blocks until the test releases it.
std::mutex gWaitMutex;
std::condition_variable gWaitChanged;
bool gWaitReleased = false;

int TestResolver(const char* host, char* dotted, int size) {
  const std::string name = host;
  if (name == "wait.test") {
    std::unique_lock lock(gWaitMutex);
    gWaitChanged.wait(lock, [] { return gWaitReleased; });
    std::snprintf(dotted, std::size_t(size), "127.0.0.1");
    return 1;
  }
  if (name.rfind("loop", 0) != 0 || name.find(".test") == std::string::npos) return 0;
  std::snprintf(dotted, std::size_t(size), "127.0.0.1");
  return 1;
}

class ScxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::TestApp<QCoreApplication>();
    ASSERT_TRUE(ScxLoaded());
    Hook<void (*)(ScxResolverProc)>("SCX_SetResolver")(TestResolver);
  }
  void TearDown() override {
    if (auto setBlock = Hook<void (*)(int)>("SCX_SetReceiveBlock")) setBlock(65536);
  }

  static void SetBlock(int bytes) { Hook<void (*)(int)>("SCX_SetReceiveBlock")(bytes); }
  static int LocalPort(const TSCX& scx) { return Hook<int (*)(ScxHandle)>("SCX_GetLocalPort")(scx.Handle()); }

  static int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  }
  // What each open descriptor is, for the failure message of a leak test.
  static std::string DescribeDescriptors() {
    std::string all;
    for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      all += e.path().filename().string() + "->" + std::filesystem::read_symlink(e.path(), ec).string() + " ";
    }
    return all;
  }
};

TEST_F(ScxTest, ConnectSendReceiveAndCutByPeer) {
  ScriptServer server([](ScriptServer& s, int fd) {
    std::string got;
    while (got.find("bye") == std::string::npos && s.ReadSome(fd, got, 5s) > 0) {
    }
    s.Send(fd, "echo:" + got);
  });
  TSCX scx;
  Recorder r(scx);
  ASSERT_NE(scx.Connect("127.0.0.1", server.PortText(), 5), 0u);
  EXPECT_EQ(scx.Host(), "127.0.0.1");
  EXPECT_EQ(scx.Port(), server.PortText());
  EXPECT_EQ(scx.TimeoutSecs(), 5);
  EXPECT_TRUE(r.log.empty()) << "nothing is delivered from inside Connect";
  ASSERT_TRUE(PumpUntil([&] { return r.Has("canwrite"); }));
  EXPECT_EQ(r.log, (Log{"okhost", "connect 127.0.0.1", "canwrite"}));
  EXPECT_EQ(scx.State(), scxConnect);
  EXPECT_EQ(scx.LocalAddr(), "127.0.0.1");

  EXPECT_EQ(scx.SendText("hello "), 6);
  scx.SetText("bye");
  ASSERT_TRUE(PumpUntil([&] { return r.Ended(); }));
  EXPECT_EQ(r.data, "echo:hello bye");
  EXPECT_EQ(r.log.back(), "cut");
  EXPECT_EQ(scx.State(), scxCut);
  EXPECT_EQ(scx.SendText("late"), 0) << "nothing can be sent after the peer's close";
  scx.Close();
  EXPECT_EQ(scx.Handle(), 0u);
  EXPECT_EQ(scx.State(), scxIdle);
  EXPECT_EQ(scx.LocalAddr(), "");
}

TEST_F(ScxTest, HostNamesResolveOffTheLoopOrAreNotFound) {
  ScriptServer server(SendAndClose("hi"));
  TSCX found, missing;
  Recorder rf(found), rm(missing);
  ASSERT_NE(found.Connect("loop.test", server.PortText(), 5), 0u);
  ASSERT_NE(missing.Connect("nowhere.test", server.PortText(), 5), 0u);
  ASSERT_TRUE(PumpUntil([&] { return rf.Ended() && rm.Ended(); }));
  EXPECT_EQ(rf.log, (Log{"okhost", "connect 127.0.0.1", "canwrite", "data", "cut"}));
  EXPECT_EQ(rf.data, "hi");
  EXPECT_EQ(rm.log, (Log{"nohost"}));
  EXPECT_EQ(missing.State(), scxNoHost);
}

TEST_F(ScxTest, DataArrivesInBlocksBeforeTheCut) {
  const std::string text = "0123456789abcdefghijklmnopqrstuvwxyz";
  ScriptServer server(SendAndClose(text));
  SetBlock(5);
  TSCX scx;
  Recorder r(scx);
  scx.Connect("127.0.0.1", server.PortText(), 5);
  ASSERT_TRUE(PumpUntil([&] { return r.Ended(); }));
  EXPECT_EQ(r.data, text);
  EXPECT_GE(r.blocks.size(), text.size() / 5);
  for (int len : r.blocks) EXPECT_LE(len, 5);
  EXPECT_EQ(r.log.back(), "cut");
}

TEST_F(ScxTest, RefusedConnectionFails) {
  TSCX scx;
  Recorder r(scx);
  const test::RefusingLoopbackPort refusing;
  ASSERT_NE(scx.Connect("127.0.0.1", std::to_string(refusing.Port()), 5), 0u);
  ASSERT_TRUE(PumpUntil([&] { return r.Ended(); }));
  EXPECT_EQ(r.log, (Log{"okhost", "fail"}));
  EXPECT_EQ(scx.State(), scxFail);
  EXPECT_EQ(scx.Error(), ECONNREFUSED) << "nobody listens there";
}

TEST_F(ScxTest, BadArgumentsStartNothing) {
  TSCX scx;
  EXPECT_EQ(scx.Connect("", "80", 5), 0u);
  EXPECT_EQ(scx.Connect("127.0.0.1", "http", 5), 0u);
  EXPECT_EQ(scx.Connect("127.0.0.1", "65536", 5), 0u);
  EXPECT_EQ(scx.Connect("127.0.0.1", "0", 5), 0u);
  EXPECT_EQ(scx.Listen("-1"), 0u);
  EXPECT_EQ(scx.Send("x", 1), 0);
}

TEST_F(ScxTest, DeadlineCoversConnecting) {
  // A listener that never accepts and whose queue is full drops new SYNs:
  // only the deadline ends the connect.
  const int full = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(full, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(full, 0), 0);
  ::getsockname(full, reinterpret_cast<sockaddr*>(&addr), &len);
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  }
  PumpFor(200ms);
  TSCX scx;
  Recorder r(scx);
  scx.Connect("127.0.0.1", std::to_string(ntohs(addr.sin_port)), 1);
  ASSERT_TRUE(PumpUntil([&] { return r.Ended(); }, 20s));
  EXPECT_EQ(r.log, (Log{"okhost", "fail"}));
  EXPECT_EQ(scx.Error(), ETIMEDOUT) << "no answer";
  for (int fd : fillers) ::close(fd);
  ::close(full);
}

TEST_F(ScxTest, DeadlineCoversResolving) {
  {
    std::lock_guard lock(gWaitMutex);
    gWaitReleased = false;
  }
  ScriptServer server(SendAndClose("x"));
  TSCX scx;
  Recorder r(scx);
  scx.Connect("wait.test", server.PortText(), 1);
  ASSERT_TRUE(PumpUntil([&] { return r.Ended(); }, 20s));
  {
    std::lock_guard lock(gWaitMutex);
    gWaitReleased = true;
  }
  gWaitChanged.notify_all();
  PumpFor(200ms);  // the late answer is dropped
  EXPECT_EQ(r.log, (Log{"fail"}));
  EXPECT_EQ(server.Connections(), 0);
}

TEST_F(ScxTest, CloseInsideAHandlerDropsTheQueuedEvents) {
  ScriptServer first(SendAndClose(std::string(40, 'A')));
  ScriptServer second(SendAndClose("BBB"));
  SetBlock(4);
  TSCX scx;
  Recorder r(scx);
  int calls = 0;
  scx.OnData = [&](TSCX* sender, const char* buf, int len) {
    ++calls;
    r.data.append(buf, std::size_t(len));
    if (calls == 1) {
      sender->Close();
      EXPECT_EQ(sender->State(), scxIdle);
      // Reconnecting in the handler: the old handle's queued blocks and cut
      // must not reach the new connection.
      EXPECT_NE(sender->Connect("127.0.0.1", second.PortText(), 5), 0u);
    }
  };
  scx.Connect("127.0.0.1", first.PortText(), 5);
  ASSERT_TRUE(PumpUntil([&] { return r.Has("cut"); }));
  EXPECT_EQ(r.data, "AAAABBB");
  EXPECT_EQ(r.log, (Log{"okhost", "connect 127.0.0.1", "canwrite", "okhost", "connect 127.0.0.1", "canwrite",
                        "cut"}));
}

TEST_F(ScxTest, HandlerMayDeleteItsComponent) {
  ScriptServer server(SendAndClose(std::string(30, 'z')));
  SetBlock(3);
  auto* scx = new TSCX;
  int calls = 0;
  scx->OnData = [&](TSCX* sender, const char*, int) {
    ++calls;
    delete sender;
  };
  scx->Connect("127.0.0.1", server.PortText(), 5);
  ASSERT_TRUE(PumpUntil([&] { return calls > 0; }));
  PumpFor(100ms);
  EXPECT_EQ(calls, 1);
}

TEST_F(ScxTest, EventsArriveInANestedLoopInsideAHandler) {
  // A handler that asks a question (a modal box runs its own loop) must not
  // stall the other sockets, nor its own later events.
  ScriptServer a(SendAndClose("first"));
  ScriptServer b(SendAndClose("second"));
  TSCX ca, cb;
  Recorder ra(ca), rb(cb);
  bool nestedSawB = false;
  ca.OnConnect = [&](TSCX*, const std::string&) {
    cb.Connect("127.0.0.1", b.PortText(), 5);
    nestedSawB = PumpUntil([&] { return rb.Ended(); });
  };
  ca.Connect("127.0.0.1", a.PortText(), 5);
  ASSERT_TRUE(PumpUntil([&] { return ra.Ended(); }));
  EXPECT_TRUE(nestedSawB);
  EXPECT_EQ(rb.data, "second");
  EXPECT_EQ(ra.data, "first");
  EXPECT_EQ(ra.log.back(), "cut");
}

TEST_F(ScxTest, TwoComponentsGetOnlyTheirOwnEvents) {
  ScriptServer a([](ScriptServer& s, int fd) {
    s.Send(fd, "from-a");
    s.ReadToEnd(fd);
  });
  ScriptServer b(SendAndClose("from-b"));
  TSCX ca, cb;
  Recorder ra(ca), rb(cb);
  ca.Connect("127.0.0.1", a.PortText(), 5);
  cb.Connect("127.0.0.1", b.PortText(), 5);
  ASSERT_TRUE(PumpUntil([&] { return rb.Ended() && ra.data == "from-a"; }));
  EXPECT_EQ(rb.data, "from-b");
  EXPECT_FALSE(ra.Ended()) << "b's cut went to a";
  ca.Close();
}

TEST_F(ScxTest, ListenAcceptsChannels) {
  TSCX server;
  Recorder rs(server);
  ASSERT_NE(server.Listen("0"), 0u);
  EXPECT_EQ(server.TimeoutSecs(), 0);
  EXPECT_EQ(server.LocalAddr(), "0.0.0.0");
  const std::string port = std::to_string(LocalPort(server));
  ASSERT_NE(port, "0");

  TSCX c1, c2;
  Recorder r1(c1), r2(c2);
  c1.Connect("127.0.0.1", port, 5);
  ASSERT_TRUE(PumpUntil([&] { return rs.Has("server canwrite 1") && r1.Has("canwrite"); }));
  c2.Connect("127.0.0.1", port, 5);
  ASSERT_TRUE(PumpUntil([&] { return rs.Has("server canwrite 2") && r2.Has("canwrite"); }));
  EXPECT_EQ(rs.log, (Log{"server connect 1 127.0.0.1", "server canwrite 1", "server connect 2 127.0.0.1",
                         "server canwrite 2"}));
  c1.SendText("one");
  c2.SendText("two");
  ASSERT_TRUE(PumpUntil([&] { return rs.serverData[1] == "one" && rs.serverData[2] == "two"; }));
  c2.Close();
  ASSERT_TRUE(PumpUntil([&] { return rs.Has("server cut 2"); }));
  EXPECT_FALSE(rs.Has("server cut 1"));

  // Closing the listener closes its channels: the client sees the cut.
  server.Close();
  ASSERT_TRUE(PumpUntil([&] { return r1.Ended(); }));
  EXPECT_EQ(r1.log.back(), "cut");
  EXPECT_FALSE(rs.Has("server cut 1")) << "no event after the listener's close";
}

TEST_F(ScxTest, ListenOnABusyPortFails) {
  TSCX first, second;
  ASSERT_NE(first.Listen("0"), 0u);
  EXPECT_EQ(second.Listen(std::to_string(LocalPort(first))), 0u);
}

TEST_F(ScxTest, LargeSendIsQueuedNotCut) {
  // The server reads slowly at first, so the socket's buffers fill and the
  // library must keep the rest.
  std::string payload(8 << 20, '\0');
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = char(i * 7 + i / 4096);
  std::string received;
  std::mutex mutex;
  ScriptServer server([&](ScriptServer& s, int fd) {
    s.Sleep(300ms);
    std::string all = s.ReadToEnd(fd);
    std::lock_guard lock(mutex);
    received = std::move(all);
  });
  TSCX scx;
  Recorder r(scx);
  scx.Connect("127.0.0.1", server.PortText(), 5);
  ASSERT_TRUE(PumpUntil([&] { return r.Has("canwrite"); }));
  r.log.clear();
  EXPECT_EQ(scx.Send(payload.data(), int(payload.size())), int(payload.size()));
  ASSERT_TRUE(PumpUntil([&] { return r.Has("canwrite"); })) << "the drained queue is reported";
  scx.Close();
  ASSERT_TRUE(server.WaitIdle(10s));
  std::lock_guard lock(mutex);
  EXPECT_EQ(received.size(), payload.size());
  EXPECT_TRUE(received == payload);
}

TEST_F(ScxTest, ManySocketsLeaveNoDescriptorBehind) {
  ScriptServer server([](ScriptServer& s, int fd) { s.ReadToEnd(fd); });
  {
    TSCX warm;  // the library's own descriptors and threads exist from here on
    Recorder r(warm);
    warm.Connect("loop.test", server.PortText(), 5);
    ASSERT_TRUE(PumpUntil([&] { return r.Has("canwrite"); }));
  }
  ASSERT_TRUE(server.WaitIdle(5s));
  // The warm-up's descriptors close asynchronously (the server's handler, the
  // library's deferred close); take the baseline once they have settled.
  int before = OpenDescriptors();
  for (int settled = 0; settled < 3;) {
    PumpFor(50ms);
    const int now = OpenDescriptors();
    settled = now == before ? settled + 1 : 0;
    before = now;
  }
  const std::string beforeList = DescribeDescriptors();
  for (int i = 0; i < 200; ++i) {
    TSCX scx;
    Recorder r(scx);
    scx.Connect(i % 2 ? "127.0.0.1" : "loop.test", server.PortText(), 5);
    if (i % 3 == 0) continue;  // destroyed while still connecting
    ASSERT_TRUE(PumpUntil([&] { return r.Has("canwrite"); }));
    if (i % 5 == 0) scx.Listen("0");  // a listener replaces the client
  }
  ASSERT_TRUE(server.WaitIdle(10s));
  // The server thread may still have closed-but-unaccepted connections in its
  // backlog on a loaded machine; a real leak never converges, so wait for it.
  // The count is the one taken when the server was idle: the server may
  // accept one more from its backlog right after, which is not the
  // library's.
  int after = 0;
  std::string afterList;
  PumpUntil(
      [&] {
        afterList = DescribeDescriptors();
        after = OpenDescriptors();
        return server.WaitIdle(0s) && after <= before;
      },
      10s);
  EXPECT_LE(after, before) << "before: " << beforeList << "\nafter: " << afterList;
}

// Runs last in its own process under CTest; restores the library at the end.
TEST_F(ScxTest, MissingLibraryMakesEveryOperationANoOp) {
  test::TempDir empty;
  platform::ScriptedMessageBoxes boxes;
  SetScxLibraryFolder(empty.path().string());
  {
    TSCX first;
    TSCX second;
    EXPECT_FALSE(ScxLoaded());
    ASSERT_EQ(boxes.shown.size(), 1u) << "one message, for the first component only";
    EXPECT_EQ(boxes.shown[0].text, "Scx32.dll not loaded!");
    EXPECT_EQ(boxes.shown[0].caption, "Quillon");
    EXPECT_EQ(boxes.shown[0].Icon(), platform::MessageIcon::Error);
    EXPECT_EQ(first.Connect("127.0.0.1", "80", 5), 0u);
    EXPECT_EQ(first.Listen("0"), 0u);
    EXPECT_EQ(first.SendText("x"), 0);
    EXPECT_EQ(first.LocalAddr(), "");
    EXPECT_EQ(first.Handle(), 0u);
    EXPECT_EQ(first.State(), scxIdle);
  }
  TSCX third;
  EXPECT_EQ(boxes.shown.size(), 1u) << "the message is shown once per process";
  SetScxLibraryFolder("");
  EXPECT_TRUE(ScxLoaded());
}

}  // namespace
}  // namespace qlon
