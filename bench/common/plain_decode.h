#pragma once

#include <QByteArray>

namespace marlo::bench {

// The reference decode of the benchmarks: plain libjpeg at 1/denominator (1, 2, 4 or 8) into a
// BGR buffer that is thrown away. Aborts on a decode error (the benchmarks make their own files).
void PlainLibjpegDecode(const QByteArray& jpeg, unsigned denominator);

}  // namespace marlo::bench
