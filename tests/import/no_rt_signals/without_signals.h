#pragma once
// A platform without POSIX signals, as the user-function host is built there: the signal names
// beyond the C standard's are gone and a call of the POSIX signal functions does not compile.
#include <pthread.h>
#include <signal.h>

#include <csignal>

#undef SIGRTMIN
#undef SIGRTMAX
#undef SIGUSR1
#undef SIGUSR2
#pragma GCC poison pthread_kill sigaction pthread_sigmask
