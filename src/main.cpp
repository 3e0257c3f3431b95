// Process entry. The program takes no options and reads no environment of its own.
#include "app/setup.h"
#include "platform/http_client.h"

int main() {
  // Before any thread exists: libcurl's global state is not safe to set up later.
  oxle::platform::http_global_init();
  return oxle::run();
}
