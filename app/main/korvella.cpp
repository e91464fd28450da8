/*
 * Runs the import self-test when given --test-imports; otherwise starts the application.
 */
#include <cstring>

#include "app/main_app.h"
#include "app/self_test.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--test-imports") == 0) return kv::test_imports() ? 0 : 1;
  kv::MainApp app(argc, argv);
  return app.exec();
}
