// Remote sessions over loopback: login, scripts, calls, runSQL, refusals and shutdown.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kva/core/constant.h"
#include "kva/core/exceptions.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/net/remote.h"
#include "kva/net/server.h"
#include "kva/ops/operator_imp.h"
#include "kva/runtime/function_def.h"
#include "kva/runtime/session.h"

namespace kva {
namespace {

// USER and PASSWORD form the only account the fixture registers. The login-refusal cases are built
// from them, including one where the password is a prefix one character shorter.
constexpr const char* USER = "alice";
constexpr const char* PASSWORD = "correct horse";
// Handed to the server as its request cap. The oversized-request case declares REQUEST_LIMIT + 1
// bytes, so 4097, and expects both numbers in the reply.
constexpr std::size_t REQUEST_LIMIT = 4096;

// Returns the what() text of any std::exception thrown by body, or the marker "<no error>" if body
// returns normally. Tests can then compare exact messages with EXPECT_EQ and detect success by
// comparing against the marker. Exceptions not derived from std::exception still propagate.
std::string errorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

// Each test gets a freshly started EngineServer with a single user, the request cap and a 2 s
// login timeout. Several tests call stop() partway through to watch how clients and raw sockets
// see the shutdown.
class RemoteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ServerOptions options;
        options.users.setPassword(USER, PASSWORD);
        options.max_request_bytes = REQUEST_LIMIT;
        options.login_timeout_ms = 2000;
        server_ = std::make_unique<EngineServer>(std::move(options));
        // Tests read server_->port() after this point, so connections always target whatever port
        // the running server reports rather than a fixed one.
        server_->start();
    }

    // Opens an authenticated handle to the fixture server over loopback. A refused connection or
    // login surfaces as an exception, which the refusal tests capture through errorOf.
    ObjectPtr<RemoteConnectionHandle> connect() {
        return RemoteConnectionHandle::connect("127.0.0.1", server_->port(), USER, PASSWORD);
    }

