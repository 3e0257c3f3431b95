#include "commands/command_registry.h"
#include "media/commands.h"
#include "media/browse.h"
#include "media/roots.h"

namespace oxle {

void register_media_commands(CommandRegistry& registry) {
  registry.add("media_roots", RunMode::Request, [](Call&) -> Reply {
    auto roots = media::load_media_roots();
    if (!roots) return fail(roots.error());
    Json out = Json::array();
    for (const auto& root : *roots) out.push_back(media::root_json(root));
    return out;
  });

  registry.add("media_add_folder", RunMode::AsyncBlocking, [](Call& call) -> Reply {
    auto added = media::add_media_folder(call.services);
    if (!added) return fail(added.error());
    if (!*added) return Json(nullptr);
    return media::root_json(**added);
  });

  registry.add("media_remove_folder", RunMode::Request, [](Call& call) -> Reply {
    const std::string id = call.args.text("rootId");
    if (auto removed = media::remove_media_folder(id); !removed) return fail(removed.error());
    return Json(nullptr);
  });

  registry.add("media_browse", RunMode::Request, [](Call& call) -> Reply {
    const std::string root_id = call.args.text("rootId");
    const std::string relative_path = call.args.text("relativePath");
    const std::uint64_t offset = call.args.count("offset");
    const bool descending = call.args.flag("descending");
    const std::string query = call.args.text("query");
    auto page = media::media_browse(call.services.assets, root_id,
                                    {relative_path, offset, descending, query});
    if (!page) return fail(page.error());
    return media::page_json(*page);
  });
}

}  // namespace oxle
