#include "jira/commands.h"

#include "jira/issue.h"

namespace oxle {

void register_jira_commands(CommandRegistry& registry) {
  // Blocks its request thread for at most the request's five seconds.
  registry.add("fetch_jira_issue", RunMode::Request, [](Call& call) -> Reply {
    const std::string url = call.args.text("url");
    const auto email = call.args.optional_text("email");
    const auto token = call.args.optional_text("apiToken");
    auto issue = jira::fetch_issue(call.services.http, url, email, token);
    if (!issue) return fail(issue.error());
    return Json(*issue);
  });
}

}  // namespace oxle