    // Connections are released by their own threads; wait briefly for the count to drop.
    void expectNoConnectionsLeft() {
        // Polls at most 200 times with 10 ms sleeps, so about 2 s, stopping early once the count
        // reaches zero. The final EXPECT then reports any connection still held.
        for (int i = 0; i < 200 && server_->connectionCount() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(server_->connectionCount(), 0u);
    }

    std::unique_ptr<EngineServer> server_;
};

TEST_F(RemoteTest, ScriptsAndCallsRunInOneSessionPerConnection) {
    auto first = connect();
    auto second = connect();
    // Each handle keeps its own server session, so x assigned through first is defined there but
    // unknown through second.
    EXPECT_EQ(first->runScript("1 + 2")->getInt(), 3);
    first->runScript("x = 40");
    EXPECT_EQ(first->runScript("x + 2")->getLong(), 42);
    // Each connection has its own session.
    EXPECT_NE(errorOf([&] { second->runScript("x"); }), "<no error>");

    // call sends the function name with already-built argument values; add of 5 and 7 must come
    // back as 12.
    std::vector<ConstantSP> args{new Int(5), new Int(7)};
    EXPECT_EQ(first->call("add", args)->getInt(), 12);
    const ConstantSP vector = first->runScript("1 2 3");
    ASSERT_TRUE(vector->isVector());
    EXPECT_EQ(vector->size(), 3);
    EXPECT_EQ(vector->getInt(2), 3);
}

TEST_F(RemoteTest, RemoteErrorsKeepTheirClassAndTheConnection) {
    auto handle = connect();
    // Runs the same failing script in a local session to get the reference message. The remote
    // message must match it exactly, so the error text crosses the wire unchanged.
    const std::string local = errorOf([] { KelvadbLib::createSession()->run("undefinedName + 1"); });
    EXPECT_EQ(errorOf([&] { handle->runScript("undefinedName + 1"); }), local);
    std::vector<ConstantSP> bad_args{new String("text")};
    // The exception class also survives the trip: sqrt on a string raises IllegalArgumentException
    // on the client, and an unknown function raises RuntimeException.
    EXPECT_THROW(handle->call("sqrt", bad_args), IllegalArgumentException);
    EXPECT_THROW(handle->call("noSuchFunction", bad_args), RuntimeException);
    // A value that cannot be marshalled is an error, not a broken connection.
    EXPECT_THROW(handle->runScript("def (a) { return a }"), RuntimeException);
    // Uses the same handle after the unmarshallable result to show the failure did not tear the
    // connection down.
    EXPECT_EQ(handle->runScript("2 * 21")->getInt(), 42);
}

TEST_F(RemoteTest, OperatorEntryPointsAndBuiltinsReachTheServer) {
    SessionSP local = KelvadbLib::createSession();
    Heap* heap = local->getHeap();
    std::vector<ConstantSP> connect_args{new String("127.0.0.1"), new Int(server_->port()), new String(USER),
                                         new String(PASSWORD)};
    // xdb takes host, port, user and password in that order and returns a handle scalar. Its
    // printed form must name the user but never contain the password.
    ConstantSP handle = OperatorImp::xdb(heap, connect_args);
    EXPECT_EQ(handle->getType(), DT_HANDLE);
    EXPECT_EQ(handle->getForm(), DF_SCALAR);
    EXPECT_EQ(handle->getObjectKind(), RemoteConnectionHandle::OBJECT_KIND);
    EXPECT_EQ(handle->getString().find(PASSWORD), std::string::npos);
    EXPECT_NE(handle->getString().find(USER), std::string::npos);

    std::vector<ConstantSP> script_args{handle, new String("10 * 10")};
    // remoteRun with a handle and a script string runs the script on the server, so 10 * 10 gives
    // 100.
    EXPECT_EQ(OperatorImp::remoteRun(heap, script_args)->getInt(), 100);

    // runSQL as the local session resolves it, with VOID and with variables.
    FunctionDefSP run_sql = local->lookupFunctionDef("runSQL");
    ASSERT_TRUE(run_sql);
    // Expression::void_ stands in the variables slot, so runSQL runs without bindings: "3 + 4"
    // gives 7.
    std::vector<ConstantSP> sql_void{handle, run_sql, new String("3 + 4"), Expression::void_};
    EXPECT_EQ(OperatorImp::remoteRun(heap, sql_void)->getInt(), 7);
    // The dictionary binds lo = 5 and hi = 1 on the server side, so lo * 2 + hi gives 5 * 2 + 1 =
    // 11.
    std::vector<ConstantSP> sql_vars{handle, run_sql, new String("lo * 2 + hi"),
                                     local->run("dict([\"lo\", \"hi\"], [5, 1])")};
    EXPECT_EQ(OperatorImp::remoteRun(heap, sql_vars)->getLong(), 11);

    // The same through scripts of the local session.
    local->setVariable("port", new Int(server_->port()));
    local->run(std::string("h = xdb(\"127.0.0.1\", port, \"") + USER + "\", \"" + PASSWORD + "\")");
    // remoteRun accepts the function either as a name string or as a function value. The runSQL
    // form binds a = 9, giving 10.
    EXPECT_EQ(local->run("remoteRun(h, \"add\", 20, 22)")->getInt(), 42);
    EXPECT_EQ(local->run("remoteRun(h, add, 1, 2)")->getInt(), 3);
    EXPECT_EQ(local->run("remoteRun(h, runSQL, \"a + 1\", dict([\"a\"], [9]))")->getLong(), 10);
}

TEST_F(RemoteTest, RunSqlQueriesTablesOnTheServer) {
    auto handle = connect();
    // The table is created in this connection's session, which is where the later runSQL call
    // resolves t.
    handle->runScript("t = table(1 2 3 4 as id, 10 20 30 40 as price)");
    SessionSP local = KelvadbLib::createSession();
    // With lo bound to 3, only ids 3 and 4 qualify, so the sum of price is 30 + 40 = 70. The
    // result arrives as a table with the total in its first column.
    std::vector<ConstantSP> args{new String("select sum(price) as total from t where id >= lo"),
                                 local->run("dict([\"lo\"], [3])")};
    const ConstantSP result = handle->call("runSQL", args);
    ASSERT_TRUE(result->isTable());
    EXPECT_EQ(result->getColumn(0)->getLong(0), 70);
}

TEST_F(RemoteTest, LoginRefusalsNameTheUserNeverThePassword) {
    struct Case {
        const char* user;
        const char* password;
    };
    // The cases cover an unknown user, a wrong password, an empty password and a truncated
    // password. Every case must produce the same message, naming only the user.
    const Case cases[] = {{"mallory", PASSWORD}, {USER, "wrong-password-1"}, {USER, ""}, {USER, "correct hors"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        const std::string message =
            errorOf([&] { RemoteConnectionHandle::connect("127.0.0.1", server_->port(), c.user, c.password); });
        EXPECT_EQ(message, std::string("Login failed for user ") + c.user);
        // The empty password is skipped because find("") always matches at position 0.
        if (*c.password) {
            EXPECT_EQ(message.find(c.password), std::string::npos);
        }
    }
    // Every refused login must also release its server-side connection.
    expectNoConnectionsLeft();
}

TEST_F(RemoteTest, UnreachableServersFailFastAndCleanly) {
    // The port is saved before stop() so the expected "Connection refused" message can name it.
    // Port 0 is rejected as an invalid port, with its own message.
    const int port = server_->port();
    server_->stop();
    EXPECT_EQ(errorOf([&] { connect(); }), "Failed to connect to 127.0.0.1:" + std::to_string(port) +
                                               ": Connection refused");
    EXPECT_EQ(errorOf([] { RemoteConnectionHandle::connect("127.0.0.1", 0, USER, PASSWORD); }),
              "Failed to connect to 127.0.0.1:0: invalid port");
    // 70000 lies above 65535, the largest TCP port, and xdb raises RuntimeException. A port given
    // as a string instead raises IllegalArgumentException. Both calls pass a null heap.
    std::vector<ConstantSP> bad_port{new String("127.0.0.1"), new Int(70000), new String(USER), new String(PASSWORD)};
    EXPECT_THROW(OperatorImp::xdb(nullptr, bad_port), RuntimeException);
    std::vector<ConstantSP> bad_types{new String("127.0.0.1"), new String("80"), new String(USER),
                                      new String(PASSWORD)};
    EXPECT_THROW(OperatorImp::xdb(nullptr, bad_types), IllegalArgumentException);
}

TEST_F(RemoteTest, ServerShutdownWhileConnectedClosesTheHandle) {
    auto handle = connect();
    EXPECT_EQ(handle->runScript("1")->getInt(), 1);
    server_->stop();
    // handle->port() still reports the port after the connection has closed, so the expected
    // messages can be built from it.
    const std::string address = "127.0.0.1:" + std::to_string(handle->port());
    // The first use after shutdown reports "was closed" and marks the handle closed. Later uses
    // give the different "is closed" message.
    EXPECT_EQ(errorOf([&] { handle->runScript("1"); }), "Connection to " + address + " was closed");
    EXPECT_FALSE(handle->isOpen());
    EXPECT_EQ(errorOf([&] { handle->runScript("1"); }), "Connection to " + address + " is closed");
}

TEST_F(RemoteTest, StopInterruptsARunningScript) {
    auto handle = connect();
    std::string message;
    // runScript blocks until the server replies, so the endless loop runs on its own thread. The
    // 100 ms sleep lets the request reach the server before stop().
    std::thread caller([&] { message = errorOf([&] { handle->runScript("do { x = 1 } while (true)"); }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server_->stop();
    caller.join();
    // The loop ran until stop cut the connection (a script error would have come back at once).
    EXPECT_EQ(message, "Connection to 127.0.0.1:" + std::to_string(handle->port()) + " was closed");
}

// Raw frames: 4-byte little-endian payload length, 1-byte kind, payload.
class RawConnection {
public:
    // A plain blocking loopback socket, used to send byte sequences that RemoteConnectionHandle
    // itself never produces. connected_ records whether connect succeeded, and the destructor
    // closes the descriptor.
    explicit RawConnection(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(fd_); }
    bool connected() const { return connected_; }

    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE.
    // Because ASSERT_EQ sits inside a void helper, a failure returns only from sendRaw.
    void sendRaw(const std::string& bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), (ssize_t)bytes.size()); }

    // Writes length byte by byte, lowest byte first, so the header does not depend on host byte
    // order; 6 becomes 06 00 00 00. The length is taken as given rather than from payload, which
    // lets cases declare sizes that disagree with their payload.
    static std::string frame(std::uint32_t length, std::uint8_t kind, const std::string& payload) {
        std::string out;
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
        out.push_back(static_cast<char>(kind));
        return out + payload;
    }

    // The payload is one version byte, then user and password, each preceded by its 4-byte
    // little-endian length. That length comes from frame's header with the kind byte cut off by
    // substr(0, 4), and the result is wrapped in a kind-1 frame. For example, user "ab" with an
    // empty password gives 1 + 4 + 2 + 4 = 11 payload bytes.
    static std::string login(const std::string& user, const std::string& password, std::uint8_t version = 1) {
        std::string payload(1, static_cast<char>(version));
        for (const std::string* part : {&user, &password}) {
            std::string length = frame(static_cast<std::uint32_t>(part->size()), 0, "").substr(0, 4);
            payload += length + *part;
        }
        return frame(static_cast<std::uint32_t>(payload.size()), 1, payload);
    }

    // Everything the server sends until it closes (bounded by a 2 s wait per read).
    std::string readUntilClosed() {
        std::string all;
        char buffer[4096];
        for (;;) {
            pollfd pfd{fd_, POLLIN, 0};
            // A poll timeout or error appends "<still open>", which every case checks is absent,
            // so a server that fails to close is caught within 2 s.
            if (::poll(&pfd, 1, 2000) <= 0) return all + "<still open>";
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            // recv returning 0 means an orderly close by the server; a negative result also ends
            // the read.
            if (got <= 0) return all;
            all.append(buffer, static_cast<std::size_t>(got));
        }
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

TEST_F(RemoteTest, MalformedOrOversizedFramesAreRefusedAndClosed) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* reply_fragment;
    };
    const std::string logged_in = RawConnection::login(USER, PASSWORD);
    // Kinds seen here: 1 opens a login, 2 sends a request, 3 sends a call and 4 closes. The
    // huge-login frame declares 0xFFFFFFF0, that is 4294967280, bytes with no payload, so the
    // refusal must come from the header alone. Kind 0x42 is reported in decimal as 66.
    const Case cases[] = {
        {"huge-login", RawConnection::frame(0xFFFFFFF0u, 1, ""), "Login request of 4294967280 bytes exceeds"},
        {"request-before-login", RawConnection::frame(1, 2, "1"), "The first request must be a login"},
        {"wrong-version", RawConnection::login(USER, PASSWORD, 9), "The first request must be a login"},
        {"login-length-past-end", RawConnection::frame(6, 1, std::string("\x01\xff\xff\xff\x7f" "a", 6)),
         "The first request must be a login"},
        {"oversized-request", logged_in + RawConnection::frame(REQUEST_LIMIT + 1, 2, ""),
         "Request of 4097 bytes exceeds the limit of 4096 bytes"},
        {"unknown-kind", logged_in + RawConnection::frame(0, 0x42, ""), "Unknown request kind 66"},
        // A malformed call gets an error reply and the session goes on; the Close frame ends it.
        {"call-count-past-end",
         logged_in + RawConnection::frame(11, 3, std::string("\x03\0\0\0" "add" "\xff\xff\xff\x0f", 11)) +
             RawConnection::frame(0, 4, ""),
         "Malformed call request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses a new socket, because each one is expected to end with the server closing
        // the connection.
        RawConnection raw(server_->port());
        ASSERT_TRUE(raw.connected());
        raw.sendRaw(c.bytes);
        const std::string reply = raw.readUntilClosed();
        EXPECT_NE(reply.find(c.reply_fragment), std::string::npos) << reply;
        EXPECT_EQ(reply.find("<still open>"), std::string::npos);
    }
    expectNoConnectionsLeft();
}

TEST(Credentials, ComparisonAndUsersFile) {
    const std::pair<std::string, std::string> unequal[] = {{"secret", "secreT"}, {"secret", "secret "},
                                                           {"secret", ""},       {"", "x"},
                                                           {"abc", "ab"},        {std::string("a\0b", 3), "a"}};
    for (const auto& [a, b] : unequal) {
        // Both argument orders are checked. The pairs differ by case, by a trailing space, by
        // length, or by bytes after an embedded zero that follow a shared prefix.
        EXPECT_FALSE(constantTimeEqual(a, b)) << a << " / " << b;
        EXPECT_FALSE(constantTimeEqual(b, a)) << b << " / " << a;
    }
    EXPECT_TRUE(constantTimeEqual("", ""));
    EXPECT_TRUE(constantTimeEqual("p@ss:word", "p@ss:word"));

    const std::string path = ::testing::TempDir() + "velmora_users_test.txt";
    // The file holds a comment line, a blank line, a password containing a colon with a trailing
    // \r, and an empty password. The test expects exactly two users, with the split made at the
    // first colon.
    std::ofstream(path) << "# comment\n\nbob:pa:ss\r\ncarol:\n";
    Credentials users;
    users.loadFile(path);
    EXPECT_EQ(users.size(), 2u);
    EXPECT_TRUE(users.verify("bob", "pa:ss"));
    EXPECT_TRUE(users.verify("carol", ""));
    EXPECT_FALSE(users.verify("carol", "x"));
    EXPECT_FALSE(users.verify("dave", ""));

    std::ofstream(path) << "erin:hunter2\nno-colon-hunter3\n";
    Credentials broken;
    const std::string message = errorOf([&] { broken.loadFile(path); });
    EXPECT_NE(message.find("line 2"), std::string::npos) << message;
    EXPECT_EQ(message.find("hunter"), std::string::npos) << message;
    std::remove(path.c_str());

    // The file was just removed, so loading from the same path must throw.
    EXPECT_THROW(Credentials().loadFile(path), RuntimeException);
    // No built-in user: a server without users does not start.
    EngineServer empty{ServerOptions{}};
    EXPECT_EQ(errorOf([&] { empty.start(); }), "The server has no users; configure at least one");
    EXPECT_FALSE(empty.running());
}

}  // namespace
}  // namespace kva
