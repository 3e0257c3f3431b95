/*
 * Resolves a path to one embedded file and unpacks it whole into the response; error responses
 * have an empty body.
 */
#include "host/app_protocol.h"

namespace oxle::host {

AppResponse serve_app(const EmbeddedTable& table, std::string_view path) {
  const EmbeddedFile* file = find_embedded(table, path);
  if (!file) file = find_embedded(table, "/index.html");
  AppResponse response;
  if (!file) {
    response.status = 404;
    response.mime = "text/plain; charset=utf-8";
    return response;
  }
  auto bytes = decompress_embedded(*file);
  // The entry exists but did not unpack, so this is 500, not 404.
  if (!bytes) {
    response.status = 500;
    response.mime = "text/plain; charset=utf-8";
    return response;
  }
  response.mime = std::string(file->mime);
  response.body = std::move(*bytes);
  return response;
}

}  // namespace oxle::host
