// Connection.cpp — read a frame, run the call, write the reply, repeat.
#include "Connection.hpp"

#include "hwt/remote/WireMessage.hpp"

#include <chrono>

namespace hwt::appserver {

using namespace hwt::remote;

// Counts itself in shared.connections until destroyed. The peer string is taken once for the log,
// "?" when the remote endpoint cannot be read; a failure to set no-delay is ignored.
Connection::Connection(asio::ip::tcp::socket socket, Server::Shared &shared)
    : socket_(std::move(socket)), timer_(socket_.get_executor()), shared_(shared),
      decoder_(shared.config.maxMessageBytes)
{
    ++shared_.connections;
    asio::error_code ec;
    auto ep = socket_.remote_endpoint(ec);
    peer_ = ec ? std::string("?") : ep.address().to_string() + ":" + std::to_string(ep.port());
    socket_.set_option(asio::ip::tcp::no_delay(true), ec);
}

Connection::~Connection() { --shared_.connections; }

void Connection::start() { read(); }

// Posted to the socket's executor so it runs among the connection's own handlers. Only a
// connection waiting for a request is closed; one busy with a call finishes it and meets
// shared.stopping at its next read.
void Connection::shutdown()
{
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
        if (self->reading_) self->close();
    });
}

// Each read and write gets ioTimeout. The completion handlers cancel the timer; if it fires first,
// closing the socket makes the pending operation fail and the connection ends.
void Connection::armTimer()
{
    timer_.expires_after(shared_.config.ioTimeout);
    timer_.async_wait([self = shared_from_this()](const asio::error_code &ec) {
        if (!ec) self->close(); // the client took too long
    });
}

void Connection::close()
{
    asio::error_code ignored;
    timer_.cancel();
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
}

void Connection::read()
{
    if (shared_.stopping) {
        close();
        return;
    }
    armTimer();
    reading_ = true;
    // The handler's copy of shared_from_this keeps the connection alive until the read completes.
    socket_.async_read_some(asio::buffer(buf_), [self = shared_from_this()](const asio::error_code &ec, size_t n) {
        self->reading_ = false;
        self->timer_.cancel();
        if (ec) {
            self->close();
            return;
        }
        self->decoder_.feed(self->buf_.data(), n);
        self->process();
    });
}

std::vector<uint8_t> Connection::errorFrame(const std::string &message)
{
    return encodeReplyFrame(Reply{false, message, {}});
}

// Takes one whole frame from the decoder or reads more when none is ready. A bad frame or an
// undecodable request is logged as "protocol" and answered with an error frame, after which the
// connection closes.
void Connection::process()
{
    std::vector<uint8_t> body;
    FrameStatus st = decoder_.next(body);
    if (st == FrameStatus::NeedMore) {
        read();
        return;
    }
    if (st == FrameStatus::Bad) {
        shared_.log.call(peer_, "", "", "", 0, 0, "protocol");
        send(errorFrame("Bad message: " + decoder_.error()), true);
        return;
    }
    auto started = std::chrono::steady_clock::now();
    Request request;
    try {
        request = decodeRequest(body.data(), body.size());
    } catch (const ProtocolError &e) {
        shared_.log.call(peer_, "", "", "", 0, 0, "protocol");
        send(errorFrame(std::string("Bad message: ") + e.what()), true);
        return;
    }
    // The request body is freed before the call runs, and the request itself after handle, so
    // neither is held while the reply is encoded.
    std::vector<uint8_t>().swap(body);
    CallRecord record;
    std::vector<uint8_t> frame;
    try {
        Reply reply = shared_.handler.handle(request, record);
        request = Request{};
        frame = encodeReplyFrame(reply);
    } catch (const std::exception &e) {
        // An exception must not leave the worker thread: it would end the server.
        record.outcome = "error";
        frame = errorFrame(std::string("The server could not complete the call: ") + e.what());
    }
    // The reply body must fit the same message limit the decoder applies to requests; a larger one
    // is replaced by a short error.
    if (frame.size() - kFrameHeaderBytes > shared_.config.maxMessageBytes) {
        record.outcome = "limit";
        frame = errorFrame("The answer is larger than the message limit of this server; narrow the selection");
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    shared_.log.call(peer_, record.user, record.method, record.database, record.rows, ms, record.outcome);
    send(std::move(frame), false);
}

// out_ holds the frame because the buffer must outlive async_write. After a successful write
// process() first looks for a request already buffered, so requests sent back to back are answered
// in order.
void Connection::send(std::vector<uint8_t> frame, bool closeAfter)
{
    out_ = std::move(frame);
    armTimer();
    asio::async_write(socket_, asio::buffer(out_), [self = shared_from_this(), closeAfter](const asio::error_code &ec, size_t) {
        self->timer_.cancel();
        std::vector<uint8_t>().swap(self->out_);
        if (ec || closeAfter) {
            self->close();
            return;
        }
        self->process(); // a client may have sent its next request already
    });
}

} // namespace hwt::appserver
