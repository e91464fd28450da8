#pragma once
// A POSIX platform without real-time signals, as the user-function host is built there.
#include <pthread.h>
#include <signal.h>

#include <csignal>

#undef SIGRTMIN
#undef SIGRTMAX
