// The shared HTTP/1.1 response reader with the HTTP bundle's limits, fed in
// one-byte and larger reads: interim answers, framings, field names in any
// case, and answers that must fail.
#include "plugins/HTTP/HTTPPlugIn.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Read = zuv::HTTPResponseReader::Read;

// Pairs the reader's verdict with what it had filled in by then, since failed answers are checked
// for their partial status and body too.
struct Result {
    Read read;
    zuv::HTTPResponse response;
};

// Runs one ReadResponse over bytes, handing out at most step bytes a read. The lambda moves at
// forward; once bytes is used up the minimum is 0, and that zero return stands for the peer
// closing the connection.
Result readOne(const std::string &bytes, size_t step) {
    size_t at = 0;
    zuv::HTTPResponseReader reader(
        [&](char *buffer, size_t size) -> ssize_t {
            const size_t n = std::min({size, step, bytes.size() - at});
            std::memcpy(buffer, bytes.data() + at, n);
            at += n;
            return ssize_t(n);
        },
        HTTPClientLimits());
    Result r;
    r.read = reader.ReadResponse(r.response);
    return r;
}

// End means the bytes ran out too early, as with 5 of 9 promised bytes; Failed means the bytes
// themselves break a rule or a limit.
TEST(HTTPResponseReader, FramingsInterimAnswersAndFailures) {
    struct Case {
        const char *name;
        std::string bytes;
        Read read;
        int status;
        const char *body;
        bool complete;
    };
    // Limits are hit narrowly: 16777217 is 16 MiB plus one, and the two long fields are each below
    // 65536 bytes but together hold 70000. In the chunk case "1\r\nab" the reader takes "a", then
    // finds "b" where the line end belongs, so it fails with "a" already in the body.
    const Case cases[] = {
        {"interim answers are passed over",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         Read::Done, 200, "ok", true},
        {"field names in any case", "HTTP/1.1 500 Error\r\ncontent-LENGTH:  3 \r\n\r\nbad", Read::Done, 500, "bad",
         true},
        {"chunks with an extension and a trailer",
         "HTTP/1.1 200 OK\r\nTRANSFER-ENCODING: Chunked\r\n\r\n3;x=1\r\nabc\r\n1\r\nd\r\n0\r\nX-T: 1\r\n\r\n",
         Read::Done, 200, "abcd", true},
        {"a body to the end of the connection", "HTTP/1.0 200 OK\r\n\r\nto the end", Read::Done, 200, "to the end",
         true},
        {"204 has no body", "HTTP/1.1 204 No Content\r\n\r\n", Read::Done, 204, "", true},
        {"a short body", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nshort", Read::End, 200, "short", false},
        {"nothing at all", "", Read::End, 0, "", false},
        {"a length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: 1x\r\n\r\n1", Read::Failed, 200, "",
         false},
        {"a negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", Read::Failed, 200, "", false},
        {"a length over 16 MiB", "HTTP/1.1 200 OK\r\nContent-Length: 16777217\r\n\r\n", Read::Failed, 200, "",
         false},
        {"a chunk that is no number", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", Read::Failed,
         200, "", false},
        {"chunk data not ended by a line end",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n0\r\n\r\n", Read::Failed, 200, "a", false},
        {"fields over 64 KiB",
         "HTTP/1.1 200 OK\r\nX-A: " + std::string(40000, 'a') + "\r\nX-B: " + std::string(30000, 'b') +
             "\r\nContent-Length: 0\r\n\r\n",
         Read::Failed, 200, "", false},
    };
    for (const Case &c : cases)
        for (size_t step : {size_t(1), size_t(7), size_t(65536)}) {
            SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(step));
            const Result r = readOne(c.bytes, step);
            EXPECT_EQ(r.read, c.read);
            EXPECT_EQ(r.response.m_status, c.status);
            EXPECT_EQ(r.response.m_body, c.body);
            EXPECT_EQ(r.response.m_complete, c.complete);
        }
}

// One read may bring in both answers, so the surplus has to stay inside the reader. That is why a
// single reader serves the three calls; a new one would lose what was already read.
TEST(HTTPResponseReader, BytesPastOneAnswerAreKeptForTheNext) {
    const std::string bytes = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\none"
                              "HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n3\r\ntwo\r\n0\r\n\r\n";
    size_t at = 0;
    zuv::HTTPResponseReader reader(
        [&](char *buffer, size_t size) -> ssize_t {
            const size_t n = std::min(size, bytes.size() - at);
            std::memcpy(buffer, bytes.data() + at, n);
            at += n;
            return ssize_t(n);
        },
        HTTPClientLimits());
    zuv::HTTPResponse first, second, none;
    EXPECT_EQ(reader.ReadResponse(first), Read::Done);
    EXPECT_EQ(first.m_body, "one");
    EXPECT_EQ(reader.ReadResponse(second), Read::Done);
    EXPECT_EQ(second.m_status, 201);
    EXPECT_EQ(second.m_body, "two");
    // With both answers consumed, the source returns 0 before any byte of a third, which gives End
    // and no lines rather than Failed.
    EXPECT_EQ(reader.ReadResponse(none), Read::End);
    EXPECT_TRUE(none.m_lines.empty());
}

} // namespace
