#pragma once
// Included once, by each test program's main file.
#if defined(__SANITIZE_ADDRESS__)
// The embedded Python interpreter starts once per process and is never finalised (numpy cannot be
// started again), so what it, numpy and the OpenSSL library it loads allocate is still held at
// exit. Only the tests that start Python leak at all, and only from these three.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libpython3\n"
         "leak:_multiarray_umath\n"
         "leak:libcrypto.so\n";
}
#endif
