/*
 * Connects the media functions to named commands that speak JSON. Each handler reads its arguments
 * from the call, passes them to a function in oxle::media and turns the result into a reply: an
 * error text goes through fail, a value becomes JSON, and a success without a value becomes null.
 * The handlers keep no state of their own; shared objects such as the asset scope and the launcher
 * reach them through call.services.
 */
#include "commands/command_registry.h"
#include "media/commands.h"
#include "media/browse.h"
#include "media/metadata.h"
#include "media/players.h"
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
    // The result is an optional inside an expected: the first star opens the expected, and an
    // empty optional is a success without a folder, so it is answered with null and not with fail.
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
    // BrowseRequest is filled by position, so this order must follow its fields. Its texts are
    // views into the local strings above, which have to live until the call returns.
    auto page = media::media_browse(call.services.assets, root_id,
                                    {relative_path, offset, descending, query});
    if (!page) return fail(page.error());
    return media::page_json(*page);
  });

  registry.add("media_metadata", RunMode::Request, [](Call& call) -> Reply {
    const std::string root_id = call.args.text("rootId");
    const std::string relative_path = call.args.text("relativePath");
    // An absent flag counts as true: folder artwork is looked up unless the caller turns it off.
    const bool folder_artwork = call.args.optional_flag("includeFolderArtwork").value_or(true);
    auto metadata =
        media::media_metadata(call.services.assets, root_id, relative_path, folder_artwork);
    if (!metadata) return fail(metadata.error());
    return media::metadata_json(*metadata);
  });

  registry.add("media_resolve", RunMode::Request, [](Call& call) -> Reply {
    const std::string root_id = call.args.text("rootId");
    const std::string relative_path = call.args.text("relativePath");
    auto path = media::media_resolve(call.services.assets, root_id, relative_path);
    if (!path) return fail(path.error());
    return Json(*path);
  });

  registry.add("choose_external_player", RunMode::AsyncBlocking, [](Call& call) -> Reply {
    const bool video = call.args.flag("video");
    auto chosen = media::choose_external_player(call.services, video);
    if (!chosen) return fail(chosen.error());
    if (!*chosen) return Json(nullptr);
    return Json(**chosen);
  });

  registry.add("launch_external_player", RunMode::Request, [](Call& call) -> Reply {
    media::PlayerLaunch launch;
    launch.path = call.args.text("path");
    launch.video = call.args.flag("video");
    // These three stay optional on purpose: launch_external_player tells a local file from a
    // stream by which of them are set, so an absent argument must not turn into an empty text.
    launch.root_id = call.args.optional_text("rootId");
    launch.relative_path = call.args.optional_text("relativePath");
    launch.url = call.args.optional_text("url");
    if (auto started = media::launch_external_player(call.services.launcher, launch); !started)
      return fail(started.error());
    return Json(nullptr);
  });
}

}  // namespace oxle
