// The shared table of Jira Cloud issue addresses, here through Node's URL parser. The C++ checks
// and the real web view run the same table.
import table from '../../tests/fixtures/jira/addresses.json';
import { checkJiraIssueAddress } from '../../tests/fixtures/jira/addressChecks.mjs';
import { JIRA_CLOUD_SUFFIX, jiraIssueKey } from './jiraIssue';

type Case = [url: string, expected: string, key?: string, host?: string];

it('the page and the back end agree on every address of the table', () => {
  expect(table.suffix).toBe(JIRA_CLOUD_SUFFIX);
  const messages = table.messages;
  for (const [url, expected, key, host] of table.cases as Case[]) {
    const result = checkJiraIssueAddress(url, messages, table.suffix);
    if (expected === 'ok') {
      expect(result, url).toEqual({ host, key });
      // Every address the back end takes is an issue address to the page as well.
      expect(jiraIssueKey(url), url).toBe(key);
    } else {
      expect(result, url).toEqual({ error: messages[expected as keyof typeof messages] });
    }
  }
});
