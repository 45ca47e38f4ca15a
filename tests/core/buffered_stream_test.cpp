/*
 * Tests a buffered wrapper around another stream. The constructor rejects bad buffer sizes, and
 * Read and Write reject negative counts. Reads are tried across many mixes of buffer, data and
 * request sizes. The wrapper's logical position is shown to stay apart from the inner stream's
 * read-ahead position across seeks and size queries. Held writes reach the inner stream when the
 * buffer fills, before a read or SetSize, and on destruction, and a byte-capped memory stream
 * shows that a refused write is reported.
 */
#include "core/buffered_stream.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace marlo::core {
namespace {

// A memory stream that accepts at most Limit bytes in total, like a full disk.
class TLimitedStream : public TMemoryStream {
 public:
  // FLimit caps the total size the stream may reach, not the bytes of a single call.
  explicit TLimitedStream(int64_t limit) : FLimit(limit) {}
  int64_t Write(const void* buffer, int64_t count) override {
    // Room left is the cap minus the bytes already held. For example, with a cap of 5 and 4 bytes
    // stored, a 4-byte request is cut to 1.
    const int64_t n = std::min<int64_t>(count, FLimit - Size());
    // With no room left, n is zero or negative and the write returns 0 without touching the
    // memory. A full disk looks the same to the caller.
    return n <= 0 ? 0 : TMemoryStream::Write(buffer, n);
  }

 private:
  int64_t FLimit;
};

TEST(BufferedStream, RejectsBufferSizeZeroOrLessWithTheExactMessage) {
  TMemoryStream inner;
  // Both zero and a negative size must throw in the constructor. FAIL marks a construction that
  // got through.
  for (const int32_t size : {0, -1}) {
    try {
      TBufferedStream stream(inner, size);
      FAIL() << "no exception for size " << size;
    } catch (const EBufferedSTreamError& e) {
      // The message is the method name, CRLF, then the text. It is compared exactly, so any change
      // to the wording or the separator fails here.
      EXPECT_EQ(e.Message(), QStringLiteral("TBufferedStream.Create\r\n不正なバッファサイズ。"));
      EXPECT_EQ(e.ClassName(), QStringLiteral("EBufferedSTreamError"));
    }
  }
}

TEST(BufferedStream, NegativeCountsRaiseNamedErrors) {
  TMemoryStream inner(QByteArray("abc"));
  // The inner stream holds data, so the errors below come from the negative count and not from an
  // empty source.
  TBufferedStream stream(inner, 4);
  char buf[4];
  try {
    stream.Read(buf, -1);
    FAIL();
  } catch (const EBufferedSTreamError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("TBufferedStream.Read\r\nCountの指定が負です。"));
  }
  try {
    stream.Write(buf, -1);
    FAIL();
  } catch (const EBufferedSTreamError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("TBufferedStream.Write\r\nCountの指定が負です。"));
  }
}

// One read scenario: buffer size, bytes in the inner stream, bytes asked for, and the count Read
// must return.
struct TReadCase {
  int bufferSize;
  int fileSize;
  int request;
  int expected;
};

class BufferedStreamRead : public ::testing::TestWithParam<TReadCase> {};

TEST_P(BufferedStreamRead, ReturnsWhatTheInnerStreamHolds) {
  const TReadCase c = GetParam();
  QByteArray data;
  // A repeating a to z pattern puts a different byte at each offset within 26, so a byte read from
  // the wrong place shows up.
  for (int i = 0; i < c.fileSize; ++i) data.append(char('a' + i % 26));
  TMemoryStream inner(data);
  TBufferedStream stream(inner, c.bufferSize);
  QByteArray out(c.request, '\0');
  EXPECT_EQ(stream.Read(out.data(), c.request), c.expected);
  EXPECT_EQ(out.left(c.expected), data.left(c.expected));
  // The logical position advances by the count returned, not by the request or by how far the
  // buffer read ahead.
  EXPECT_EQ(stream.Position(), c.expected);
}

// For example, {4,6,10,6} asks for 10 bytes from a 6-byte source and gets 6. {1,5,5,5} needs a
// refill for every byte, {4,0,3,0} reads an empty source, and {4,6,0,0} asks for nothing.
INSTANTIATE_TEST_SUITE_P(Cases, BufferedStreamRead,
                         ::testing::Values(TReadCase{4, 6, 10, 6},  // more than the file
                                           TReadCase{4, 6, 6, 6}, TReadCase{4, 8, 8, 8},
                                           TReadCase{16, 6, 3, 3}, TReadCase{1, 5, 5, 5},
                                           TReadCase{4, 0, 3, 0}, TReadCase{4, 6, 0, 0}),
                         [](const ::testing::TestParamInfo<TReadCase>& info) {
                           const TReadCase& c = info.param;
                           // This gives names such as Buffer4File6Ask10, so each case can be found
                           // in the output.
                           return "Buffer" + std::to_string(c.bufferSize) + "File" +
                                  std::to_string(c.fileSize) + "Ask" + std::to_string(c.request);
                         });

