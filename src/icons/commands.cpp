/*
 * Registers three request handlers that share one path: read the text arguments, call the icon
 * library with the asset approver from the call's services, and answer with JSON or with the
 * library's error text as a failure. The handlers keep no state between calls.
 */
#include "commands/command_registry.h"
#include "icons/commands.h"
#include "icons/library.h"

namespace oxle {

void register_icon_commands(CommandRegistry& registry) {
  registry.add("get_icon_packs", RunMode::Request, [](Call& call) -> Reply {
    const std::string module = call.args.text("module");
    auto packs = icons::icon_packs(call.services.assets, module);
    if (!packs) return fail(packs.error());
    // Created as an array so that a library without packs still answers with an empty list.
    Json out = Json::array();
    for (const auto& pack : *packs) out.push_back(icons::pack_json(pack));
    return out;
  });

  registry.add("get_icons_in_pack", RunMode::Request, [](Call& call) -> Reply {
    const std::string pack = call.args.text("pack");
    const std::string module = call.args.text("module");
    auto paths = icons::icons_in_pack(call.services.assets, module, pack);
    if (!paths) return fail(paths.error());
    return Json(*paths);
  });

  registry.add("approve_icon_asset", RunMode::Request, [](Call& call) -> Reply {
    const std::string path = call.args.text("path");
    auto approved = icons::approve_icon(call.services.assets, path);
    if (!approved) return fail(approved.error());
    return Json(*approved);
  });
}

}  // namespace oxle
