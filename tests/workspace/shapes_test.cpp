/*
 * Feeds a table of documents to validate_workspace_document and compares its verdict with the
 * expected one. The folder and file name select the rules, and the text is then judged against
 * them, so no files or services are needed. Shared fragments hold the required fields of a record,
 * and rows complete them with the brackets or extra fields under test. Rows that differ in a
 * single value show where a rule's boundary lies.
 */
#include "workspace/shapes.h"

#include <gtest/gtest.h>

namespace oxle::workspace {
namespace {

// One row of the table: where the document would be stored, its text, and whether it should be
// accepted.
struct Case {
  const char* folder;
  const char* file;
  // A std::string rather than a C string, because two rows contain a NUL byte that must count as
  // part of the text.
  std::string text;
  bool valid;
};

// A complete object without endTime, so its acceptance shows that the field may be left out;
// another row passes with it null. Tags are case-sensitive: "jira" is accepted and "Jira" is not.
const std::string kLog = R"({"id":"a","label":"L","color":"#fff","startTime":1,"tag":"jira"})";
// Left without its closing brace so that rows can append optional fields: "[" + kTodo + "}]" is
// the plain list. The progress of 37.5 shows that fractions are allowed, while -1 and 100.5 are
// refused as out of range.
const std::string kTodo =
    R"({"id":"t","text":"x","completed":false,"progress":37.5,"createdAt":1,"priority":"low")";
// A complete object, used both in the bare array and inside the schemaVersion 2 form, which also
// requires defaultStatusId.
const std::string kProject =
    R"({"id":"p","title":"t","description":"","color":"c","statuses":[],"memberIds":["m"],"progress":0,"createdAt":1,"updatedAt":2})";
// Also left open. The appended fields differ in what they tolerate: status may be null,
// subtaskCount may be absent but not null, and children must hold strings.
const std::string kLink = R"({"id":"l","title":"t","url":"u","description":"d","isFolder":false)";
// Has neither outer brace. Closed as it stands it is refused, since interactions is required, and
// an interaction type of "1:1" passes where "chat" does not.
const std::string kTeams =
    R"("members":[{"id":"m","fullName":"F","role":"r","tags":[],"health":"green"}],"config":{"teamName":"T","bambooDomain":"b"})";
// Needs just the outer braces to be valid, so sizes and order are optional. The values in
// visibleWidgets must be booleans: true passes and 1 does not.
const std::string kDash =
    R"("cities":[{"id":"c","name":"N","timezone":"Z"}],"visibleWidgets":{"a":true})";

TEST(Shapes, AcceptAndRefuseDocumentsByTheirRules) {
  const Case cases[] = {
      // time.json: the older array form, the current form, integer and key rules.
      {"time", "time.json", "[" + kLog + "]", true},
      {"time", "time.json", "[]", true},
      {"time", "time.json",
       R"({"schemaVersion":2,"timeLogs":[)" + kLog + R"(],"activeTimeLogId":null})", true},
      {"time", "time.json", R"({"schemaVersion":2.0,"timeLogs":[],"activeTimeLogId":null})", false},
      {"time", "time.json", R"({"schemaVersion":2,"timeLogs":[]})", false},
      {"time", "time.json", R"([{"id":"a","label":"L","color":"c","startTime":1,"tag":"Jira"}])",
       false},
      {"time", "time.json",
       R"([{"id":"a","label":"L","color":"c","startTime":1,"endTime":null,"tag":"other"}])", true},
      {"time", "time.json", R"([{"id":"a","label":"L","color":"c","startTime":"1","tag":"other"}])",
       false},
      // pomodoro.json: endsAt must be present, may be null.
      {"time", "pomodoro.json",
       R"({"version":1,"phase":"focus","status":"ready","focusMinutes":25,"shortBreakMinutes":5,"longBreakMinutes":15,"remainingMs":0,"completed":0,"endsAt":null})",
       true},
      {"time", "pomodoro.json",
       R"({"version":1,"phase":"focus","status":"ready","focusMinutes":25,"shortBreakMinutes":5,"longBreakMinutes":15,"remainingMs":0,"completed":0})",
       false},
      {"time", "pomodoro.json",
       R"({"version":1,"phase":"nap","status":"ready","focusMinutes":25,"shortBreakMinutes":5,"longBreakMinutes":15,"remainingMs":0,"completed":0,"endsAt":3})",
       false},
      // todos.json: ranges and optional fields.
      {"todos", "todos.json", "[" + kTodo + "}]", true},
      {"todos", "todos.json",
       "[" + kTodo + R"(,"projectId":null,"progressBeforeCompletion":100})]", true},
      {"todos", "todos.json", R"([{"id":"t","text":"x","completed":false,"progress":100.5,"createdAt":1,"priority":"low"}])",
       false},
      {"todos", "todos.json",
       R"([{"id":"t","text":"x","completed":false,"progress":-1,"createdAt":1,"priority":"low"}])",
       false},
      {"todos", "todos.json",
       R"([{"id":"t","text":"x","completed":false,"progress":1,"createdAt":1}])", false},
      {"todos", "todos.json", R"({"not":"an array"})", false},
      // links.json
      {"links", "links.json", "[" + kLink + R"(,"children":["a"],"subtaskCount":3,"status":null}])",
       true},
      {"links", "links.json", "[" + kLink + R"(,"subtaskCount":null}])", false},
      {"links", "links.json", "[" + kLink + R"(,"children":[1]}])", false},
      // projects.json: both forms.
      {"projects", "projects.json", "[" + kProject + "]", true},
      {"projects", "projects.json",
       R"({"schemaVersion":2,"projects":[)" + kProject +
           R"(],"statusDefinitions":[{"id":"s","name":"n","color":"c","exclusiveGroup":null,"closesProject":true}],"defaultStatusId":"s"})",
       true},
      {"projects", "projects.json", R"({"schemaVersion":2,"projects":[],"statusDefinitions":[]})",
       false},
      // teams.json
      {"teams", "teams.json",
       "{" + kTeams +
           R"(,"interactions":[{"id":"i","memberId":"m","content":"c","timestamp":1,"type":"1:1"}]})",
       true},
      {"teams", "teams.json", "{" + kTeams + "}", false},
      {"teams", "teams.json",
       "{" + kTeams +
           R"(,"interactions":[{"id":"i","memberId":"m","content":"c","timestamp":1,"type":"chat"}]})",
       false},
      // dashboard.json: widget sizes are the integers 1 to 3.
      {"dashboard", "dashboard.json", "{" + kDash + "}", true},
      {"dashboard", "dashboard.json",
       "{" + kDash + R"(,"widgetSizes":{"a":3},"widgetOrder":["a"]})", true},
      {"dashboard", "dashboard.json", "{" + kDash + R"(,"widgetSizes":{"a":4}})", false},
      {"dashboard", "dashboard.json", "{" + kDash + R"(,"widgetSizes":{"a":2.0}})", false},
      {"dashboard", "dashboard.json", R"({"cities":[],"visibleWidgets":{"a":1}})", false},
      {"dashboard", "recent-activity.json",
       R"([{"id":"r","title":"t","at":1,"kind":"note","action":"viewed"}])", true},
      {"dashboard", "recent-activity.json",
       R"([{"id":"r","title":"t","at":1,"kind":"note","action":"deleted"}])", false},
      // Documents without rules only need to be JSON; byte-order marks are skipped first.
      {"teams", "bamboo_directory_cache.json", "\"anything\"", true},
      {"oxle-ai", "x.json", "{", false},
      {"oxle-ai", "x.json", "", false},
      {"todos", "TODOS.json", "{}", true},
      {"todos", "todos.json", "\uFEFF\uFEFF\uFEFF[" + kTodo + "}]", true},
      // The JSON library alone would stop at a NUL byte and pass what came before it.
      {"todos", "todos.json", std::string("[]\0{", 4), false},
      {"oxle-ai", "x.json", std::string("{}\0", 3), false},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed
  // folder, file and text identify the row that failed.
  for (const auto& c : cases)
    EXPECT_EQ(validate_workspace_document(c.folder, c.file, c.text), c.valid)
        << c.folder << "/" << c.file << ": " << c.text;
}

}  // namespace
}  // namespace oxle::workspace
