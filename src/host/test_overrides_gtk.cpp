/*
 * Hands the page a frozen object of test addresses through a script that runs at document start,
 * in the top frame only.
 */
#include "host/test_overrides_gtk.h"

#ifdef OXLE_AUTOMATION
#include <cstdlib>
#include <string>

#include "commands/json.h"

namespace oxle::host {

void add_test_overrides(WebKitUserContentManager* content) {
  // An empty variable counts as unset.
  const char* lyrics = std::getenv("OXLE_E2E_LYRICS_BASE");
  // Port 9 (discard) has no listener here: an unset override fails like an unreachable service.
  const std::string lyrics_base = lyrics && *lyrics ? lyrics : "http://127.0.0.1:9";
  const Json overrides = {{"lyricsBase", lyrics_base}};
  // The JSON dump quotes and escapes the address, so a quote or backslash in it cannot break the
  // script.
  const std::string source =
      "Object.defineProperty(window, '__OXLE_TEST_OVERRIDES__', { value: Object.freeze(" +
      overrides.dump() + ") });";
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace oxle::host
#endif
