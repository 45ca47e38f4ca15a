// The POSIX side of thread.h.
#include "platform/thread.h"

#include <pthread.h>

namespace marlo::platform {

void TThread::NameThreadForDebugging(const QString& name) {
  // The kernel keeps at most 15 bytes of a thread name.
  const QByteArray bytes = name.toUtf8().left(15);
  pthread_setname_np(pthread_self(), bytes.constData());
}

}  // namespace marlo::platform