TEST(BufferedStream, SmallReadsFollowTheLogicalPositionAcrossSeeks) {
  TMemoryStream inner(QByteArray("0123456789"));
  TBufferedStream stream(inner, 4);
  char c = 0;
  ASSERT_EQ(stream.Read(&c, 1), 1);
  EXPECT_EQ(c, '0');
  EXPECT_EQ(stream.Position(), 1);
  // The 1-byte read pulled a whole 4-byte buffer, so the inner stream stands at 4 while the
  // wrapper reports 1.
  EXPECT_EQ(inner.Seek(0, TSeekOrigin::soCurrent), 4);  // read ahead
  EXPECT_EQ(stream.Seek(6, TSeekOrigin::soBeginning), 6);
  ASSERT_EQ(stream.Read(&c, 1), 1);
  EXPECT_EQ(c, '6');
  // The offset counts from the logical position 7 (after reading '6' at 6), so 7 - 3 = 4.
  EXPECT_EQ(stream.Seek(-3, TSeekOrigin::soCurrent), 4);
  ASSERT_EQ(stream.Read(&c, 1), 1);
  EXPECT_EQ(c, '4');
  // The size query seeks to the end and comes back to where the reader stood.
  EXPECT_EQ(stream.Size(), 10);
  // Reading '5' proves that Size put the position back to 5 instead of leaving it at the end.
  ASSERT_EQ(stream.Read(&c, 1), 1);
  EXPECT_EQ(c, '5');
  stream.Reset();
  // After Reset, the inner stream sits at the logical position 6, not at the end of the last
  // read-ahead.
  EXPECT_EQ(inner.Seek(0, TSeekOrigin::soCurrent), 6);
}

TEST(BufferedStream, WritesAreHeldBackUntilTheBufferIsFull) {
  TMemoryStream inner;
  {
    TBufferedStream stream(inner, 4);
    stream.WriteBuffer("abc", 3);
    // Three bytes fit in the 4-byte buffer, so the inner stream is still empty.
    EXPECT_EQ(inner.Size(), 0);
    EXPECT_EQ(stream.Position(), 3);
    stream.WriteBuffer("defgh", 5);
    // The next write fills the buffer at 'abcd' and passes it on, while 'efgh' waits in the
    // buffer.
    EXPECT_EQ(inner.Data(), QByteArray("abcd"));
    EXPECT_EQ(stream.Position(), 8);
  }
  // The destructor wrote the rest.
  EXPECT_EQ(inner.Data(), QByteArray("abcdefgh"));
}

TEST(BufferedStream, ReadAfterWriteFlushesAndStartsAtTheLogicalPosition) {
  TMemoryStream inner(QByteArray("0123456789"));
  TBufferedStream stream(inner, 4);
  stream.WriteBuffer("AB", 2);
  char out[3] = {};
  // The two held bytes are flushed at offsets 0 and 1 first, and the read then starts at the
  // logical position 2, giving '234'.
  ASSERT_EQ(stream.Read(out, 3), 3);
  EXPECT_EQ(QByteArray(out, 3), QByteArray("234"));
  EXPECT_EQ(inner.Data(), QByteArray("AB23456789"));
  // And writing after reading continues where the reader stood, not where the inner stream was.
  stream.WriteBuffer("X", 1);
  stream.Reset();
  // 'X' lands at offset 5, the position after reading three bytes from 2, and replaces '5'.
  EXPECT_EQ(inner.Data(), QByteArray("AB234X6789"));
}

TEST(BufferedStream, SetSizeFlushesFirst) {
  TMemoryStream inner;
  TBufferedStream stream(inner, 8);
  stream.WriteBuffer("abcdef", 6);
  // The result is 'abcd' only because the six held bytes reach the inner stream before it is cut
  // to 4.
  stream.SetSize(4);
  EXPECT_EQ(inner.Data(), QByteArray("abcd"));
}

TEST(BufferedStream, AFullInnerStreamIsReportedNotSwallowed) {
  TLimitedStream inner(5);
  TBufferedStream stream(inner, 4);
  // 4 bytes reach the inner stream, 4 wait in the buffer, the rest is refused.
  EXPECT_LT(stream.Write("0123456789AB", 12), 12);
  // Reset tries to write the four held bytes, but only one fits under the cap of 5. The refusal
  // surfaces as EStreamError.
  EXPECT_THROW(stream.Reset(), EStreamError);
}

}  // namespace
}  // namespace marlo::core
