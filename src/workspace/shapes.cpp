/*
 * Decides whether a text is an acceptable JSON document for one named file. The entry point at the
 * end parses the text once and hands the value to the predicate chosen by folder and file name.
 * The document predicates are built from record predicates, which in turn combine small value
 * tests through `required`, `optional` and `array_of`. Nothing is stored or changed: each
 * predicate returns a bool, evaluation stops at the first failing test, and the caller does not
 * learn which field failed. Fields that no rule mentions are accepted.
 */
#include "workspace/shapes.h"

#include <cmath>
#include <initializer_list>
#include <nlohmann/json.hpp>

#include "commands/json.h"
#include "storage/text.h"

namespace oxle::workspace {
namespace {

using nlohmann::json;
using Words = std::initializer_list<std::string_view>;

bool is_number(const json& v) {
  // Integers pass by their type alone; only a floating-point value can be infinite or NaN and so
  // needs the finite test.
  if (v.is_number_float()) return std::isfinite(v.get<double>());
  return v.is_number();
}

// Written as a non-negative integer literal: 2 passes, 2.0 and -0 do not.
bool is_integer(const json& v, std::uint64_t n) {
  // The type test has to come first, because `get` would convert 2.0 to 2 and let it through. A
  // value built in C++ from a signed int would fail here as well; the rule fits parsed text.
  return v.is_number_unsigned() && v.get<std::uint64_t>() == n;
}

// An empty array passes, and so do empty strings inside it.
bool is_text_array(const json& v) {
  if (!v.is_array()) return false;
  for (const auto& e : v)
    if (!e.is_string()) return false;
  return true;
}

bool is_word(const json& v, Words words) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  for (auto w : words)
    if (s == w) return true;
  return false;
}

// Both ends belong to the range and fractions are allowed: 0, 33.5 and 100 pass, 100.5 and -1
// fail.
bool in_percent_range(const json& v) {
  if (!is_number(v)) return false;
  const double d = v.get<double>();
  return d >= 0 && d <= 100;
}

// A null pointer means the key is absent, while a key holding JSON null gives a valid pointer to a
// null value; `optional` depends on that difference. The pointer leads into `o` and is good only
// while `o` lives unchanged.
const json* field(const json& o, std::string_view key) {
  auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

// required: present and passing; optional: absent or passing.
template <typename Test>
bool required(const json& o, std::string_view key, Test test) {
  const json* v = field(o, key);
  return v && test(*v);
}
template <typename Test>
bool optional(const json& o, std::string_view key, Test test) {
  const json* v = field(o, key);
  return !v || test(*v);
}

bool text(const json& v) { return v.is_string(); }
bool text_or_null(const json& v) { return v.is_string() || v.is_null(); }
bool number_or_null(const json& v) { return v.is_null() || is_number(v); }
bool boolean(const json& v) { return v.is_boolean(); }

// Presence and string type are all that is asked, so "" satisfies a required text.
bool required_texts(const json& o, Words keys) {
  for (auto k : keys)
    if (!required(o, k, text)) return false;
  return true;
}

// An empty array passes, since no element can fail; a value of another type, null included, does
// not.
template <typename Test>
bool array_of(const json& v, Test test) {
  if (!v.is_array()) return false;
  for (const auto& e : v)
    if (!test(e)) return false;
  return true;
}

// `is_object` comes first here and in the other record predicates, so the field lookups run on
// objects only. The order of `startTime` and `endTime` is not compared.
bool time_log(const json& o) {
  return o.is_object() && required_texts(o, {"id", "label", "color"}) &&
         required(o, "startTime", is_number) && optional(o, "endTime", number_or_null) &&
         required(o, "tag", [](const json& v) {
           return is_word(v, {"jira", "common", "meeting", "other"});
         });
}

// Two layouts are accepted: a bare array of logs, which carries no version, and an object that
// must state `schemaVersion` 2. In the object form `activeTimeLogId` must be present even when it
// is null, and it is not matched against the ids in the list.
bool time_document(const json& d) {
  if (d.is_array()) return array_of(d, time_log);
  return d.is_object() &&
         required(d, "schemaVersion", [](const json& v) { return is_integer(v, 2); }) &&
         required(d, "timeLogs", [](const json& v) { return array_of(v, time_log); }) &&
         required(d, "activeTimeLogId", text_or_null);
}

bool pomodoro_document(const json& d) {
  if (!d.is_object()) return false;
  for (auto k :
       {"focusMinutes", "shortBreakMinutes", "longBreakMinutes", "remainingMs", "completed"})
    if (!required(d, k, is_number)) return false;
  return required(d, "version", [](const json& v) { return is_integer(v, 1); }) &&
         required(d, "phase",
                  [](const json& v) {
                    return is_word(v, {"focus", "short-break", "long-break"});
                  }) &&
         required(d, "status",
                  [](const json& v) {
                    return is_word(v, {"ready", "running", "paused", "complete"});
                  }) &&
         required(d, "endsAt", number_or_null);
}

// `projectId` may be null but `category` may not: when present it has to be a string.
bool todo(const json& o) {
  return o.is_object() && required_texts(o, {"id", "text"}) && required(o, "completed", boolean) &&
         required(o, "progress", in_percent_range) && required(o, "createdAt", is_number) &&
         required(o, "priority",
                  [](const json& v) {
                    return is_word(v, {"low", "medium", "high"});
                  }) &&
         optional(o, "progressBeforeCompletion", in_percent_range) &&
         optional(o, "completedAt", is_number) && optional(o, "category", text) &&
         optional(o, "projectId", text_or_null);
}

bool link(const json& o) {
  if (!o.is_object() || !required_texts(o, {"id", "title", "url", "description"})) return false;
  // Each of these may be missing, null or a string; a number such as "status": 3 rejects the link,
  // and with it the whole list.
  for (auto k : {"parentId", "projectId", "status", "issueType", "issueIconUrl", "parentKey",
                 "parentSummary", "updated", "assigneeName", "assigneeAvatarUrl"})
    if (!optional(o, k, text_or_null)) return false;
  return required(o, "isFolder", boolean) && optional(o, "children", is_text_array) &&
         optional(o, "lastFetched", is_number) && optional(o, "subtaskCount", is_number);
}

bool project(const json& o) {
  return o.is_object() && required_texts(o, {"id", "title", "description", "color"}) &&
         required(o, "statuses", is_text_array) && required(o, "memberIds", is_text_array) &&
         required(o, "progress", in_percent_range) && required(o, "createdAt", is_number) &&
         required(o, "updatedAt", is_number) && optional(o, "externalMembers", is_text_array) &&
         optional(o, "dueDate", text_or_null) && optional(o, "noteFileId", text_or_null);
}

bool status_definition(const json& o) {
  return o.is_object() && required_texts(o, {"id", "name", "color"}) &&
         required(o, "exclusiveGroup", text_or_null) && required(o, "closesProject", boolean);
}

// As with the time document, a bare array is accepted beside the versioned object. The texts in a
// project's `statuses` are not looked up in `statusDefinitions`, so a document with an undefined
// status still passes.
bool projects_document(const json& d) {
  if (d.is_array()) return array_of(d, project);
  return d.is_object() &&
         required(d, "schemaVersion", [](const json& v) { return is_integer(v, 2); }) &&
         required(d, "projects", [](const json& v) { return array_of(v, project); }) &&
         required(d, "statusDefinitions",
                  [](const json& v) { return array_of(v, status_definition); }) &&
         required(d, "defaultStatusId", text_or_null);
}

bool member(const json& o) {
  return o.is_object() && required_texts(o, {"id", "fullName", "role"}) &&
         required(o, "tags", is_text_array) && required(o, "health", [](const json& v) {
           return is_word(v, {"gray", "green", "yellow", "red"});
         });
}

bool interaction(const json& o) {
  return o.is_object() && required_texts(o, {"id", "memberId", "content"}) &&
         required(o, "timestamp", is_number) && required(o, "type", [](const json& v) {
           return is_word(v, {"1:1", "note", "goal", "feedback", "vacation"});
         });
}

bool teams_document(const json& d) {
  return d.is_object() &&
         required(d, "members", [](const json& v) { return array_of(v, member); }) &&
         required(d, "interactions", [](const json& v) { return array_of(v, interaction); }) &&
         required(d, "config", [](const json& v) {
           return v.is_object() && required_texts(v, {"teamName", "bambooDomain"});
         });
}

// Treats the object as a map: the keys are free and only the values are tested. An empty object
// passes.
template <typename Test>
bool values_of(const json& v, Test test) {
  if (!v.is_object()) return false;
  for (const auto& [key, value] : v.items())
    if (!test(value)) return false;
  return true;
}

bool dashboard_document(const json& d) {
  return d.is_object() &&
         required(d, "cities",
                  [](const json& v) {
                    return array_of(v, [](const json& c) {
                      return c.is_object() && required_texts(c, {"id", "name", "timezone"});
                    });
                  }) &&
         required(d, "visibleWidgets", [](const json& v) { return values_of(v, boolean); }) &&
         optional(d, "widgetOrder", is_text_array) && optional(d, "widgetSizes", [](const json& v) {
           return values_of(v, [](const json& s) {
             // A widget size must be the integer 1, 2 or 3: {"a": 2} passes, {"a": 4} and {"a":
             // 2.0} fail.
             return is_integer(s, 1) || is_integer(s, 2) || is_integer(s, 3);
           });
         });
}

bool activity(const json& o) {
  return o.is_object() && required_texts(o, {"id", "title"}) && required(o, "at", is_number) &&
         required(o, "kind",
                  [](const json& v) {
                    return is_word(v, {"note", "todo", "link", "time", "person", "project"});
                  }) &&
         required(o, "action", [](const json& v) {
           return is_word(v, {"viewed", "edited"});
         });
}

}  // namespace

bool validate_workspace_document(std::string_view sub_folder, std::string_view file_name,
                                 std::string_view text) {
  json document;
  try {
    document = parse_json(storage::strip_leading_boms(text));
  } catch (const json::exception&) {
    // Text that does not parse is reported just like a document of the wrong shape.
    return false;
  }
  auto is = [&](std::string_view folder, std::string_view file) {
    return sub_folder == folder && file_name == file;
  };
  // Names are compared exactly, so "time" with "Time.json" matches no rule and ends at the final
  // `return true`. A new document type needs its own line here, otherwise it is accepted as soon
  // as it parses.
  if (is("time", "time.json")) return time_document(document);
  if (is("time", "pomodoro.json")) return pomodoro_document(document);
  if (is("todos", "todos.json")) return array_of(document, todo);
  if (is("links", "links.json")) return array_of(document, link);
  if (is("projects", "projects.json")) return projects_document(document);
  if (is("teams", "teams.json")) return teams_document(document);
  if (is("dashboard", "dashboard.json")) return dashboard_document(document);
  if (is("dashboard", "recent-activity.json")) return array_of(document, activity);
  return true;
}

}  // namespace oxle::workspace
