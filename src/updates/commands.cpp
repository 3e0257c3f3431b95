#include "updates/commands.h"

#include "updates/updates.h"

namespace oxle {

void register_updates_commands(CommandRegistry& registry) {
  registry.add("oxle_updates_supported", RunMode::Request,
               [](Call&) -> Reply { return Json(updates::current_updates()->supported()); });
  // The three operations wait on the network (or the disk) while they hold the update lock, so
  // they run on the pool for blocking work.
  registry.add("check_oxle_update", RunMode::AsyncBlocking, [](Call& call) -> Reply {
    auto found = updates::current_updates()->check(call.services);
    if (!found) return fail(found.error());
    return *found ? to_json(**found) : Json(nullptr);
  });
  registry.add("download_oxle_update", RunMode::AsyncBlocking, [](Call& call) -> Reply {
    const std::string version = call.args.text("version");
    const auto channel = call.args.channel("onProgress");
    auto downloaded = updates::current_updates()->download(
        call.services, version,
        [&](const updates::DownloadProgress& progress) { channel->send(to_json(progress)); });
    channel->end();
    if (!downloaded) return fail(downloaded.error());
    return Json(nullptr);
  });
  registry.add("install_oxle_update", RunMode::AsyncBlocking, [](Call& call) -> Reply {
    const std::string version = call.args.text("version");
    auto installed = updates::current_updates()->install(call.services, version);
    if (!installed) return fail(installed.error());
    return Json(nullptr);
  });
}

}  // namespace oxle
