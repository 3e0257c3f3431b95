// The script the host injects into the page's top frame before any of its own scripts run. It
// sets the host marker and gives the page's bridge its transport: requests out through the
// message handler, channel messages and events in from the host.
#pragma once

#include <string>
#include <string_view>

#include "commands/json.h"

namespace oxle::host {

inline constexpr const char* kPageScript = R"JS((() => {
  if (window.__OXLE__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.oxle;
  if (!handler) return;
  const channels = new Map();
  const listeners = new Map();
  let nextId = 1;
  const ipc = {
    mediaBase: /*MEDIA_BASE*/null,
    invoke(cmd, args) {
      return handler.postMessage(JSON.stringify({ cmd, args: args === undefined ? {} : args }));
    },
    registerChannel(fn) { const id = nextId++; channels.set(id, fn); return id; },
    unregisterChannel(id) { channels.delete(id); },
    channelMessage(id, index, message) { const fn = channels.get(id); if (fn) fn({ index, message }); },
    channelEnd(id, index) { const fn = channels.get(id); if (fn) fn({ index, end: true }); },
    addListener(event, fn) {
      const id = nextId++;
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event).set(id, fn);
      return id;
    },
    removeListener(event, id) { const m = listeners.get(event); if (m) m.delete(id); },
    emit(event, payload) {
      const m = listeners.get(event);
      if (!m) return;
      for (const [id, fn] of [...m]) {
        try { fn({ event, id, payload }); } catch (e) { console.error(e); }
      }
    },
  };
  Object.defineProperty(window, '__OXLE__', { value: Object.freeze(ipc) });
  Object.defineProperty(window, '__OXLE_HOST__', { value: true });
})();)JS";

// The page script with the loopback media server's base address ("http://127.0.0.1:PORT/TOKEN")
// as `mediaBase`; null when the server is not running.
inline std::string page_script(std::string_view media_base) {
  std::string script = kPageScript;
  constexpr std::string_view kSlot = "/*MEDIA_BASE*/null";
  const std::string value = media_base.empty() ? "null" : Json(std::string(media_base)).dump();
  if (const auto at = script.find(kSlot); at != std::string::npos)
    script.replace(at, kSlot.size(), value);
  return script;
}

}  // namespace oxle::host
