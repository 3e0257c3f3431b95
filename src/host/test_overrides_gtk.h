// Test builds only: the addresses of outside services that end-to-end tests replace with local
// fakes, handed to the page by a script of their own. The shipped build has none of this.
#pragma once

#ifdef OXLE_AUTOMATION
#include <webkit2/webkit2.h>

namespace oxle::host {

// Adds the script that sets `window.__OXLE_TEST_OVERRIDES__` (frozen) before the page runs:
// `lyricsBase` from OXLE_E2E_LYRICS_BASE, else a closed local port, so that no test ever reaches
// the public lyrics service.
void add_test_overrides(WebKitUserContentManager* content);

}  // namespace oxle::host
#endif
