// The client connection against scripted servers: what counts as a server
// error (connection stays usable) and what as a transport error
// (disconnected), settings that cannot work, and time limits.
#include "hwt/remote/SocketConnection.hpp"
#include "hwt/remote/WireMessage.hpp"

#include <gtest/gtest.h>

#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace hwt;
using namespace hwt::remote;

namespace {

// Accepts one connection, reads one request frame, answers with `answer`
// (nothing when empty), then holds the socket open for `hold`.
class ScriptedServer {
public:
    // Binds a zeroed address with port 0 on loopback, so the system picks a free port; getsockname
    // reads it back. The thread starts only after listen, so a client can connect as soon as
    // port() is known.
    ScriptedServer(std::vector<uint8_t> answer, std::chrono::milliseconds hold = std::chrono::milliseconds(0))
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
        ::listen(listen_, 1);
        socklen_t len = sizeof sa;
        ::getsockname(listen_, reinterpret_cast<sockaddr *>(&sa), &len);
        port_ = ntohs(sa.sin_port);
        // answer and hold are captured by value. request is assigned before the answer is sent, so
        // once invoke has its reply the test can read request.
        thread_ = std::thread([this, answer, hold] {
            int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) return;
            uint8_t h[4];
            // MSG_WAITALL makes recv wait for all requested bytes. The four header bytes are read
            // as a length, high byte first.
            if (::recv(fd, h, 4, MSG_WAITALL) == 4) {
                uint32_t n = (uint32_t(h[0]) << 24) | (uint32_t(h[1]) << 16) | (uint32_t(h[2]) << 8) | h[3];
                std::vector<uint8_t> body(n);
                ::recv(fd, body.data(), n, MSG_WAITALL);
                if (!body.empty()) request = decodeRequest(body.data(), body.size());
                // With an empty answer nothing is sent; the socket closes after hold, and the
                // client sees a close without a reply. MSG_NOSIGNAL stops a send to a closed peer
                // from raising SIGPIPE.
                if (!answer.empty()) ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
            // Keeping the socket open after answering, or without answering, lets the timeout test
            // leave the client waiting.
            std::this_thread::sleep_for(hold);
            ::close(fd);
        });
    }
    // Shutting down the listening socket wakes an accept that never got a client; the thread then
    // returns on fd < 0 and join cannot hang.
    ~ScriptedServer()
    {
        ::shutdown(listen_, SHUT_RDWR);
        thread_.join();
        ::close(listen_);
    }
    int port() const { return port_; }
    // Filled by the server thread from the one request it reads. It stays default-constructed if
    // no body arrived.
    Request request;

private:
    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// Sets the address, port and GUID, gives ProtocolLimits 1u << 20 and the timeout (5000 ms unless
// one is given), and then connects.
void connectTo(SocketConnection &sc, int port, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
{
    sc.setAddress("127.0.0.1");
    sc.setPort(port);
    sc.setServerGUID("{6b1f3a52-9c4e-4d7a-8e21-3f5c7b9d0a14}");
    sc.setLimits(ProtocolLimits{1u << 20, timeout});
    sc.setConnected(true);
}

// Runs f and returns the kind of the RemoteError it throws, copying the message when asked. If f
// returns normally the test fails, and Settings is returned only so the function has a value.
// Exceptions of other types pass through.
RemoteError::Kind kindOf(const std::function<void()> &f, std::string *message = nullptr)
{
    try {
        f();
    } catch (const RemoteError &e) {
        if (message) *message = e.what();
        return e.kind();
    }
    ADD_FAILURE() << "no error";
    return RemoteError::Kind::Settings;
}

} // namespace

// The GUID is stored in upper case even though it was given in lower case. A malformed one throws
// a Settings error whose message contains the rejected text.
TEST(SocketConnection, GuidsInRegistryFormOnly)
{
    SocketConnection sc;
    EXPECT_EQ(sc.serverGUID(), "{00000000-0000-0000-0000-000000000000}");
    sc.setServerGUID("{6b1f3a52-9c4e-4d7a-8e21-3f5c7b9d0a14}");
    EXPECT_EQ(sc.serverGUID(), "{6B1F3A52-9C4E-4D7A-8E21-3F5C7B9D0A14}");
    // The rejected forms are too short, missing braces, a non-hex digit, a hyphen in the wrong
    // place, and a leading space. So the form is matched exactly and nothing is trimmed.
    for (const char *bad : {"{1234}", "6B1F3A52-9C4E-4D7A-8E21-3F5C7B9D0A14", "{6B1F3A52-9C4E-4D7A-8E21-3F5C7B9D0A1G}",
                            "{6B1F3A52-9C4E-4D7A-8E213-F5C7B9D0A14}", " {6B1F3A52-9C4E-4D7A-8E21-3F5C7B9D0A14}"}) {
        SCOPED_TRACE(bad);
        std::string msg;
        EXPECT_EQ(kindOf([&] { sc.setServerGUID(bad); }, &msg), RemoteError::Kind::Settings);
        EXPECT_NE(msg.find(bad), std::string::npos); // names the text
    }
    sc.setServerGUID("");
    EXPECT_EQ(sc.serverGUID(), "{00000000-0000-0000-0000-000000000000}");
}

TEST(SocketConnection, AddressesThatCannotConnect)
{
    // Each address fails inside setConnected: an empty or non-dotted one with Settings, and a
    // valid one with Transport when the connection is refused. In every case connected() stays
    // false.
    struct Case { const char *address; RemoteError::Kind kind; const char *needle; } cases[] = {
        {"", RemoteError::Kind::Settings, "No server address"},
        {"localhost", RemoteError::Kind::Settings, "not a dotted IPv4 address"},
        {"127.0.0.1.5", RemoteError::Kind::Settings, "not a dotted IPv4 address"},
        {"127.0.0.1", RemoteError::Kind::Transport, "Cannot connect"}, // nobody listens on port 1
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        SocketConnection sc;
        sc.setAddress(c.address);
        sc.setPort(1);
        std::string msg;
        EXPECT_EQ(kindOf([&] { sc.setConnected(true); }, &msg), c.kind);
        EXPECT_NE(msg.find(c.needle), std::string::npos) << msg;
        EXPECT_FALSE(sc.connected());
    }
    // A connection that was never connected also refuses invoke, with a Transport error.
    SocketConnection idle;
    Variant a;
    EXPECT_EQ(kindOf([&] { idle.appServer().invoke("GetDataSet", {&a}); }), RemoteError::Kind::Transport);
}

// invoke passes arguments by pointer, and the reply's values are written back into them. So reply,
// sent empty, comes back holding the server's array, and the connection stays up.
TEST(SocketConnection, ArgumentsComeBackByReference)
{
    Variant out = Variant::arrayOf({Variant("Y"), Variant("N")});
    // frameOf wraps the encoded reply in the length header the server side reads.
    ScriptedServer server(frameOf(encodeReply(Reply{true, "", {Variant("in"), out}})));
    SocketConnection sc;
    connectTo(sc, server.port());
    Variant in("in"), reply;
    sc.appServer().invoke("GetUserProgramLevel", {&in, &reply});
    EXPECT_TRUE(reply == out);
    EXPECT_TRUE(sc.connected());
    EXPECT_EQ(server.request.method, "GetUserProgramLevel");
    // The GUID arrives at the server in upper case, the form setServerGUID stores.
    EXPECT_EQ(server.request.guid, "{6B1F3A52-9C4E-4D7A-8E21-3F5C7B9D0A14}");
}

// Only a well-formed error reply counts as a Server error and keeps the connection. Garbage, an
// oversized frame, a wrong argument count and a close without reply each give a Transport error
// and disconnect.
TEST(SocketConnection, ServerErrorsKeepTheConnectionTransportErrorsDropIt)
{
    std::vector<uint8_t> garbage = {0, 0, 0, 3, 0xc1, 0xc1, 0xc1};
    std::vector<uint8_t> oversized = {0x7f, 0, 0, 0};
    // Each case lists the server's raw answer, the expected kind, whether the connection survives,
    // and a fragment the message must contain.
    struct Case { const char *name; std::vector<uint8_t> answer; RemoteError::Kind kind; bool connected; const char *needle; } cases[] = {
        {"error reply", frameOf(encodeReply(Reply{false, "Subquery returned more than 1 value.", {}})), RemoteError::Kind::Server, true, "Subquery"},
        {"garbage", garbage, RemoteError::Kind::Transport, false, "bad reply"},
        {"oversized", oversized, RemoteError::Kind::Transport, false, "larger than the limit"},
        {"wrong argument count", frameOf(encodeReply(Reply{true, "", {}})), RemoteError::Kind::Transport, false, "arguments instead of"},
        {"closed without reply", {}, RemoteError::Kind::Transport, false, "closed the connection"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.answer);
        SocketConnection sc;
    connectTo(sc, server.port());
        Variant a;
        std::string msg;
        EXPECT_EQ(kindOf([&] { sc.appServer().invoke("GetDataSet", {&a}); }, &msg), c.kind);
        EXPECT_NE(msg.find(c.needle), std::string::npos) << msg;
        EXPECT_EQ(sc.connected(), c.connected);
        // Ends the connection left up by the error-reply case before the next case starts.
        sc.setConnected(false);
    }
}

// The server reads the request, never answers, and holds the socket for 1000 ms. With a 200 ms
// limit, invoke must fail with the timeout message rather than the message for a closed
// connection. The 2 s bound also rules out waiting for the close.
TEST(SocketConnection, AServerThatDoesNotAnswerTimesOut)
{
    ScriptedServer server({}, std::chrono::milliseconds(1000));
    SocketConnection sc;
    connectTo(sc, server.port(), std::chrono::milliseconds(200));
    Variant a;
    std::string msg;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kindOf([&] { sc.appServer().invoke("GetDataSet", {&a}); }, &msg), RemoteError::Kind::Transport);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_NE(msg.find("did not answer within 200 ms"), std::string::npos) << msg;
    EXPECT_FALSE(sc.connected());
}
