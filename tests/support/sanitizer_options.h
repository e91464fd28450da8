#pragma once
// Included once, by each test program's main file.
#if defined(__SANITIZE_ADDRESS__)
// The embedded Python interpreter starts once per process and is never finalised (numpy cannot be
// started again), so what it, numpy and the OpenSSL library it loads allocate is still held at
// exit. Only the tests that start Python leak at all, and only from these three. On a real X
// server Qt's platform plugin opens a D-Bus connection whose buffer the library keeps for the
// process's life.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libpython3\n"
         "leak:_multiarray_umath\n"
         "leak:libcrypto.so\n"
         "leak:libdbus-1.so\n";
}
#endif
