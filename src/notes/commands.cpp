/*
 * Binds the notes command names to functions of the notes modules. A handler reads its arguments
 * from the call, runs the notes operation and turns the std::expected it gets into a Reply: an
 * error becomes fail with its message, a success becomes JSON. context_reply and null_reply do
 * that for the results several commands share. Handlers keep no state of their own between calls.
 */
#include "commands/command_registry.h"
#include "notes/commands.h"
#include "notes/files.h"
#include "notes/locations.h"
#include "notes/pickers.h"
#include "platform/launcher.h"

namespace oxle {
namespace {

// The editor key is present even when no editor is set, as null, so a caller can tell the default
// from a chosen program.
Json context_json(const notes::NotesContext& context) {
  return Json{{"path", context.path},
              {"reference", context.reference},
              {"editor", context.editor ? Json(*context.editor) : Json(nullptr)}};
}

Reply context_reply(const std::expected<notes::NotesContext, std::string>& context) {
  if (!context) return fail(context.error());
  return context_json(*context);
}

// For operations with no result of their own: success is JSON null, so null means done here and
// not missing data.
Reply null_reply(const std::expected<void, std::string>& done) {
  if (!done) return fail(done.error());
  return Json(nullptr);
}

}  // namespace

void register_notes_commands(CommandRegistry& registry) {
  registry.add("notes_context", RunMode::Request,
               [](Call&) { return context_reply(notes::notes_context()); });
  registry.add("get_notes_root", RunMode::Request, [](Call&) -> Reply {
    auto context = notes::notes_context();
    if (!context) return fail(context.error());
    return Json(context->path);
  });
  registry.add("notes_use_managed", RunMode::Request,
               [](Call&) { return context_reply(notes::use_managed_notes_folder()); });
  registry.add("open_notes_folder", RunMode::Request, [](Call& call) -> Reply {
    auto context = notes::notes_context();
    if (!context) return fail(context.error());
    return null_reply(call.services.launcher->open_path(context->path));
  });
  // This command and the editor choice below take the dialogs service and run as AsyncBlocking,
  // unlike the Request commands around them.
  registry.add("notes_choose_folder", RunMode::AsyncBlocking, [](Call& call) -> Reply {
    const bool create_new = call.args.flag("createNew");
    auto chosen =
        notes::choose_notes_folder(create_new, *call.services.dialogs, call.services.window_flags);
    if (!chosen) return fail(chosen.error());
    // A success may still hold no context, and that is answered with null, apart from the error
    // handled above.
    return *chosen ? context_json(**chosen) : Json(nullptr);
  });
  registry.add("notes_choose_editor", RunMode::AsyncBlocking, [](Call& call) -> Reply {
    const bool use_default = call.args.flag("useDefault");
    return context_reply(notes::choose_notes_editor(use_default, *call.services.dialogs,
                                                    call.services.window_flags));
  });

  registry.add("notes_list", RunMode::Request, [](Call& call) -> Reply {
    auto entries = notes::list_notes(call.args.text("relativePath"));
    if (!entries) return fail(entries.error());
    // Starts as an array so that an empty folder gives [] and not null.
    Json out = Json::array();
    for (const auto& entry : *entries) {
      out.push_back({{"name", entry.name}, {"is_directory", entry.is_directory}});
    }
    return out;
  });
  registry.add("notes_read", RunMode::Request, [](Call& call) -> Reply {
    auto text = notes::read_note(call.args.text("relativePath"));
    if (!text) return fail(text.error());
    return Json(std::move(*text));
  });
  registry.add("notes_write", RunMode::Request, [](Call& call) {
    const std::string path = call.args.text("relativePath");
    notes::NoteWrite write;
    write.content = call.args.text("content");
    // Left unset, write_note skips its conflict check; an empty string still demands that the file
    // exists and is empty.
    write.expected_content = call.args.optional_text("expectedContent");
    write.create_only = call.args.optional_flag("createOnly").value_or(false);
    return null_reply(notes::write_note(path, write));
  });
  registry.add("notes_create_dir", RunMode::Request, [](Call& call) {
    return null_reply(notes::create_note_dir(call.args.text("relativePath")));
  });
  registry.add("notes_remove", RunMode::Request, [](Call& call) {
    return null_reply(notes::remove_note(call.args.text("relativePath")));
  });
  registry.add("notes_open_external", RunMode::Request, [](Call& call) {
    return null_reply(
        notes::open_note_external(call.args.text("relativePath"), *call.services.launcher));
  });
}

}  // namespace oxle
