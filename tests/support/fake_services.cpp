/*
 * Looks a command up in the registry and hands back its answer, which is there on return because
 * the inline executor runs jobs at once.
 */
#include "support/fake_services.h"

namespace oxle::test {

Reply FakeHost::call(const std::string& name, const Json& args) {
  std::optional<Reply> answer;
  const bool handled = registry.dispatch(name, args, services, executor, channels,
                                         [&](Reply r) { answer = std::move(r); });
  if (!handled) return fail("Command " + name + " not found");
  return answer.value_or(fail("no answer"));
}

}  // namespace oxle::test
