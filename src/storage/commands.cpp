// Commands of the configuration stores, the workspace documents and data protection.
#include "commands/command_registry.h"
#include "storage/commands.h"
#include "data_protection/data_protection.h"
#include "platform/launcher.h"
#include "storage/stores.h"
#include "storage/text.h"
#include "workspace/workspace.h"

namespace oxle {
namespace {

// Turns a result into a command reply: an error becomes a failure carrying its text, a success
// becomes JSON by its type.
template <typename T>
Reply to_reply(std::expected<T, std::string> result) {
  if (!result) return fail(std::move(result.error()));
  // Chosen at compile time, because a void result has no value to move and the last branch would
  // not compile for it.
  if constexpr (std::is_void_v<T>) {
    return Json(nullptr);
  } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
    // A path on Linux may hold bytes that are not UTF-8, which JSON text cannot carry, so it is
    // converted first.
    return Json(storage::lossy_utf8(result->string()));
  } else {
    return Json(std::move(*result));
  }
}

}  // namespace

void register_storage_commands(CommandRegistry& registry) {
  registry.add("load_app_config", RunMode::Request, [](Call& call) -> Reply {
    return to_reply(storage::load_app_config(call.args.text("key")));
  });
  registry.add("save_app_config", RunMode::Request, [](Call& call) -> Reply {
    // Reading into locals fixes the order, key before content; written as call arguments, their
    // order of evaluation would be unspecified.
    const auto key = call.args.text("key");
    const auto content = call.args.text("content");
    return to_reply(storage::save_app_config(key, content));
  });
  registry.add("delete_app_config", RunMode::Request, [](Call& call) -> Reply {
    return to_reply(storage::delete_app_config(call.args.text("key")));
  });
  registry.add("get_app_config_dir", RunMode::Request,
               [](Call&) -> Reply { return to_reply(storage::app_config_dir()); });

  registry.add("workspace_read", RunMode::Request, [](Call& call) -> Reply {
    const auto sub_path = call.args.text("subPath");
    const auto file_name = call.args.text("filename");
    auto read = workspace::workspace_read(sub_path, file_name);
    // Two layers are unwrapped: an error fails the command, while an empty optional replies null,
    // so the caller can tell "nothing to read" from a document whose content is an empty string.
    if (!read) return fail(std::move(read.error()));
    if (!*read) return Json(nullptr);
    Json result = Json::object();
    result["content"] = std::move((*read)->content);
    result["recovered"] = (*read)->recovered;
    return result;
  });
  registry.add("workspace_write", RunMode::Request, [](Call& call) -> Reply {
    const auto sub_path = call.args.text("subPath");
    const auto file_name = call.args.text("filename");
    const auto content = call.args.text("content");
    return to_reply(workspace::workspace_write(sub_path, file_name, content));
  });
  registry.add("get_workspace_root", RunMode::Request,
               [](Call&) -> Reply { return to_reply(workspace::workspace_root()); });
  registry.add("open_workspace_folder", RunMode::Request, [](Call& call) -> Reply {
    auto root = workspace::workspace_root();
    if (!root) return fail(std::move(root.error()));
    // The launcher is an optional service, so its pointer is tested before use and its absence is
    // reported as a failed command.
    if (!call.services.launcher) return fail("No launcher is available");
    // The file manager through the default handler of a folder, with the path as one argument.
    return to_reply(call.services.launcher->open_path(root->string()));
  });

  registry.add("protect_data", RunMode::Request, [](Call& call) -> Reply {
    return to_reply(data_protection::protect_data(call.args.text("data")));
  });
  registry.add("unprotect_data", RunMode::Request, [](Call& call) -> Reply {
    return to_reply(data_protection::unprotect_data(call.args.text("data")));
  });
}

}  // namespace oxle
