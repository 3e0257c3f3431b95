// The app protocol: the page and its scripts, from the embedded UI files.
#pragma once

#include <string>
#include <string_view>

#include "host/embedded_files.h"

namespace oxle::host {

struct AppResponse {
  int status = 200;
  std::string mime;
  std::string body;
};

// Answers `path` with its embedded file; a path that is not embedded is answered with
// "/index.html", so the page's own routes survive a reload. 404 only when the table has no
// index page at all (or its data is damaged).
AppResponse serve_app(const EmbeddedTable& table, std::string_view path);

}  // namespace oxle::host
